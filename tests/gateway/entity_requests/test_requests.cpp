// The server's side of the test plan's tests: the TEST and ALL_LISTS
// tables (declared here once), the tests' fetch and lists by folder
// (GetTestValue, SUBJECT_ID), their history reads (GetHistTestValue), the
// creation from a name (PostTest without METHOD, or the entity's CREATE
// with SUBJECT, TYPE, NAME and TESTER beside NEW_VALUES), and DeleteTest.
#include <string>
#include <utility>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

// A name already used in the folder.
constexpr long long kTestExistsError = static_cast<long long>(static_cast<int>(0x80040000u + 1055));

// The creation items and the columns they fill.
constexpr std::pair<const char16_t*, const char16_t*> kCreationItems[] = {
    {u"NAME", u"TS_NAME"}, {u"TYPE", u"TS_TYPE"}, {u"TESTER", u"TS_RESPONSIBLE"}, {u"SUBJECT", u"TS_SUBJECT"}};

}  // namespace

TableSchema TestSchema() {
  return {u"TEST",
          u"TS_TEST_ID",
          {{u"TS_NAME", ColumnType::kText},
           {u"TS_DESCRIPTION", ColumnType::kText},
           {u"TS_TYPE", ColumnType::kText},
           {u"TS_SUBJECT", ColumnType::kNumber},
           {u"TS_RESPONSIBLE", ColumnType::kText},
           {u"TS_STATUS", ColumnType::kText},
           {u"TS_STEPS", ColumnType::kNumber},
           {u"TS_PATH", ColumnType::kText},
           {u"TS_CREATION_DATE", ColumnType::kText},
           {u"TS_TEMPLATE", ColumnType::kText},
           {u"TS_EXEC_STATUS", ColumnType::kText},
           {u"TS_STEP_PARAMS_DATA", ColumnType::kText},
           {u"HAS_TEST_PARAMS", ColumnType::kText},
           {u"TS_CONFIGURATIONS_COUNT", ColumnType::kNumber},
           {u"TEST_COVER_COUNT", ColumnType::kNumber},
           {u"TEST_EXEC_DATE", ColumnType::kText},
           {u"TEST_EXEC_TIME", ColumnType::kText},
           {u"TEST_VCS_INFO", ColumnType::kText},
           {u"TEST_ORG_FULL_PATH", ColumnType::kText},
           {u"TS_VC_VERSION_NUMBER", ColumnType::kNumber},
           {u"TS_BASE_TEST_ID", ColumnType::kNumber},
           {u"TS_HAS_COMPONENTS", ColumnType::kText},
           {u"ALERT_DATA", ColumnType::kText},
           {u"TS_CLASS_NAME", ColumnType::kText},
           {u"HAS_LINKAGE", ColumnType::kText},
           {u"TS_HAS_LINKAGE", ColumnType::kText},
           {u"TS_HAS_CRITERIA", ColumnType::kText},
           {u"TS_HAS_DEPENDENCIES", ColumnType::kText},
           {u"TS_ATTACHMENT", ColumnType::kText},
           {u"TS_TEST_VER_STAMP", ColumnType::kText},
           {u"VC_CHECKOUT_USER_NAME", ColumnType::kText},
           {u"TS_VC_CHECKOUT_USER_NAME", ColumnType::kText},
           {u"TS_VC_STATUS", ColumnType::kText},
           {u"TS_VC_CHECKIN_COMMENTS", ColumnType::kText},
           {u"TS_VC_CHECKIN_DATE", ColumnType::kText},
           {u"TS_VC_CHECKIN_TIME", ColumnType::kText}},
          u"TS_SUBJECT",
          u"TS_TEST_VER_STAMP"};
}

TableSchema AllListsSchema() {
  return {u"ALL_LISTS",
          u"AL_ITEM_ID",
          {{u"AL_FATHER_ID", ColumnType::kNumber},
           {u"AL_DESCRIPTION", ColumnType::kText},
           {u"AL_ABSOLUTE_PATH", ColumnType::kText},
           {u"AL_VER_STAMP", ColumnType::kText}},
          u"AL_FATHER_ID",
          u""};
}

void EntityRequests::ServeTests(Gateway& gateway) {
  gateway.Handle(u"GetTestValue", [this](const GatewayRequest& r) { return TestFetch(r); });
  gateway.Handle(u"GetHistTestValue", [this](const GatewayRequest& r) { return TestFetch(r); });
  gateway.Handle(u"PostTest", [this](const GatewayRequest& r) { return TestPost(r); });
  gateway.Handle(u"DeleteTest", [this](const GatewayRequest& r) { return TestDelete(r); });
}

// An entity's fetch (NEW) or a folder's list: SUBJECT_ID selects the
// folder's tests. This server keeps no history: a stored version is read
// as the row is now.
Reply EntityRequests::TestFetch(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    CFrec asked = RequestRecord(request);
    if (asked.Exists(u"NEW")) return FetchEntities(u"TEST", asked);
    if (asked.Exists(u"SUBJECT_ID")) asked.Set(u"OWNER_ID", asked.Get(u"SUBJECT_ID"));
    return List(u"TEST", asked);
  });
}

Reply EntityRequests::TestPost(const GatewayRequest& request) {
  const std::u16string method = RequestRecord(request).Get(u"METHOD").Str();
  // A change of a test on the server is any entity's post.
  if (!method.empty() && method != u"CREATE") {
    return Post(PostFunction{u"PostTest", u"TEST", u"TS_TEST_VER_STAMP", {}}, request);
  }
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    Values values = ValuesOf(store_, u"TEST", asked.Get(u"NEW_VALUES"));
    for (const auto& [item, column] : kCreationItems) {
      if (asked.Exists(item)) Assign(values, column, asked.Get(item).Str());
    }
    std::u16string name, folder;
    for (const auto& [column, value] : values) {
      if (column == u"TS_NAME") name = value;
      if (column == u"TS_SUBJECT") folder = value;
    }
    if (name.empty()) throw BadRequest("no name");
    // A name is one test per folder: the server names the one it found.
    for (const ListRow& row : AllRows(store_, u"TEST", u"TS_NAME,TS_SUBJECT")) {
      if (ValueOf(row, u"TS_NAME") == name && ValueOf(row, u"TS_SUBJECT") == folder) {
        CFrec found;
        found.Add(u"ID", Decimal(row.id));
        Answer refused = Answer::Error(kTestExistsError, u"A test with this name already exists in the folder.");
        refused.Text(found.WriteText().Str());
        return refused;
      }
    }
    Assign(values, u"TS_TEST_VER_STAMP", u"0");
    const long long id = store_.NextId(u"TEST");
    store_.Insert(u"TEST", id, values);
    CFrec fields;
    for (const auto& [column, value] : values) fields.Add(column, value);
    CFrec answer;
    answer.Add(u"ID", Decimal(id));
    answer.Add(u"FIELDS", fields.WriteText());
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::TestDelete(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    std::u16string removed;
    for (const std::u16string& id : Split(asked.Get(u"IDS").Str())) {
      const long long row = IdOf(CBstr(id));
      if (!store_.HasRow(u"TEST", row)) continue;
      store_.Delete(u"TEST", row);
      removed += (removed.empty() ? u"" : u",") + Decimal(row);
    }
    CFrec answer;
    answer.Add(u"IDS", removed);
    return Answer().Text(answer.WriteText().Str());
  });
}

}  // namespace qv::gateway
