#pragma once
// The server's side of alerts, alert rules and mail conditions, answered
// from a project store of its own with the tables ALERT, RULES and
// MAIL_CONDITIONS, as one session user sees them:
//   PostAlert            METHOD CREATE (NEW_VALUES; a subject given is kept
//                        with the description in one record, as the server
//                        keeps a common alert's) or POST (ID, NEW_VALUES of
//                        status, description, date) of the user's alerts
//   GetAlertValue        the user's alerts of one entity (type and keys)
//   GetAlertValueByUser  the user's alerts (AT_USER must be the user), of
//                        one entity type when AT_ENTITY_TYPE is given
//   DeleteAlert          the user's alerts of IDS
//   DeleteAlertsByFilter the user's alerts of the type that the filter
//                        (IDS) selects; answers the IDS deleted
//   GetRuleValue         every rule, in descending id order (a server
//                        answers in its own order)
//   PostRule             RL_IS_ACTIVE and RL_TO_MAIL of RL_ID; refused when
//                        the user may not change rules
//   GetMailCondition     every condition (MC_USER, MC_CONDITION)
//   PutMailCondition     AddValue rows added, Value rows changed and
//                        DelValue rows deleted, by MC_USER in any case
// A failure can be put in front of a function's next answer.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

struct SeedAlert {
  long long id;
  long long type;    // 0 traceability, 1 follow-up, 2 common
  long long status;  // 0 unread, 1 read
  std::u16string description;
  std::u16string date;
  std::u16string entityType;
  long long key1;
  std::u16string user;
};

struct SeedRule {
  long long id;
  std::u16string description;
  std::u16string recipient;
  bool active;
  bool toMail;
};

class AlertServer {
 public:
  // Installs the handlers; the gateway outlives this object.
  AlertServer(Gateway& gateway, std::u16string sessionUser);
  AlertServer(const AlertServer&) = delete;
  AlertServer& operator=(const AlertServer&) = delete;

  void AddAlerts(const std::vector<SeedAlert>& alerts);
  void AddRules(const std::vector<SeedRule>& rules);
  // MC_USER and MC_CONDITION, in this order.
  void AddMailConditions(const std::vector<std::pair<std::u16string, std::u16string>>& conditions);
  // Whether the session user may change rules (by default it may).
  void SetRulesWritable(bool writable);
  // The next call of the function fails with the code and text.
  void FailNext(const std::u16string& function, long long code, const std::u16string& text);

  // The value one column of a row holds now; "(no row)" for none.
  std::u16string Stored(const std::u16string& table, long long id, const std::u16string& column);
  // The ids of the table's rows, in order.
  std::vector<long long> Ids(const std::u16string& table);

 private:
  using Body = std::function<Reply(const CFrec& request)>;
  // A function that reads one request record, under the lock, with its
  // scripted failure first.
  void Serve(Gateway& gateway, const std::u16string& function, Body body);
  // The user's alert rows of a list request (every column).
  std::vector<ListRow> UserAlerts(const std::u16string& filter = u"");
  Reply PostAlert(const CFrec& request);
  Reply AlertsOfEntity(const CFrec& request);
  Reply AlertsOfUser(const CFrec& request);
  Reply DeleteAlerts(const CFrec& request);
  Reply DeleteByFilter(const CFrec& request);
  Reply Rules();
  Reply PostRule(const CFrec& request);
  Reply MailConditions();
  Reply PutMailConditions(const CFrec& request);

  const std::u16string user_;
  std::mutex lock_;
  ProjectStore store_;
  bool rulesWritable_ = true;
  std::map<std::u16string, std::deque<std::pair<long long, std::u16string>>> failures_;
};

}  // namespace qv::gateway
