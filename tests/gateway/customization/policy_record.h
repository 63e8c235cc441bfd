#pragma once
// A project's template policy as the gateway keeps it: its status record
// (with its users and the template it is linked to), the projects linked
// to it when it is a template, the block flag and comment, the reports and
// the answers of analysis and enforcement. Requests are kept for tests to
// read.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/gateway/lib/gateway.h"

namespace qv::gateway {

class PolicyRecord {
 public:
  // The status entries (DOMAIN_NAME, PROJECT_NAME, IS_TEMPLATE, ...;
  // USERS_DATA as a text of user records) in order.
  using Entries = std::vector<std::pair<std::u16string, std::u16string>>;
  explicit PolicyRecord(Entries status) : status_(std::move(status)) {}
  // Installs the handlers of the seven functions.
  void Serve(Gateway& gateway);
  // The answer text of one call, in process as through the gateway.
  std::u16string Answer(const std::u16string& function, const std::u16string& request);

  void SetLinkedProjects(std::vector<Entries> projects);
  // The answer of AnalyzePolicy and EnforcePolicy, as text.
  void SetPropagationAnswer(std::u16string answer);
  std::vector<std::pair<std::u16string, std::u16string>> Requests() const;

 private:
  mutable std::mutex lock_;
  Entries status_;
  std::vector<Entries> linked_;
  std::u16string propagation_ = u"0";
  std::vector<std::pair<std::u16string, std::u16string>> requests_;
};

}  // namespace qv::gateway
