#pragma once
// The server's answers to the questions the customization's types and
// report templates ask before a change: whether a requirement type may be
// removed ("ValidateRemoveType"), how many requirements of a type have
// coverage ("ValidateHasDirectCoverage") and whether a report template may
// be removed ("IsRemovableReportProjectTemplate"). A test sets the answers
// and may make the next question fail with a product error.
//
// Answer serves in process; Serve installs the same answers in a gateway.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/gateway/lib/gateway.h"

namespace qv::gateway {

class TypesOperations {
 public:
  // A type the server refuses to remove, with the CAUSE it gives
  // ("FORBIDDEN", "USED" or another word).
  void RefuseRemoval(long long type, const std::u16string& cause);
  void SetCoveredRequirements(long long type, long long count);
  void SetTemplateRemovable(long long id, bool removable);
  // The next question fails with this product error (code, description).
  void FailNext(long long code, const std::u16string& description);

  // The answer text of an operation's request text; throws ServedError for
  // a failure made with FailNext and std::runtime_error for a request that
  // cannot be read.
  std::u16string Answer(const std::u16string& operation, const std::u16string& request);
  void Serve(Gateway& gateway);

  // The questions asked, as "operation request" texts, in order.
  std::vector<std::u16string> Asked() const;

  struct ServedError {
    long long code;
    std::u16string description;
  };

 private:
  mutable std::mutex lock_;
  std::map<long long, std::u16string> refused_;
  std::map<long long, long long> covered_;
  std::map<long long, bool> removableTemplates_;
  bool failNext_ = false;
  ServedError failure_{0, {}};
  std::vector<std::u16string> asked_;
};

}  // namespace qv::gateway
