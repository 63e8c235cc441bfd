// The server's side of an owner's parameter values, from the store's
// TEST_PARAMS and STEP_PARAMS tables: "GetStepParams" (and
// "GetHistStepParams", answered from the rows as they are now: the store
// keeps no history) lists the test parameters of OWNER_ID, each with the
// value the owner stored; a post of STEP_PARAMS carries one record per
// value, a change (METHOD POST with ID and NEW_VALUES) or a new value
// (OWNER_ID: the test parameter, and the value's columns under their own
// names), checked whole before any is applied.
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

constexpr const char16_t* kTestParamColumns = u"TP_TEST_ID,TP_NAME";
constexpr const char16_t* kStepParamColumns = u"SP_PARAM_ID,SP_OWNER_ID,SP_ENTITY,SP_PARAM_ACTUAL_VALUE";
// The columns a new value may name; the rest of a record is the request's.
constexpr const char16_t* kNewValueColumns[] = {u"SP_OWNER_ID", u"SP_ORIGIN_TEST", u"SP_PARAM_NAME",
                                                u"SP_PARAM_ACTUAL_VALUE", u"SP_ENTITY"};

}  // namespace

TableSchema TestParamsSchema() {
  return {u"TEST_PARAMS", u"TP_ID", {{u"TP_TEST_ID", ColumnType::kNumber}, {u"TP_NAME", ColumnType::kText}},
          u"TP_TEST_ID", u""};
}

TableSchema StepParamsSchema() {
  return {u"STEP_PARAMS",
          u"SP_ID",
          {{u"SP_PARAM_ID", ColumnType::kNumber},
           {u"SP_OWNER_ID", ColumnType::kNumber},
           {u"SP_ENTITY", ColumnType::kText},
           {u"SP_ORIGIN_TEST", ColumnType::kNumber},
           {u"SP_PARAM_NAME", ColumnType::kText},
           {u"SP_PARAM_ACTUAL_VALUE", ColumnType::kText}},
          u"SP_OWNER_ID",
          u""};
}

void EntityRequests::ServeStepParams(Gateway& gateway) {
  gateway.Handle(u"GetStepParams", [this](const GatewayRequest& r) { return StepParamsList(r); });
  gateway.Handle(u"GetHistStepParams", [this](const GatewayRequest& r) { return StepParamsList(r); });
}

Reply EntityRequests::StepParamsList(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long test = IdOf(asked.Get(u"OWNER_ID"));
    const long long key2 = asked.GetLong(u"KEY2");
    const std::u16string owner = Decimal(key2 >= 1 ? key2 : test);
    const std::u16string entity = asked.Get(u"SP_ENTITY").Str();
    const std::vector<ListRow> values = AllRows(store_, u"STEP_PARAMS", kStepParamColumns);
    CFrec answer;
    for (const ListRow& param : AllRows(store_, u"TEST_PARAMS", kTestParamColumns)) {
      if (ValueOf(param, u"TP_TEST_ID") != Decimal(test)) continue;
      CFrec fields;
      fields.Add(u"TP_NAME", ValueOf(param, u"TP_NAME"));
      for (const ListRow& value : values) {
        if (ValueOf(value, u"SP_PARAM_ID") == Decimal(param.id) && ValueOf(value, u"SP_OWNER_ID") == owner &&
            ValueOf(value, u"SP_ENTITY") == entity) {
          fields.Add(u"SP_ID", Decimal(value.id));
          fields.Add(u"SP_PARAM_ACTUAL_VALUE", ValueOf(value, u"SP_PARAM_ACTUAL_VALUE"));
          break;
        }
      }
      answer.Add(u"ID", Decimal(param.id));
      answer.Add(u"FIELDS", fields.WriteText());
      answer.EndRecord();
    }
    return Answer().Text(answer.GetText().Str());
  });
}

Reply EntityRequests::StepParamsPost(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    CFrec asked{CBstr(request.call ? request.call->TextInput(0) : std::u16string())};
    struct Change {
      long long id = 0;  // 0: a new value
      Values values;
    };
    std::vector<Change> changes;
    while (asked.ReadRecord() == 1) {
      Change& change = changes.emplace_back();
      if (asked.Get(u"METHOD") == u"POST") {
        change.id = IdOf(asked.Get(u"ID"));
        if (!store_.HasRow(u"STEP_PARAMS", change.id)) throw NotFound("no such value");
        change.values = ValuesOf(store_, u"STEP_PARAMS", asked.Get(u"NEW_VALUES"));
        continue;
      }
      const long long param = IdOf(asked.Get(u"OWNER_ID"));
      if (!store_.HasRow(u"TEST_PARAMS", param)) throw NotFound("no such test parameter");
      Assign(change.values, u"SP_PARAM_ID", Decimal(param));
      for (const char16_t* column : kNewValueColumns) {
        if (asked.Exists(column)) Assign(change.values, column, asked.Get(column).Str());
      }
      // The owner's id is checked here, so that nothing is applied before
      // a record that cannot be; a value copied from no test names none.
      IdOf(asked.Get(u"SP_OWNER_ID"));
      if (asked.Get(u"SP_ORIGIN_TEST") == u"-1") Assign(change.values, u"SP_ORIGIN_TEST", u"");
      else if (asked.Exists(u"SP_ORIGIN_TEST")) IdOf(asked.Get(u"SP_ORIGIN_TEST"));
    }
    if (changes.empty()) throw BadRequest("no values");
    CFrec answer;
    for (Change& change : changes) {
      if (change.id == 0) {
        change.id = store_.NextId(u"STEP_PARAMS");
        store_.Insert(u"STEP_PARAMS", change.id, change.values);
      } else {
        for (const auto& [column, value] : change.values) store_.Update(u"STEP_PARAMS", change.id, column, value);
      }
      answer.Add(u"ID", Decimal(change.id));
      answer.EndRecord();
    }
    return Answer().Text(answer.GetText().Str());
  });
}

}  // namespace qv::gateway
