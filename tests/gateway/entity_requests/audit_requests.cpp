// The server's side of the audit trail, from the project store's AUDIT_LOG
// and AUDIT_PROPERTIES: the actions and changed fields of entities, the
// field history newest first and page by page, custom audit events, the
// erasure of recorded changes, and the actions every post of a change
// writes. Every value reaches the store as a bound parameter; the ids a
// request names must be numbers.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

constexpr const char16_t* kLogColumns =
    u"AU_FATHER_ID,AU_USER,AU_SESSION_ID,AU_TIME,AU_ACTION,AU_ENTITY_TYPE,AU_ENTITY_ID,AU_DESCRIPTION";
constexpr const char16_t* kPropertyColumns =
    u"AP_ACTION_ID,AP_TABLE_NAME,AP_FIELD_NAME,AP_PROPERTY_NAME,AP_OLD_VALUE,AP_NEW_VALUE,AP_OLD_LONG_VALUE,"
    u"AP_NEW_LONG_VALUE,AP_OLD_DATE_VALUE,AP_NEW_DATE_VALUE";

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool IsCustomAction(std::u16string_view action) { return action.size() >= 3 && SameNoCase(action.substr(0, 3), u"CA_"); }

// The ids of a list of numbers; anything else is refused as a server
// refuses a condition it cannot read.
std::set<std::u16string> IdSet(const CBstr& text) {
  std::set<std::u16string> ids;
  for (const std::u16string& id : Split(text.Str())) ids.insert(Decimal(OwnerIdOf(CBstr(id))));
  return ids;
}

// "2026-01-01 00:00:00" moved on by the seconds.
std::u16string TimeAfter(long long seconds) {
  const long long day = seconds / 86400;
  long long rest = seconds % 86400;
  const auto two = [](long long n) { return (n < 10 ? u"0" : u"") + Decimal(n); };
  const long long hour = rest / 3600;
  rest %= 3600;
  return u"2026-01-" + two(1 + day % 28) + u" " + two(hour) + u":" + two(rest / 60) + u":" + two(rest % 60);
}

using Row = std::map<std::u16string, std::u16string>;

std::map<long long, Row> RowsOf(ProjectStore& store, const std::u16string& table, const std::u16string& columns) {
  std::map<long long, Row> rows;
  for (const ListRow& row : AllRows(store, table, columns)) {
    Row& kept = rows[row.id];
    for (const auto& [name, value] : row.fields) kept[name] = value;
  }
  return rows;
}

// Whether the value meets one condition of a ClearHistory filter: "="
// and a value, a comparison ("<", "<=", ">", ">=") of texts, or a bare
// value; quotes around the value are dropped.
bool Meets(const std::u16string& value, std::u16string condition) {
  std::u16string op;
  for (const std::u16string_view each : {u"<=", u">=", u"<>", u"<", u">", u"="}) {
    if (condition.substr(0, each.size()) == each) {
      op = each;
      break;
    }
  }
  std::u16string operand = condition.substr(op.size());
  while (!operand.empty() && operand.front() == u' ') operand.erase(0, 1);
  if (operand.size() >= 2 && (operand.front() == u'"' || operand.front() == u'\'') && operand.back() == operand.front()) {
    operand = operand.substr(1, operand.size() - 2);
  }
  if (op == u"<") return value < operand;
  if (op == u"<=") return value <= operand;
  if (op == u">") return value > operand;
  if (op == u">=") return value >= operand;
  if (op == u"<>") return value != operand;
  return SameNoCase(value, operand);
}

struct Condition {
  std::u16string column;
  std::u16string logical;
  bool hasLogical = false;
};

std::vector<Condition> ConditionsOf(const CBstr& entry) {
  constexpr std::u16string_view kMarker = u"[Filter]";
  if (entry.View().substr(0, kMarker.size()) != kMarker) throw BadRequest("no filter");
  std::vector<Condition> conditions;
  CFrec reader{CBstr(entry.View().substr(kMarker.size()))};
  int state = 0;
  while ((state = reader.ReadRecord()) == 1) {
    conditions.push_back({reader.Get(u"ColumnName").Str(), reader.Get(u"LogicalFilter").Str(),
                          reader.Exists(u"LogicalFilter")});
  }
  if (state < 0) throw BadRequest("bad conditions");
  return conditions;
}

}  // namespace

TableSchema AuditLogSchema() {
  const ColumnType text = ColumnType::kText;
  const ColumnType number = ColumnType::kNumber;
  return {u"AUDIT_LOG",
          u"AU_ACTION_ID",
          {{u"AU_FATHER_ID", number},
           {u"AU_USER", text},
           {u"AU_SESSION_ID", number},
           {u"AU_TIME", text},
           {u"AU_ACTION", text},
           {u"AU_ENTITY_TYPE", text},
           {u"AU_ENTITY_ID", text},
           {u"AU_DESCRIPTION", text}},
          u"",
          u""};
}

TableSchema AuditPropertiesSchema() {
  const ColumnType text = ColumnType::kText;
  return {u"AUDIT_PROPERTIES",
          u"AP_PROPERTY_ID",
          {{u"AP_ACTION_ID", ColumnType::kNumber},
           {u"AP_TABLE_NAME", text},
           {u"AP_FIELD_NAME", text},
           {u"AP_PROPERTY_NAME", text},
           {u"AP_OLD_VALUE", text},
           {u"AP_NEW_VALUE", text},
           {u"AP_OLD_LONG_VALUE", text},
           {u"AP_NEW_LONG_VALUE", text},
           {u"AP_OLD_DATE_VALUE", text},
           {u"AP_NEW_DATE_VALUE", text}},
          u"",
          u""};
}

void EntityRequests::ServeAudit(Gateway& gateway) {
  gateway.Handle(u"GetAuditInfo", [this](const GatewayRequest& r) { return AuditInfo(r); });
  gateway.Handle(u"GetAuditPropertyInfo", [this](const GatewayRequest& r) { return AuditPropertyInfo(r); });
  gateway.Handle(u"GetHistAuditPropertyInfo", [this](const GatewayRequest& r) { return AuditPropertyInfo(r); });
  gateway.Handle(u"AddAuditEvent", [this](const GatewayRequest& r) { return AuditAdd(r, false); });
  gateway.Handle(u"AddAuditEventProperty", [this](const GatewayRequest& r) { return AuditAdd(r, true); });
  gateway.Handle(u"UpdateAuditEvent", [this](const GatewayRequest& r) { return AuditUpdate(r); });
  gateway.Handle(u"ClearHistory", [this](const GatewayRequest& r) { return AuditClear(r); });
}

Values EntityRequests::AuditedBefore(const std::u16string& table, long long id, const Values& changes) {
  Values before;
  if (!store_.HasColumn(u"AUDIT_LOG", u"AU_ACTION") || table == u"AUDIT_LOG" || table == u"AUDIT_PROPERTIES") {
    return before;
  }
  std::u16string columns;
  for (const auto& [column, value] : changes) columns += (columns.empty() ? u"" : u",") + column;
  ListRequest row;
  row.table = table;
  row.ids = Decimal(id);
  row.fields = columns;
  const ListAnswer found = store_.List(row);
  if (found.rows.empty()) return before;
  for (const auto& [name, value] : found.rows[0].fields) before.emplace_back(name, value);
  return before;
}

void EntityRequests::WriteAudit(const std::u16string& table, long long id, const Values& before,
                                const Values& after) {
  if (!store_.HasColumn(u"AUDIT_LOG", u"AU_ACTION") || table == u"AUDIT_LOG" || table == u"AUDIT_PROPERTIES") return;
  Values changed;
  for (const auto& [column, value] : after) {
    std::u16string old;
    for (const auto& [name, held] : before) {
      if (name == column) old = held;
    }
    if (old != value) changed.emplace_back(column, old);
  }
  if (changed.empty()) return;
  const long long action = store_.NextId(u"AUDIT_LOG");
  store_.Insert(u"AUDIT_LOG", action,
                {{u"AU_FATHER_ID", u"0"},
                 {u"AU_USER", user_.user},
                 {u"AU_SESSION_ID", u"1"},
                 {u"AU_TIME", TimeAfter(action)},
                 {u"AU_ACTION", u"UPDATE"},
                 {u"AU_ENTITY_TYPE", table},
                 {u"AU_ENTITY_ID", Decimal(id)},
                 {u"AU_DESCRIPTION", u""}});
  for (const auto& [column, old] : changed) {
    std::u16string value;
    for (const auto& [name, held] : after) {
      if (name == column) value = held;
    }
    store_.Insert(u"AUDIT_PROPERTIES", store_.NextId(u"AUDIT_PROPERTIES"),
                  {{u"AP_ACTION_ID", Decimal(action)},
                   {u"AP_TABLE_NAME", table},
                   {u"AP_FIELD_NAME", column},
                   {u"AP_PROPERTY_NAME", column},
                   {u"AP_OLD_VALUE", old},
                   {u"AP_NEW_VALUE", value}});
  }
}

Reply EntityRequests::AuditInfo(const GatewayRequest& request) {
  const CFrec asked = RequestRecord(request);
  return Serve(lock_, [&]() -> Reply {
    if (!asked.Get(u"IDS").IsEmpty()) return Answer().Text(ListText(u"AUDIT_LOG", asked, u""));
    const bool byType = asked.Exists(u"ENTITY_TYPE");
    const bool byIds = asked.Exists(u"ENTITY_IDS");
    const std::set<std::u16string> ids = byIds ? IdSet(asked.Get(u"ENTITY_IDS")) : std::set<std::u16string>{};
    std::vector<long long> selected;
    for (const auto& [id, row] : RowsOf(store_, u"AUDIT_LOG", kLogColumns)) {
      if (byType && !SameNoCase(row.at(u"AU_ENTITY_TYPE"), asked.Get(u"ENTITY_TYPE").View())) continue;
      if (byIds && ids.count(row.at(u"AU_ENTITY_ID")) == 0) continue;
      selected.push_back(id);
    }
    return Answer().Text(RowsAnswer(store_, u"AUDIT_LOG", selected, asked.Get(u"FIELDS").Str()));
  });
}

Reply EntityRequests::AuditPropertyInfo(const GatewayRequest& request) {
  const CFrec asked = RequestRecord(request);
  return Serve(lock_, [&]() -> Reply {
    const bool history = asked.Exists(u"AUDIT_ORDER_FIELD");
    // A fetch by ids answers each change with its action's columns too.
    const CBstr& idsAsked = asked.Get(u"IDS");
    const bool byChangeIds = !history && !idsAsked.IsEmpty() && !IsName(idsAsked.Str()) &&
                             idsAsked.View().find(u'[') == std::u16string_view::npos;
    if (!history && !idsAsked.IsEmpty() && !byChangeIds) {
      return Answer().Text(ListText(u"AUDIT_PROPERTIES", asked, u""));
    }
    const std::set<std::u16string> changeIds = byChangeIds ? IdSet(idsAsked) : std::set<std::u16string>{};
    const std::map<long long, Row> actions = RowsOf(store_, u"AUDIT_LOG", kLogColumns);
    const bool byType = asked.Exists(u"ENTITY_TYPE");
    const bool byIds = asked.Exists(u"ENTITY_IDS");
    const std::set<std::u16string> ids = byIds ? IdSet(asked.Get(u"ENTITY_IDS")) : std::set<std::u16string>{};
    const std::u16string secondType = asked.Get(u"SECOND_ENTITY_TYPE").Str();
    const std::set<std::u16string> secondIds =
        secondType.empty() ? std::set<std::u16string>{} : IdSet(asked.Get(u"SECOND_ENTITY_ID"));
    std::u16string field = asked.Get(u"FIELD_NAME").Str();
    constexpr std::u16string_view kMarker = u"[FieldName]";
    if (field.size() >= kMarker.size() && SameNoCase(std::u16string_view(field).substr(0, kMarker.size()), kMarker)) {
      field = field.substr(kMarker.size());
    }
    const bool byAction = asked.Exists(u"AP_ACTION_ID");
    const long long actionAsked = byAction ? IdOf(asked.Get(u"AP_ACTION_ID")) : 0;
    struct Change {
      long long id;
      long long action;
      Row row;
    };
    std::vector<Change> changes;
    for (auto& [id, row] : RowsOf(store_, u"AUDIT_PROPERTIES", kPropertyColumns)) {
      const long long action = IdOf(CBstr(row[u"AP_ACTION_ID"]));
      if (byChangeIds && changeIds.count(Decimal(id)) == 0) continue;
      if (byAction && action != actionAsked) continue;
      const auto found = actions.find(action);
      if (found == actions.end()) continue;
      const Row& log = found->second;
      const bool first =
          byChangeIds || ((!byType || SameNoCase(log.at(u"AU_ENTITY_TYPE"), asked.Get(u"ENTITY_TYPE").View())) &&
                          (!byIds || ids.count(log.at(u"AU_ENTITY_ID")) > 0));
      const bool second = !secondType.empty() && SameNoCase(log.at(u"AU_ENTITY_TYPE"), secondType) &&
                          secondIds.count(log.at(u"AU_ENTITY_ID")) > 0;
      if (!first && !second) continue;
      if (!field.empty() && !SameNoCase(row[u"AP_FIELD_NAME"], field)) continue;
      Row joined = row;
      for (const auto& [name, value] : log) joined[name] = value;
      joined[u"AU_ACTION_ID"] = Decimal(action);
      changes.push_back({id, action, std::move(joined)});
    }
    if (history) {
      std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        const std::u16string& ta = a.row.at(u"AU_TIME");
        const std::u16string& tb = b.row.at(u"AU_TIME");
        return ta != tb ? ta > tb : a.id > b.id;
      });
    }
    const long long offset = asked.Exists(u"OFFSET") ? IdOf(asked.Get(u"OFFSET")) : 0;
    const long long limit = asked.Exists(u"LIMIT") ? IdOf(asked.Get(u"LIMIT")) : -1;
    CFrec answer;
    long long index = 0;
    long long sent = 0;
    for (const Change& change : changes) {
      if (index++ < offset) continue;
      if (limit >= 0 && sent >= limit) break;
      ++sent;
      CFrec fields;
      fields.Add(u"AP_PROPERTY_ID", Decimal(change.id));
      for (const auto& [name, value] : change.row) fields.Add(name, value);
      answer.Add(u"ID", Decimal(change.id));
      answer.Add(u"FIELDS", fields.WriteText());
      answer.EndRecord();
    }
    return Answer().Text(answer.GetText().Str());
  });
}

Reply EntityRequests::AuditAdd(const GatewayRequest& request, bool property) {
  const CFrec asked = RequestRecord(request);
  return Serve(lock_, [&]() -> Reply {
    const std::u16string table = property ? u"AUDIT_PROPERTIES" : u"AUDIT_LOG";
    Values values = ValuesOf(store_, table, asked.Get(u"NEW_VALUES"));
    if (!property) {
      std::u16string action;
      for (const auto& [name, value] : values) {
        if (name == u"AU_ACTION") action = value;
      }
      // Only custom actions are reported by clients.
      if (!IsCustomAction(action)) throw BadRequest("not a custom action");
      Assign(values, u"AU_USER", user_.user);
      const long long id = store_.NextId(table);
      Assign(values, u"AU_TIME", TimeAfter(id));
      store_.Insert(table, id, values);
      return Answer().Text(u"{\r\nID:" + Decimal(id) + u"\r\n}\r\n");
    }
    const long long id = store_.NextId(table);
    store_.Insert(table, id, values);
    return Answer().Text(u"{\r\nID:" + Decimal(id) + u"\r\n}\r\n");
  });
}

Reply EntityRequests::AuditUpdate(const GatewayRequest& request) {
  const CFrec asked = RequestRecord(request);
  return Serve(lock_, [&]() -> Reply {
    const long long id = IdOf(asked.Get(u"ID"));
    if (!store_.HasRow(u"AUDIT_LOG", id)) throw NotFound("no such action");
    const std::map<long long, Row> rows = RowsOf(store_, u"AUDIT_LOG", kLogColumns);
    if (!IsCustomAction(rows.at(id).at(u"AU_ACTION"))) throw BadRequest("not a custom action");
    const Values values = ValuesOf(store_, u"AUDIT_LOG", asked.Get(u"NEW_VALUES"));
    for (const auto& [name, value] : values) {
      if (name == u"AU_ACTION" && !value.empty() && !IsCustomAction(value)) throw BadRequest("not a custom action");
    }
    for (const auto& [name, value] : values) store_.Update(u"AUDIT_LOG", id, name, value);
    return Answer().Text(u"");
  });
}

Reply EntityRequests::AuditClear(const GatewayRequest& request) {
  const CFrec asked = RequestRecord(request);
  return Serve(lock_, [&]() -> Reply {
    const std::vector<Condition> logConditions = ConditionsOf(asked.Get(u"AUDIT_LOG"));
    const bool withProperties = asked.Exists(u"AUDIT_PROPERTIES");
    const std::vector<Condition> propertyConditions =
        withProperties ? ConditionsOf(asked.Get(u"AUDIT_PROPERTIES")) : std::vector<Condition>{};
    std::set<long long> actions;
    for (const auto& [id, row] : RowsOf(store_, u"AUDIT_LOG", kLogColumns)) {
      if (!SameNoCase(row.at(u"AU_ENTITY_TYPE"), asked.Get(u"ENTITY_TYPE").View())) continue;
      bool all = true;
      for (const Condition& condition : logConditions) {
        const auto column = row.find(condition.column);
        if (column == row.end()) throw BadRequest("no such column");
        if (condition.hasLogical && !Meets(column->second, condition.logical)) all = false;
      }
      if (all) actions.insert(id);
    }
    std::map<long long, int> left;
    for (auto& [id, row] : RowsOf(store_, u"AUDIT_PROPERTIES", kPropertyColumns)) {
      const long long action = IdOf(CBstr(row[u"AP_ACTION_ID"]));
      if (actions.count(action) == 0) continue;
      bool erase = propertyConditions.empty();
      for (const Condition& condition : propertyConditions) {
        if (Meets(row[u"AP_FIELD_NAME"], condition.logical)) erase = true;
      }
      if (erase) {
        store_.Delete(u"AUDIT_PROPERTIES", id);
      } else {
        ++left[action];
      }
    }
    for (const long long action : actions) {
      if (left[action] == 0) store_.Delete(u"AUDIT_LOG", action);
    }
    return Answer().Text(u"");
  });
}

}  // namespace qv::gateway
