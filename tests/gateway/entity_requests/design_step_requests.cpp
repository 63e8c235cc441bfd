// The server's side of a test's design steps: the DESSTEPS table (declared
// here once), the steps' fetch and lists by test (GetDesStepValue,
// TESTID), their creation (PostDesStep with TESTID, NAME, ORDER, DESC and
// NEW_VALUES, or an entity's CREATE with TESTID and ORDER), an entity's
// post, and DeleteDesStep. A new step's order -4 puts it last.
#include <string>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {

// Declares the design step table and answers the requests that list, create, change and delete its
// rows in the project store. ServeDesignSteps binds each function name to a handler, and both
// fetch names share one. The handlers read the request as a record, work on store_ inside Serve
// with lock_, and reply with a record written as text. A creation reads the test's existing rows
// to place the new step, so its result depends on what is stored at that moment.
TableSchema DesignStepSchema() {
  return {u"DESSTEPS",
          u"DS_ID",
          {{u"DS_TEST_ID", ColumnType::kNumber},
           {u"DS_STEP_NAME", ColumnType::kText},
           {u"DS_DESCRIPTION", ColumnType::kText},
           {u"DS_EXPECTED", ColumnType::kText},
           {u"DS_STEP_ORDER", ColumnType::kNumber},
           {u"DS_LINK_TEST", ColumnType::kNumber},
           {u"DS_HAS_PARAMS", ColumnType::kText},
           {u"DS_VC_VERSION_NUMBER", ColumnType::kNumber},
           {u"TS_STEP_PARAMS_DATA", ColumnType::kText},
           {u"DS_VER_STAMP", ColumnType::kText},
           // The first user field, which projects may define.
           {u"DS_USER_01", ColumnType::kText}},
          u"DS_TEST_ID",
          u"DS_VER_STAMP"};
}

void EntityRequests::ServeDesignSteps(Gateway& gateway) {
  gateway.Handle(u"GetDesStepValue", [this](const GatewayRequest& r) { return DesignStepFetch(r); });
  gateway.Handle(u"GetHistDesStepValue", [this](const GatewayRequest& r) { return DesignStepFetch(r); });
  gateway.Handle(u"PostDesStep", [this](const GatewayRequest& r) { return DesignStepPost(r); });
  gateway.Handle(u"DeleteDesStep", [this](const GatewayRequest& r) { return DesignStepDelete(r); });
}

Reply EntityRequests::DesignStepFetch(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    CFrec asked = RequestRecord(request);
    // A request with NEW goes to the entity fetch as it came; the others are answered as a list.
    if (asked.Exists(u"NEW")) return FetchEntities(u"DESSTEPS", asked);
    // The list gets the test under OWNER_ID, so TESTID is copied there first and replaces an
    // OWNER_ID the request also carried.
    if (asked.Exists(u"TESTID")) asked.Set(u"OWNER_ID", asked.Get(u"TESTID"));
    return List(u"DESSTEPS", asked);
  });
}

Reply EntityRequests::DesignStepPost(const GatewayRequest& request) {
  const std::u16string method = RequestRecord(request).Get(u"METHOD").Str();
  // An empty METHOD counts as a creation, just like CREATE; another method takes the shared entity
  // post with this table's version stamp column.
  if (!method.empty() && method != u"CREATE") {
    return Post(PostFunction{u"PostDesStep", u"DESSTEPS", u"DS_VER_STAMP", {}}, request);
  }
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    Values values = ValuesOf(store_, u"DESSTEPS", asked.Get(u"NEW_VALUES"));
    const std::u16string test = asked.Get(u"TESTID").Str();
    if (test.empty()) throw BadRequest("no test");
    Assign(values, u"DS_TEST_ID", test);
    if (asked.Exists(u"NAME")) Assign(values, u"DS_STEP_NAME", asked.Get(u"NAME").Str());
    if (asked.Exists(u"DESC")) Assign(values, u"DS_DESCRIPTION", asked.Get(u"DESC").Str());
    // Without ORDER the step is treated as if -4 was sent. The test below takes any negative order
    // as "last", while 0 and above are stored as given.
    long long order = asked.Exists(u"ORDER") ? OwnerIdOf(asked.Get(u"ORDER")) : -4;
    if (order < 0) {
      // Last among the test's steps.
      order = 1;
      // The count runs before the insert, so the new step is not in it: with three steps stored
      // for the test, order goes from 1 to 4.
      for (const ListRow& row : AllRows(store_, u"DESSTEPS", u"DS_TEST_ID")) {
        if (ValueOf(row, u"DS_TEST_ID") == test) ++order;
      }
    }
    Assign(values, u"DS_STEP_ORDER", Decimal(order));
    Assign(values, u"DS_VER_STAMP", u"0");
    const long long id = store_.NextId(u"DESSTEPS");
    store_.Insert(u"DESSTEPS", id, values);
    CFrec fields;
    // The reply returns the values as stored, including the order worked out here and the starting
    // stamp "0".
    for (const auto& [column, value] : values) fields.Add(column, value);
    CFrec answer;
    answer.Add(u"ID", Decimal(id));
    answer.Add(u"FIELDS", fields.WriteText());
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::DesignStepDelete(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    std::u16string removed;
    for (const std::u16string& id : Split(asked.Get(u"IDS").Str())) {
      const long long row = IdOf(CBstr(id));
      // An id without a row is skipped and left out of the reply: for "7,9" with only row 7
      // stored, IDS is "7".
      if (!store_.HasRow(u"DESSTEPS", row)) continue;
      store_.Delete(u"DESSTEPS", row);
      removed += (removed.empty() ? u"" : u",") + Decimal(row);
    }
    CFrec answer;
    answer.Add(u"IDS", removed);
    answer.Add(u"TS_STEP_PARAMS_DATA", u"Empty");
    return Answer().Text(answer.WriteText().Str());
  });
}

}  // namespace qv::gateway
