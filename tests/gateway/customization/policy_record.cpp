/*
 * Requests for a template policy are logged, parsed as a record and answered from state held in
 * memory. Serve routes each gateway function to Answer, which can also be called directly. The
 * block calls change the same status entries that GetPolicyStatus later writes out, so call order
 * shows in the answers. One mutex guards the status, the linked projects, the propagation answer
 * and the log.
 */
#include "tests/gateway/customization/policy_record.h"

#include "client/core/records/frec.h"

namespace qv::gateway {
namespace {

// Entries keep their order. With loadUsers other than empty, NO or ADMINS, USERS_DATA goes out
// whole.
std::u16string TextOf(const PolicyRecord::Entries& entries, const std::u16string& loadUsers) {
  CFrec record;
  for (const auto& [name, value] : entries) {
    // The users only when they are asked for; ADMINS keeps the
    // administrators alone.
    if (name == u"USERS_DATA") {
      if (loadUsers == u"NO" || loadUsers.empty()) continue;
      if (loadUsers == u"ADMINS") {
        CFrec users{CBstr(value)};
        CFrec admins;
        while (users.ReadRecord() == 1) {
          if (users.GetBool(u"IS_ADMIN") == VARIANT_FALSE) continue;
          for (int i = 0; i < users.GetCount(); ++i) admins.Add(users.GetNameAt(i), users.GetValueAt(i));
          // Closes the copied user's record, so that the next administrator's fields start a new
          // one.
          admins.EndRecord();
        }
        record.Add(name, admins.GetText());
        continue;
      }
    }
    record.Add(name, value);
  }
  return record.WriteText().Str();
}

}  // namespace

void PolicyRecord::Serve(Gateway& gateway) {
  for (const char16_t* function : {u"GetPolicyStatus", u"BlockPolicyUpdate", u"SetBlockPolicyUpdateComment",
                                   u"GetPolicyReportData", u"GetTemplateLinkedProjects", u"AnalyzePolicy",
                                   u"EnforcePolicy"}) {
    // The lambda holds this, so the PolicyRecord must outlive the handlers. A request without a
    // call is answered as empty text.
    gateway.Handle(function, [this, function](const GatewayRequest& request) -> Reply {
      return gateway::Answer().Text(Answer(function, request.call ? request.call->TextInput(0) : std::u16string()));
    });
  }
}

void PolicyRecord::SetLinkedProjects(std::vector<Entries> projects) {
  const std::lock_guard guard(lock_);
  linked_ = std::move(projects);
}

void PolicyRecord::SetPropagationAnswer(std::u16string answer) {
  const std::lock_guard guard(lock_);
  propagation_ = std::move(answer);
}

std::vector<std::pair<std::u16string, std::u16string>> PolicyRecord::Requests() const {
  const std::lock_guard guard(lock_);
  return requests_;
}

std::u16string PolicyRecord::Answer(const std::u16string& function, const std::u16string& text) {
  // Held for the whole call; the helpers below take no lock, since std::mutex can't be locked
  // again by the same thread.
  const std::lock_guard guard(lock_);
  requests_.emplace_back(function, text);
  CFrec request{CBstr(text)};
  request.ReadRecord();
  // An existing entry is changed in place and keeps its position; a new one goes to the end.
  const auto set = [this](const std::u16string& name, const std::u16string& value) {
    for (auto& [key, stored] : status_) {
      if (key == name) {
        stored = value;
        return;
      }
    }
    status_.emplace_back(name, value);
  };
  if (function == u"GetPolicyStatus") {
    return TextOf(status_, request.Get(u"LOAD_USERS").Str());
  }
  if (function == u"BlockPolicyUpdate") {
    set(u"BLOCK_POLICY_UPDATE", request.Get(u"BLOCK_POLICY_UPDATE").Str());
    return u"";
  }
  if (function == u"SetBlockPolicyUpdateComment") {
    set(u"POLICY_UPDATE_BLOCK_COMMENTS", request.Get(u"POLICY_UPDATE_BLOCK_COMMENTS").Str());
    return u"";
  }
  if (function == u"GetPolicyReportData") {
    return request.Get(u"TYPE").Str() + u" report of " + request.Get(u"PROJECT_NAME").Str();
  }
  if (function == u"GetTemplateLinkedProjects") {
    std::u16string all;
    // Records are joined without a separator, and linked projects never carry their users.
    for (const Entries& project : linked_) all += TextOf(project, u"NO");
    return all;
  }
  // AnalyzePolicy and EnforcePolicy end here, as does any name not matched above.
  return propagation_;
}

}  // namespace qv::gateway
