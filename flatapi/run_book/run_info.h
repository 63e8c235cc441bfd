#pragma once
// One run of a run list, as the run-list export hands runs to the host.
#include <string>

namespace qv::flatapi {

class TRunInfo {
 public:
  TRunInfo(long run_id, std::string run_name, long test_instance)
      : run_id_(run_id), run_name_(std::move(run_name)), test_instance_(test_instance) {}
  long RunId() const { return run_id_; }
  const std::string& RunName() const { return run_name_; }
  long TestInstance() const { return test_instance_; }

 private:
  long run_id_;
  std::string run_name_;
  long test_instance_;
};

}  // namespace qv::flatapi
