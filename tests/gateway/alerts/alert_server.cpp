/*
 * Plays the server for alerts, rules and mail conditions against a project store held by the
 * object. A call enters through the handler that Serve installs, which takes the lock, gives a
 * queued failure precedence, reads the request's first input into a record and then runs the body
 * for that function. The alert bodies look up existing alerts through UserAlerts, which drops
 * other users' rows, and standard exceptions thrown by a body become error replies in Serve. The
 * seeding and inspecting methods take the same lock, which is not recursive, so a body must not
 * call them.
 */
#include "tests/gateway/alerts/alert_server.h"

#include <cstdint>
#include <string>

#include "client/core/records/frec.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace qv::gateway {
namespace {

// The server's refusals, as the client receives them.
constexpr long long kNoPermission = static_cast<std::int32_t>(0x80040000u + 1300);
// The sum lies above the signed 32 bit range, so the cast turns it negative: 0x80040000 + 10750 is
// 0x800429FE, held here as -2147210754.
constexpr long long kNoSuchObject = static_cast<std::int32_t>(0x80040000u + 10750);
constexpr long long kBadRequest = static_cast<std::int32_t>(0x80040000u + 1002);

// AT_USER is fetched for the ownership test in UserAlerts and left out again by AlertRecord. The
// id is not listed because a row carries it apart from its fields.
const std::u16string kAlertColumns =
    u"AT_ALERT_TYPE,AT_ALERT_STATUS,AT_DESCRIPTION,AT_DATE,AT_ENTITY_TYPE,AT_KEY1,AT_KEY2,AT_KEY3,AT_USER";

ListRequest Listing(const std::u16string& table, const std::u16string& ids, const std::u16string& fields) {
  ListRequest request;
  request.table = table;
  request.ids = ids;
  request.fields = fields;
  return request;
}

std::u16string Decimal(long long value) { return qv::text::Utf8ToUtf16(std::to_string(value)); }

bool Same(const std::u16string& a, const std::u16string& b) {
  return qv::text::EqualsNoCase(std::u16string_view(a), std::u16string_view(b));
}

std::u16string FieldOf(const ListRow& row, std::u16string_view name) {
  for (const auto& [field, value] : row.fields)
    if (field == name) return value;
  return u"";
}

std::u16string RecordText(const std::vector<std::pair<std::u16string, std::u16string>>& entries) {
  CFrec record;
  for (const auto& [name, value] : entries) record.Add(name, value);
  return record.WriteText().Str();
}

std::u16string AlertRecord(const ListRow& row) {
  std::vector<std::pair<std::u16string, std::u16string>> entries{{u"AT_ID", Decimal(row.id)}};
  for (const auto& field : row.fields)
    if (field.first != u"AT_USER") entries.push_back(field);
  return RecordText(entries);
}

// Reads runs of digits and takes anything else as a separator, so "12, 7" gives 12 and 7, an empty
// text gives nothing, and a minus sign is lost. A number too large for long long makes stoll
// throw, which Serve answers as a bad request.
std::vector<long long> IdsOf(const std::u16string& text) {
  std::vector<long long> ids;
  std::u16string digits;
  // The added comma ends the last number; without it "12,7" would give just 12.
  for (char16_t c : text + u",") {
    if (c >= u'0' && c <= u'9') {
      digits += c;
    } else if (!digits.empty()) {
      ids.push_back(std::stoll(qv::text::Utf16ToUtf8(digits)));
      digits.clear();
    }
  }
  return ids;
}

}  // namespace

// user_ is declared before store_, so it is already set when the store's scope is built from it;
// sessionUser has been moved from by then. The tables are created before the handlers that use
// them.
AlertServer::AlertServer(Gateway& gateway, std::u16string sessionUser)
    : user_(std::move(sessionUser)), store_(ConditionScope{user_, u"2026-12-14"}) {
  const auto text = ColumnType::kText;
  const auto number = ColumnType::kNumber;
  store_.AddTable({u"ALERT",
                   u"AT_ID",
                   {{u"AT_ALERT_TYPE", number},
                    {u"AT_ALERT_STATUS", number},
                    {u"AT_DESCRIPTION", text},
                    {u"AT_DATE", text},
                    {u"AT_ENTITY_TYPE", text},
                    // Key parts an entity does not need are -1, which the
                    // store's number columns do not hold.
                    {u"AT_KEY1", text},
                    {u"AT_KEY2", text},
                    {u"AT_KEY3", text},
                    {u"AT_USER", text}},
                   u"",
                   u""});
  store_.AddTable({u"RULES",
                   u"RL_ID",
                   {{u"RL_DESCRIPTION", text},
                    {u"RL_RECIPIENT", text},
                    {u"RL_IS_ACTIVE", text},
                    {u"RL_TO_MAIL", text},
                    {u"RL_ACTION", text},
                    {u"RL_CONDITION", text},
                    {u"RL_IS_PREDEFINED", text}},
                   u"",
                   u""});
  // MC_USER is an ordinary column, not the key, so several rows may belong to one user;
  // PutMailConditions changes or deletes them together.
  store_.AddTable({u"MAIL_CONDITIONS", u"MC_ID", {{u"MC_USER", text}, {u"MC_CONDITION", text}}, u"", u""});

  Serve(gateway, u"PostAlert", [this](const CFrec& r) { return PostAlert(r); });
  Serve(gateway, u"GetAlertValue", [this](const CFrec& r) { return AlertsOfEntity(r); });
  Serve(gateway, u"GetAlertValueByUser", [this](const CFrec& r) { return AlertsOfUser(r); });
  Serve(gateway, u"DeleteAlert", [this](const CFrec& r) { return DeleteAlerts(r); });
  Serve(gateway, u"DeleteAlertsByFilter", [this](const CFrec& r) { return DeleteByFilter(r); });
  Serve(gateway, u"GetRuleValue", [this](const CFrec&) { return Rules(); });
  Serve(gateway, u"PostRule", [this](const CFrec& r) { return PostRule(r); });
  Serve(gateway, u"GetMailCondition", [this](const CFrec&) { return MailConditions(); });
  Serve(gateway, u"PutMailCondition", [this](const CFrec& r) { return PutMailConditions(r); });
}

void AlertServer::Serve(Gateway& gateway, const std::u16string& function, Body body) {
  gateway.Handle(function, [this, function, body = std::move(body)](const GatewayRequest& request) -> Reply {
    const std::lock_guard guard(lock_);
    auto& failures = failures_[function];
    if (!failures.empty()) {
      // Copies the pair out, because pop_front destroys the queue's entry before the reply is
      // made. The request is not looked at and the store stays unchanged.
      const auto [code, text] = failures.front();
      failures.pop_front();
      return Answer::Error(code, text);
    }
    CFrec record;
    // A call without inputs or with an empty text goes on with an empty record. Other text has to
    // parse and hold a first record, on which ReadRecord places the reader before the body asks
    // for values.
    if (request.call && !request.call->inputs.empty()) {
      const std::u16string text = request.call->TextInput(0);
      if (!text.empty() && (!record.TrySetText(CBstr(text)) || record.ReadRecord() != 1)) {
        return Answer::Error(kBadRequest, u"The request cannot be read.");
      }
    }
    // The bodies signal a missing row with NotFound; other standard exceptions, such as stoll's in
    // IdsOf, become a bad request, so neither leaves the handler.
    try {
      return body(record);
    } catch (const NotFound&) {
      return Answer::Error(kNoSuchObject, u"The object does not exist.");
    } catch (const std::exception&) {
      return Answer::Error(kBadRequest, u"The request cannot be served.");
    }
  });
}

void AlertServer::AddAlerts(const std::vector<SeedAlert>& alerts) {
  const std::lock_guard guard(lock_);
  for (const SeedAlert& a : alerts) {
    store_.Insert(u"ALERT", a.id,
                  {{u"AT_ALERT_TYPE", Decimal(a.type)},
                   {u"AT_ALERT_STATUS", Decimal(a.status)},
                   {u"AT_DESCRIPTION", a.description},
                   {u"AT_DATE", a.date},
                   {u"AT_ENTITY_TYPE", a.entityType},
                   {u"AT_KEY1", Decimal(a.key1)},
                   {u"AT_KEY2", u"-1"},
                   {u"AT_KEY3", u"-1"},
                   {u"AT_USER", a.user}});
  }
}

void AlertServer::AddRules(const std::vector<SeedRule>& rules) {
  const std::lock_guard guard(lock_);
  for (const SeedRule& r : rules) {
    store_.Insert(u"RULES", r.id,
                  {{u"RL_DESCRIPTION", r.description},
                   {u"RL_RECIPIENT", r.recipient},
                   {u"RL_IS_ACTIVE", r.active ? u"Y" : u"N"},
                   {u"RL_TO_MAIL", r.toMail ? u"Y" : u"N"}});
  }
}

void AlertServer::AddMailConditions(const std::vector<std::pair<std::u16string, std::u16string>>& conditions) {
  const std::lock_guard guard(lock_);
  for (const auto& [name, condition] : conditions) {
    store_.Insert(u"MAIL_CONDITIONS", store_.NextId(u"MAIL_CONDITIONS"),
                  {{u"MC_USER", name}, {u"MC_CONDITION", condition}});
  }
}

void AlertServer::SetRulesWritable(bool writable) {
  const std::lock_guard guard(lock_);
  rulesWritable_ = writable;
}

void AlertServer::FailNext(const std::u16string& function, long long code, const std::u16string& text) {
  const std::lock_guard guard(lock_);
  // Failures queue up per function: two added for one name meet its next two calls in order. The
  // name has to match the one given to Serve exactly, case included.
  failures_[function].emplace_back(code, text);
}

std::u16string AlertServer::Stored(const std::u16string& table, long long id, const std::u16string& column) {
  const std::lock_guard guard(lock_);
  const ListAnswer answer = store_.List(Listing(table, Decimal(id), column));
  if (answer.rows.empty()) return u"(no row)";
  return FieldOf(answer.rows[0], column);
}

std::vector<long long> AlertServer::Ids(const std::u16string& table) {
  const std::lock_guard guard(lock_);
  std::vector<long long> ids;
  for (const ListRow& row : store_.List(Listing(table, u"", u"")).rows) ids.push_back(row.id);
  return ids;
}

// Takes no lock itself, since it is called from bodies that run under Serve's. Users are compared
// without case, and an empty filter keeps all of the user's alerts.
std::vector<ListRow> AlertServer::UserAlerts(const std::u16string& filter) {
  std::vector<ListRow> rows;
  for (ListRow& row : store_.List(Listing(u"ALERT", filter, kAlertColumns)).rows) {
    if (Same(FieldOf(row, u"AT_USER"), user_)) rows.push_back(std::move(row));
  }
  return rows;
}

// ---- Alerts

Reply AlertServer::PostAlert(const CFrec& request) {
  CFrec values;
  request.GetRecord(u"NEW_VALUES", values);
  if (values.ReadRecord() != 1) return Answer::Error(kBadRequest, u"NEW_VALUES is missing.");
  const std::u16string method = request.Get(u"METHOD").Str();
  if (method == u"CREATE") {
    std::u16string description = values.Get(u"AT_DESCRIPTION").Str();
    // With a subject the column holds a whole record: subject S and description D are stored as
    // one text with SUBJECT S and DESCRIPTION D.
    if (values.Exists(u"ALERT_SUBJECT")) {
      description = RecordText({{u"SUBJECT", values.Get(u"ALERT_SUBJECT").Str()}, {u"DESCRIPTION", description}});
    }
    const long long id = store_.NextId(u"ALERT");
    store_.Insert(u"ALERT", id,
                  {{u"AT_ALERT_TYPE", values.Get(u"AT_ALERT_TYPE").Str()},
                   {u"AT_ALERT_STATUS", u"0"},
                   {u"AT_DESCRIPTION", description},
                   {u"AT_DATE", values.Get(u"AT_DATE").Str()},
                   {u"AT_ENTITY_TYPE", values.Get(u"AT_ENTITY_TYPE").Str()},
                   {u"AT_KEY1", values.Get(u"AT_KEY1").Str()},
                   {u"AT_KEY2", values.Get(u"AT_KEY2").Str()},
                   {u"AT_KEY3", values.Get(u"AT_KEY3").Str()},
                   {u"AT_USER", user_}});
    return Answer().Text(RecordText({{u"AT_ID", Decimal(id)}, {u"AT_DESCRIPTION", description}}));
  }
  if (method != u"POST") return Answer::Error(kBadRequest, u"Unknown METHOD.");
  const long long id = request.GetLong(u"ID");
  bool mine = false;
  for (const ListRow& row : UserAlerts(Decimal(id))) mine = mine || row.id == id;
  // Another user's alert gives the same answer as one that does not exist, so a caller cannot tell
  // them apart.
  if (!mine) throw NotFound("no such alert of the user");
  for (const char16_t* column : {u"AT_ALERT_STATUS", u"AT_DESCRIPTION", u"AT_DATE"}) {
    if (values.Exists(column)) store_.Update(u"ALERT", id, column, values.Get(column).Str());
  }
  return Answer().Text(u"");
}

Reply AlertServer::AlertsOfEntity(const CFrec& request) {
  std::u16string answer;
  for (const ListRow& row : UserAlerts()) {
    // The type is compared without case but the key as exact text, so "07" does not find a stored
    // "7".
    if (Same(FieldOf(row, u"AT_ENTITY_TYPE"), request.Get(u"AT_ENTITY_TYPE").Str()) &&
        FieldOf(row, u"AT_KEY1") == request.Get(u"AT_KEY1").Str()) {
      answer += AlertRecord(row);
    }
  }
  return Answer().Text(answer);
}

Reply AlertServer::AlertsOfUser(const CFrec& request) {
  if (!Same(request.Get(u"AT_USER").Str(), user_)) {
    return Answer::Error(kNoPermission, u"The alerts of another user cannot be read.");
  }
  const std::u16string type = request.Get(u"AT_ENTITY_TYPE").Str();
  std::u16string answer;
  for (const ListRow& row : UserAlerts()) {
    if (type.empty() || Same(FieldOf(row, u"AT_ENTITY_TYPE"), type)) answer += AlertRecord(row);
  }
  return Answer().Text(answer);
}

Reply AlertServer::DeleteAlerts(const CFrec& request) {
  const std::vector<long long> ids = IdsOf(request.Get(u"IDS").Str());
  // Walking the user's own rows, not the ids, means that foreign or unknown ids are skipped
  // without an error. The rows are a copy, so deleting does not disturb the loop.
  for (const ListRow& row : UserAlerts()) {
    for (long long id : ids)
      if (row.id == id) store_.Delete(u"ALERT", id);
  }
  return Answer().Text(u"");
}

Reply AlertServer::DeleteByFilter(const CFrec& request) {
  if (!Same(request.Get(u"AT_USER").Str(), user_)) {
    return Answer::Error(kNoPermission, u"The alerts of another user cannot be deleted.");
  }
  std::u16string deleted;
  // Unlike in DeleteAlerts, IDS goes to the store as a filter. A row has to pass it and have the
  // requested type as well.
  for (const ListRow& row : UserAlerts(request.Get(u"IDS").Str())) {
    if (!Same(FieldOf(row, u"AT_ENTITY_TYPE"), request.Get(u"AT_ENTITY_TYPE").Str())) continue;
    store_.Delete(u"ALERT", row.id);
    // The comma goes in from the second id on: 3 and 5 give "3,5", and no match gives an empty
    // IDS.
    deleted += (deleted.empty() ? u"" : u",") + Decimal(row.id);
  }
  return Answer().Text(RecordText({{u"IDS", deleted}}));
}

// ---- Rules

Reply AlertServer::Rules() {
  const ListAnswer rules =
      store_.List(Listing(u"RULES", u"", u"RL_DESCRIPTION,RL_RECIPIENT,RL_IS_ACTIVE,RL_TO_MAIL"));
  std::u16string answer;
  // Walks the listing backwards, which gives descending ids as long as the store lists them in
  // ascending order.
  for (auto row = rules.rows.rbegin(); row != rules.rows.rend(); ++row) {
    std::vector<std::pair<std::u16string, std::u16string>> entries{{u"RL_ID", Decimal(row->id)}};
    entries.insert(entries.end(), row->fields.begin(), row->fields.end());
    answer += RecordText(entries);
  }
  return Answer().Text(answer);
}

Reply AlertServer::PostRule(const CFrec& request) {
  // Tested before the row, so without permission an unknown rule is also answered as a lack of
  // permission.
  if (!rulesWritable_) {
    return Answer::Error(kNoPermission, u"You do not have the required permissions to execute this action.");
  }
  const long long id = request.GetLong(u"RL_ID");
  if (!store_.HasRow(u"RULES", id)) throw NotFound("no such rule");
  for (const char16_t* column : {u"RL_IS_ACTIVE", u"RL_TO_MAIL"}) {
    if (request.Exists(column)) store_.Update(u"RULES", id, column, request.Get(column).Str());
  }
  return Answer().Text(u"");
}

// ---- Mail conditions

Reply AlertServer::MailConditions() {
  std::u16string answer;
  for (const ListRow& row : store_.List(Listing(u"MAIL_CONDITIONS", u"", u"MC_USER,MC_CONDITION")).rows) {
    answer += RecordText(row.fields);
  }
  return Answer().Text(answer);
}

// The parts apply in the fixed order add, change, delete, and later parts see the earlier results:
// if one request adds user A with x, changes A to y and deletes A, no row of A is left.
Reply AlertServer::PutMailConditions(const CFrec& request) {
  const auto each = [&](std::u16string_view part, const std::function<void(const CFrec&)>& apply) {
    CFrec records;
    // A part whose text is refused is skipped without an error, and the other parts still apply.
    if (!records.TrySetText(request.Get(part))) return;
    while (records.ReadRecord() == 1) apply(records);
  };
  // Collects the ids first, so that the updates and deletes below do not run over a listing in
  // use. An unknown name gives an empty list and nothing happens.
  const auto rowsOf = [&](const std::u16string& name) {
    std::vector<long long> ids;
    for (const ListRow& row : store_.List(Listing(u"MAIL_CONDITIONS", u"", u"MC_USER")).rows) {
      if (Same(FieldOf(row, u"MC_USER"), name)) ids.push_back(row.id);
    }
    return ids;
  };
  each(u"AddValue", [&](const CFrec& r) {
    // Existing rows are not looked for, so adding a user twice leaves two rows.
    store_.Insert(u"MAIL_CONDITIONS", store_.NextId(u"MAIL_CONDITIONS"),
                  {{u"MC_USER", r.Get(u"MC_USER").Str()}, {u"MC_CONDITION", r.Get(u"MC_CONDITION").Str()}});
  });
  each(u"Value", [&](const CFrec& r) {
    for (long long id : rowsOf(r.Get(u"MC_USER").Str()))
      store_.Update(u"MAIL_CONDITIONS", id, u"MC_CONDITION", r.Get(u"MC_CONDITION").Str());
  });
  each(u"DelValue", [&](const CFrec& r) {
    for (long long id : rowsOf(r.Get(u"MC_USER").Str())) store_.Delete(u"MAIL_CONDITIONS", id);
  });
  return Answer();
}

}  // namespace qv::gateway
