// The server's side of the simple-key requests, from the project store:
// the table comes from the request's TABLE_NAME and must be one the
// handlers serve. A fetch (NEW) or list ("GetSimpleKeyEntity": a list of
// a dependent table holds the rows of the OWNER_TYPE and OWNER_ID asked
// for), a create or change ("PostSimpleKeyEntity": a create takes
// OWNER_ID, OWNER_TYPE and the table's columns given under their own names
// beside NEW_VALUES, or those columns alone without METHOD and ID; a
// list's post creates or changes several rows, all or none, answered with
// one record per row) and a removal of the ids listed
// ("DeleteSimpleKeyEntity", answered with the IDS removed).
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/component_step_requests.h"
#include "tests/gateway/entity_requests/entity_folder_tables.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

// The request without the OWNER_TYPE of a table of one owner table, once
// it names that table (any other is refused).
CFrec WithoutFixedOwnerType(const SimpleKeyTable& table, const CFrec& asked) {
  CFrec kept(asked);
  if (table.ownerTable.empty() || !asked.Exists(u"OWNER_TYPE")) return kept;
  std::u16string named = asked.Get(u"OWNER_TYPE").Str();
  std::u16string expected = table.ownerTable;
  for (auto* text : {&named, &expected}) {
    for (char16_t& c : *text) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
  }
  if (named != expected) throw BadRequest("another owner type");
  kept.Remove(u"OWNER_TYPE");
  return kept;
}

// The action each release-planning table's changes need, as the server
// checks them whatever the client asked before.
const std::u16string* ActionOfTable(const std::u16string& table) {
  static const std::map<std::u16string, std::u16string> kActions{{u"KDW_SCOPE_ITEM", u"ac_manage_release_si"},
                                                                 {u"KDW_MILESTONE_SCOPEITEM", u"ac_manage_milestone_si"},
                                                                 {u"KDW_KPIS", u"ac_manage_kpi"},
                                                                 {u"KDW_THRESHOLD_VALUES", u"ac_manage_kpi_threshold"}};
  const auto found = kActions.find(table);
  return found == kActions.end() ? nullptr : &found->second;
}

constexpr long long ProductError(int code) { return static_cast<long long>(static_cast<int>(0x80040000u + code)); }
constexpr int kNoPermission = 1300;
constexpr int kNoAdd = 1421;
constexpr int kNoRemove = 1422;

// A parameter name the test declares already.
constexpr long long kDuplicateParameterError = static_cast<long long>(static_cast<int>(0x80040000u + 8203));

bool SameNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The entries of a post record that are the request's own, not columns.
bool IsRequestEntry(const std::u16string& name) {
  static const char16_t* const kOwn[] = {u"TABLE_NAME", u"METHOD",     u"NEW_VALUES", u"OLD_VALUES", u"ID",
                                         u"UNLOCK",     u"OWNER_ID",   u"OWNER_TYPE", u"ORDER",      u"TYPE"};
  for (const char16_t* own : kOwn) {
    if (name == own) return true;
  }
  return false;
}

// A new row's values: NEW_VALUES, the columns named beside it, its owner
// and what the server fills in itself.
Values CreationValues(ProjectStore& store, const std::u16string& user, const SimpleKeyTable& table,
                      const CFrec& asked) {
  Values values = ValuesOf(store, table.table, asked.Get(u"NEW_VALUES"));
  for (int i = 0; i < asked.GetCount(); ++i) {
    const std::u16string name = asked.GetNameAt(i).Str();
    if (IsRequestEntry(name)) continue;
    if (!store.HasColumn(table.table, name)) throw BadRequest("no such column");
    Assign(values, name, asked.GetValueAt(i).Str());
  }
  if (asked.Exists(u"OWNER_ID")) {
    if (table.ownerIdColumn.empty()) throw BadRequest("the table has no owner");
    Assign(values, table.ownerIdColumn, asked.Get(u"OWNER_ID").Str());
  }
  if (asked.Exists(u"OWNER_TYPE") && !table.ownerTable.empty()) {
    WithoutFixedOwnerType(table, asked);
  } else if (asked.Exists(u"OWNER_TYPE")) {
    if (table.ownerTypeColumn.empty()) throw BadRequest("the table has no owner type");
    Assign(values, table.ownerTypeColumn, asked.Get(u"OWNER_TYPE").Str());
  }
  if (!table.creatorColumn.empty()) Assign(values, table.creatorColumn, user);
  if (table.table == u"COMPONENT_STEP") PlaceNewComponentStep(store, asked, values);
  if (table.table == u"ALL_LISTS") PlaceNewTestFolder(store, values);
  return values;
}

bool DeclaresNameAgain(ProjectStore& store, const Values& values, const std::vector<Values>& before) {
  // A test declares a name once, in any case: among its stored parameters
  // and those created with it.
  const auto testAndName = [](const Values& row) {
    std::pair<std::u16string, std::u16string> found;
    for (const auto& [column, value] : row) {
      if (column == u"TP_TEST_ID") found.first = value;
      if (column == u"TP_NAME") found.second = value;
    }
    return found;
  };
  const auto [test, name] = testAndName(values);
  for (const ListRow& row : AllRows(store, u"TEST_PARAMS", u"TP_TEST_ID,TP_NAME")) {
    if (ValueOf(row, u"TP_TEST_ID") == test && SameNoCase(ValueOf(row, u"TP_NAME"), name)) return true;
  }
  for (const Values& other : before) {
    const auto [otherTest, otherName] = testAndName(other);
    if (otherTest == test && SameNoCase(otherName, name)) return true;
  }
  return false;
}

}  // namespace

void EntityRequests::GrantActions(std::set<std::u16string> actions) {
  const std::lock_guard guard(lock_);
  grantedActions_ = std::move(actions);
}

std::optional<Reply> EntityRequests::RefusedAction(const std::u16string& table, long long code) {
  const std::u16string* action = ActionOfTable(table);
  if (!action) return std::nullopt;
  const std::lock_guard guard(lock_);
  if (!grantedActions_ || grantedActions_->contains(*action)) return std::nullopt;
  return Answer::Error(code, u"You do not have the required permissions to execute this action.");
}

bool IsName(const std::u16string& ids) {
  if (ids.empty()) return false;
  for (std::size_t i = 0; i + 8 <= ids.size(); ++i) {
    std::u16string part = ids.substr(i, 8);
    for (char16_t& c : part) c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    if (part == u"[FILTER]") return false;
  }
  return ids.find_first_not_of(u"0123456789, ") != std::u16string::npos;
}

void EntityRequests::ServeSimpleKeyTables(Gateway& gateway, std::vector<SimpleKeyTable> tables) {
  for (SimpleKeyTable& table : tables) {
    const auto served = std::find_if(simpleKeyTables_.begin(), simpleKeyTables_.end(),
                                     [&table](const SimpleKeyTable& kept) { return kept.table == table.table; });
    if (served != simpleKeyTables_.end()) {
      *served = std::move(table);
    } else {
      simpleKeyTables_.push_back(std::move(table));
    }
  }
  gateway.Handle(u"GetSimpleKeyEntity", [this](const GatewayRequest& r) { return SimpleKeyFetch(r); });
  gateway.Handle(u"PostSimpleKeyEntity", [this](const GatewayRequest& r) { return SimpleKeyPost(r); });
  gateway.Handle(u"DeleteSimpleKeyEntity", [this](const GatewayRequest& r) { return SimpleKeyDelete(r); });
  gateway.Handle(u"SearchInSimpleKeyEntityTree", [this](const GatewayRequest& r) { return EntityFolderSearch(r); });
}

const SimpleKeyTable& EntityRequests::SimpleKeyTableOf(const CFrec& asked) const {
  const std::u16string table = asked.Get(u"TABLE_NAME").Str();
  for (const SimpleKeyTable& served : simpleKeyTables_) {
    if (served.table == table) return served;
  }
  throw BadRequest("not a simple-key table");
}

Reply EntityRequests::SimpleKeyFetch(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const SimpleKeyTable& table = SimpleKeyTableOf(asked);
    if (table.beforeRead) table.beforeRead(store_);
    // An owner's parameter values name the owner beside the parameters'
    // table.
    if (table.table == u"TEST_PARAMS" && asked.Exists(u"SP_ENTITY")) return ParameterValuesList(asked);
    if (!asked.Exists(u"NEW") && !table.nameColumn.empty() && IsName(asked.Get(u"IDS").Str())) {
      return NameLookup(table, asked);
    }
    if (!asked.Exists(u"NEW") && table.ownerLevels > 1 && asked.Exists(u"OWNER_ID")) return TreeLevels(table, asked);
    if (!asked.Exists(u"NEW") && table.table == u"COMPONENT_STEP") {
      return List(table.table, ComponentStepListRequest(asked), table.ownerTypeColumn);
    }
    if (!asked.Exists(u"NEW")) return List(table.table, WithoutFixedOwnerType(table, asked), table.ownerTypeColumn);
    if (!table.nameColumn.empty()) {
      // An entity's page of a named table may name its rows by name.
      std::u16string ids;
      for (const std::u16string& part : Split(asked.Get(u"IDS").Str())) {
        std::optional<long long> id;
        if (part.find_first_not_of(u"0123456789") == std::u16string::npos) {
          id = IdOf(CBstr(part));
        } else {
          id = RowOfName(table.table, table.nameColumn, part);
        }
        if (id) ids += (ids.empty() ? u"" : u",") + Decimal(*id);
      }
      CFrec byId(asked);
      byId.Set(u"IDS", CBstr(ids));
      return FetchEntities(table.table, byId);
    }
    return FetchEntities(table.table, asked);
  });
}

Reply EntityRequests::TreeLevels(const SimpleKeyTable& table, const CFrec& asked) {
  // Each level is the list by OWNER_ID of every row of the level above.
  CFrec level(asked);
  std::u16string answer;
  std::vector<std::u16string> owners{asked.Get(u"OWNER_ID").Str()};
  for (int depth = 0; depth < table.ownerLevels && !owners.empty(); ++depth) {
    std::vector<std::u16string> below;
    for (const std::u16string& owner : owners) {
      level.Set(u"OWNER_ID", CBstr(owner));
      const std::u16string rows = ListText(table.table, level, table.ownerTypeColumn);
      answer += rows;
      CFrec reader{CBstr(rows)};
      while (reader.ReadRecord() == 1) below.push_back(reader.Get(u"ID").Str());
    }
    owners = std::move(below);
  }
  return Answer().Text(answer);
}

Reply EntityRequests::SimpleKeyPost(const GatewayRequest& request) {
  // The served tables do not change once installed: read without the lock.
  const SimpleKeyTable* served = nullptr;
  bool create = false;
  try {
    const CFrec asked = RequestRecord(request);
    served = &SimpleKeyTableOf(asked);
    if (IsEntityFolderPost(asked)) return EntityFolderPost(request);
    // A record without METHOD and ID creates a row from its columns alone
    // (a library made in a folder by its id).
    create = asked.Get(u"METHOD") == u"CREATE" || (!asked.Exists(u"METHOD") && !asked.Exists(u"ID"));
  } catch (const std::exception&) {
    return Answer::Error(kBadRequestError, u"The request cannot be served.");
  }
  const SimpleKeyTable& table = *served;
  if (std::optional<Reply> refused = RefusedAction(table.table, ProductError(create ? kNoAdd : kNoPermission))) {
    return std::move(*refused);
  }
  if (table.table == u"STEP_PARAMS") return StepParamsPost(request);
  if (!create) return Post(PostFunction{u"PostSimpleKeyEntity", table.table, u"", {}}, request);
  if (!table.nameColumn.empty()) return NamedCreate(table, request);
  return Serve(lock_, [&]() -> Reply {
    // A list's post sends one record per new row, each naming its TYPE;
    // every row is checked before any is stored, so a refused list stores
    // nothing. A list that also changes stored rows is not served.
    const std::vector<CFrec> records = RequestRecords(request);
    const bool several = records.size() > 1 || records[0].Exists(u"TYPE");
    std::vector<Values> created;
    for (const CFrec& asked : records) {
      if (asked.Exists(u"TYPE") && asked.Get(u"TYPE").Str() != table.table) throw BadRequest("another table");
      if (asked.Get(u"METHOD") != u"CREATE" && (asked.Exists(u"METHOD") || asked.Exists(u"ID"))) {
        throw BadRequest("a change among creates");
      }
      Values values = CreationValues(store_, user_.user, table, asked);
      if (table.table == u"TEST_PARAMS" && DeclaresNameAgain(store_, values, created)) {
        return Answer::Error(kDuplicateParameterError, u"The test has a parameter of this name.");
      }
      created.push_back(std::move(values));
    }
    CFrec answer;
    for (const Values& values : created) {
      const long long id = store_.NextId(table.table);
      store_.Insert(table.table, id, values);
      CFrec fields;
      for (const auto& [column, value] : values) fields.Add(column, value);
      answer.Add(u"ID", Decimal(id));
      answer.Add(u"FIELDS", fields.WriteText());
      if (!several) return Answer().Text(answer.WriteText().Str());
      answer.EndRecord();
    }
    return Answer().Text(answer.GetText().Str());
  });
}

Reply EntityRequests::SimpleKeyDelete(const GatewayRequest& request) {
  try {
    const std::u16string table = RequestRecord(request).Get(u"TABLE_NAME").Str();
    if (std::optional<Reply> refused = RefusedAction(table, ProductError(kNoRemove))) return std::move(*refused);
    if (EntityFolderTableOf(table)) return EntityFolderDelete(request);
  } catch (const std::exception&) {
    return Answer::Error(kBadRequestError, u"The request cannot be served.");
  }
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const SimpleKeyTable& table = SimpleKeyTableOf(asked);
    const std::vector<std::u16string> ids = Split(asked.Get(u"IDS").Str());
    if (ids.empty()) throw BadRequest("no ids");
    for (const std::u16string& id : ids) {
      if (!store_.HasRow(table.table, IdOf(CBstr(id)))) throw NotFound("no such row");
    }
    std::u16string removed;
    std::vector<long long> folders;
    for (const std::u16string& id : ids) folders.push_back(IdOf(CBstr(id)));
    if (table.table == u"CYCL_FOLD" && asked.Exists(u"TESTSETS")) {
      MoveOrDeleteTestSetsOf(store_, folders, asked.Get(u"TESTSETS") == u"Y");
    }
    if (table.table == u"ALL_LISTS" && asked.Exists(u"TESTS")) {
      RemoveTestFolderContent(store_, folders, asked.Get(u"TESTS") == u"Y");
    }
    for (const std::u16string& id : ids) {
      store_.Delete(table.table, IdOf(CBstr(id)));
      removed += (removed.empty() ? u"" : u",") + Decimal(IdOf(CBstr(id)));
    }
    // As the server does: the ids it removed, which the client's removal
    // hands on.
    CFrec answer;
    answer.Add(u"IDS", CBstr(removed));
    if (table.table == u"TEST_PARAMS") {
      // Whether the test still has parameters; what a removal from the
      // test level too removed.
      const std::u16string test = asked.Get(u"OWNER_ID").Str();
      bool left = false;
      for (const ListRow& row : AllRows(store_, u"TEST_PARAMS", u"TP_TEST_ID")) {
        left = left || ValueOf(row, u"TP_TEST_ID") == test;
      }
      answer.Add(u"HAS_TEST_PARAMS", left ? u"Y" : u"N");
      if (asked.Exists(u"AUTO_DELETION_FOR_TEST_PARAMS")) answer.Add(u"AUTO_DELETION_RESULTS", CBstr(removed));
    }
    return Answer().Text(answer.WriteText().Str());
  });
}

}  // namespace qv::gateway
