// The server's side of an owner's parameter values, from the store's
// TEST_PARAMS and STEP_PARAMS tables: "GetStepParams" (and
// "GetHistStepParams", answered from the rows as they are now: the store
// keeps no history) lists the test parameters of OWNER_ID, each with the
// value the owner stored; a post of STEP_PARAMS carries one record per
// value, a change (METHOD POST with ID and NEW_VALUES) or a new value
// (OWNER_ID: the test parameter, and the value's columns under their own
// names), checked whole before any is applied; an owner stores one value
// of a parameter (8203 for a second).
#include <algorithm>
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

// A second row of a parameter's name in a test, or of an owner's value of
// one parameter.
constexpr long long kDuplicateParameterError = static_cast<long long>(static_cast<int>(0x80040000u + 8203));

}  // namespace

TableSchema TestParamsSchema() {
  return {u"TEST_PARAMS",
          u"TP_ID",
          {{u"TP_TEST_ID", ColumnType::kNumber},
           {u"TP_NAME", ColumnType::kText},
           {u"TP_DESCRIPTION", ColumnType::kText},
           {u"TP_DEFAULT_VALUE", ColumnType::kText},
           {u"TP_REF_COUNT", ColumnType::kNumber},
           {u"TP_ORDER", ColumnType::kNumber},
           {u"TP_VC_VERSION_NUMBER", ColumnType::kNumber}},
          u"TP_TEST_ID",
          u""};
}

Reply EntityRequests::ParameterValuesList(const CFrec& asked) {
  // The parameters of the test KEY1, each with the value the owner
  // (SP_ENTITY, SP_OWNER_ID) stores, else the one the test stores, else
  // none: the item then carries the parameter's fields alone.
  const std::u16string test = Decimal(IdOf(asked.Get(u"KEY1")));
  const std::u16string owner = Decimal(IdOf(asked.Get(u"SP_OWNER_ID")));
  const std::u16string entity = asked.Get(u"SP_ENTITY").Str();
  const std::vector<std::u16string> wanted = Split(asked.Get(u"IDS").Str());
  const std::vector<ListRow> values = AllRows(store_, u"STEP_PARAMS", kStepParamColumns);
  const auto stored = [&](long long param, const std::u16string& table,
                          const std::u16string& id) -> const ListRow* {
    for (const ListRow& value : values) {
      if (ValueOf(value, u"SP_PARAM_ID") == Decimal(param) && ValueOf(value, u"SP_OWNER_ID") == id &&
          ValueOf(value, u"SP_ENTITY") == table) {
        return &value;
      }
    }
    return nullptr;
  };
  CFrec answer;
  for (const ListRow& param :
       AllRows(store_, u"TEST_PARAMS", u"TP_TEST_ID,TP_NAME,TP_DESCRIPTION,TP_DEFAULT_VALUE,TP_REF_COUNT")) {
    if (ValueOf(param, u"TP_TEST_ID") != test) continue;
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), Decimal(param.id)) == wanted.end()) continue;
    CFrec fields;
    for (const auto& [column, value] : param.fields) fields.Add(column, value);
    const ListRow* value = stored(param.id, entity, owner);
    if (!value && entity != u"TEST") value = stored(param.id, u"TEST", test);
    if (value) {
      fields.Add(u"SP_ID", Decimal(value->id));
      fields.Add(u"SP_ENTITY", ValueOf(*value, u"SP_ENTITY"));
      fields.Add(u"SP_OWNER_ID", ValueOf(*value, u"SP_OWNER_ID"));
      fields.Add(u"SP_TEST_PARAM_ID", Decimal(param.id));
      fields.Add(u"SP_PARAM_ACTUAL_VALUE", ValueOf(*value, u"SP_PARAM_ACTUAL_VALUE"));
    }
    answer.Add(u"ID", Decimal(param.id));
    answer.Add(u"FIELDS", fields.WriteText());
    answer.EndRecord();
  }
  return Answer().Text(answer.GetText().Str());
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
  // A stored version's parameters (TABLE_NAME TEST_PARAMS, the
  // simple-key shape) or a version's step parameters, as they are now: the
  // store keeps no versions.
  gateway.Handle(u"GetHistStepParams", [this](const GatewayRequest& r) {
    if (RequestRecord(r).Exists(u"TABLE_NAME")) return SimpleKeyFetch(r);
    return StepParamsList(r);
  });
  gateway.Handle(u"GetTestInstancesParametersSummary",
                 [this](const GatewayRequest& r) { return TestInstancesParametersSummary(r); });
}

Reply EntityRequests::TestInstancesParametersSummary(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    // For each test instance asked for, the values it stores as name and
    // value items.
    const CFrec asked = RequestRecord(request);
    if (asked.Get(u"TABLE_NAME") != u"TEST_PARAMS") throw BadRequest("not the test parameters");
    const std::vector<ListRow> values = AllRows(store_, u"STEP_PARAMS", kStepParamColumns);
    const std::vector<ListRow> params = AllRows(store_, u"TEST_PARAMS", kTestParamColumns);
    CFrec answer;
    for (const std::u16string& part : Split(asked.Get(u"IDS").Str())) {
      const std::u16string instance = Decimal(IdOf(CBstr(part)));
      answer.Add(u"ID", instance);
      for (const ListRow& value : values) {
        if (ValueOf(value, u"SP_ENTITY") != u"TESTCYCL" || ValueOf(value, u"SP_OWNER_ID") != instance) continue;
        for (const ListRow& param : params) {
          if (Decimal(param.id) == ValueOf(value, u"SP_PARAM_ID")) {
            answer.Add(ValueOf(param, u"TP_NAME"), ValueOf(value, u"SP_PARAM_ACTUAL_VALUE"));
          }
        }
      }
      answer.EndRecord();
    }
    return Answer().Text(answer.GetText().Str());
  });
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
    // An owner stores one value of a parameter: a second one, stored or in
    // the same request, is refused whole.
    std::vector<std::u16string> owned;
    for (const ListRow& row : AllRows(store_, u"STEP_PARAMS", kStepParamColumns)) {
      owned.push_back(ValueOf(row, u"SP_PARAM_ID") + u"|" + ValueOf(row, u"SP_ENTITY") + u"|" +
                      ValueOf(row, u"SP_OWNER_ID"));
    }
    for (const Change& change : changes) {
      if (change.id != 0) continue;
      std::u16string param, entity, owner;
      for (const auto& [column, value] : change.values) {
        if (column == u"SP_PARAM_ID") param = value;
        if (column == u"SP_ENTITY") entity = value;
        if (column == u"SP_OWNER_ID") owner = value;
      }
      const std::u16string key = param + u"|" + entity + u"|" + owner;
      if (std::find(owned.begin(), owned.end(), key) != owned.end()) {
        return Answer::Error(kDuplicateParameterError, u"The owner has a value of this parameter.");
      }
      owned.push_back(key);
    }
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
