#pragma once
// The process-wide workflow state of a script host: the registered script
// classes and the workflow objects its owner keeps for the life of the
// process. Initialize registers the classes and announces itself on the
// debugger output with the thread's id; Finalize frees the objects from
// the last to the first and empties the host.
//
// It belongs to the thread that runs the scripts.
#include <memory>
#include <vector>

#include "flatapi/workflow_script/script_host.h"

namespace qv::flatapi {

class TGlobalWorkflow {
 public:
  // An object the workflow keeps; freed at Finalize.
  class Object {
   public:
    virtual ~Object() = default;
  };

  explicit TGlobalWorkflow(TScriptHost& host) : host_(host) {}
  ~TGlobalWorkflow() { Finalize(); }
  TGlobalWorkflow(const TGlobalWorkflow&) = delete;
  TGlobalWorkflow& operator=(const TGlobalWorkflow&) = delete;

  void Initialize();
  void Finalize();
  bool Initialized() const { return initialized_; }

  void Keep(std::unique_ptr<Object> object) { objects_.push_back(std::move(object)); }
  std::size_t Count() const { return objects_.size(); }

 private:
  TScriptHost& host_;
  std::vector<std::unique_ptr<Object>> objects_;
  bool initialized_ = false;
};

}  // namespace qv::flatapi
