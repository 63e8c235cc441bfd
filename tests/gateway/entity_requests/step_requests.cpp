// The server's side of the steps of a run (STEP, RunStepSchema): the
// steps' fetch and lists by run (GetStepValue, RUNKEY), their creation
// (PostStep from RUNKEY and the step's named entries, or an entity's
// CREATE with RUNKEY and MODE), an entity's change, and DeleteStep (RUNKEY, IDS); and
// the tables of the run's iterations and criteria, a test's criteria and
// the configuration and criterion coverage rows, answered by the
// simple-key requests.
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

constexpr char16_t kSteps[] = u"STEP";

// The creation entries of a step and the columns they fill.
struct StepEntry {
  const char16_t* entry;
  const char16_t* column;
};
constexpr StepEntry kStepEntries[] = {{u"STEPNAME", u"ST_STEP_NAME"}, {u"STATUS", u"ST_STATUS"},
                                      {u"DESCRIPTION", u"ST_DESCRIPTION"}, {u"PATH", u"ST_PATH"},
                                      {u"LINENUMBER", u"ST_LINE_NO"},      {u"RELOBJID", u"ST_REL_OBJ_ID"}};

}  // namespace

std::vector<TableSchema> RunCriteriaSchemas() {
  return {{u"RUN_ITERATIONS",
           u"RNI_ID",
           {{u"RNI_RUN_ID", ColumnType::kNumber}, {u"RNI_ORDER", ColumnType::kNumber}, {u"RNI_STATUS", ColumnType::kText}},
           u"RNI_RUN_ID",
           u""},
          {u"RUN_CRITERIA",
           u"RCR_ID",
           {{u"RCR_RUN_ID", ColumnType::kNumber},
            {u"RCR_NAME", ColumnType::kText},
            {u"RCR_CRITERION_ID", ColumnType::kNumber},
            {u"RCR_CONFIGURATION_ID", ColumnType::kNumber},
            {u"RCR_STATUS", ColumnType::kText}},
           u"RCR_RUN_ID",
           u""},
          {u"TEST_CRITERIA",
           u"TCR_ID",
           {{u"TCR_TEST_ID", ColumnType::kNumber},
            {u"TCR_NAME", ColumnType::kText},
            {u"TCR_EXECUTION_STATUS", ColumnType::kText},
            {u"TCR_CREATED_BY", ColumnType::kText}},
           u"TCR_TEST_ID",
           u""},
          {u"CONFIGURATION_COVERAGE",
           u"CNC_ID",
           {{u"CNC_REQ_COVER_ID", ColumnType::kNumber},
            {u"CNC_CONFIGURATION_ID", ColumnType::kNumber},
            {u"CNC_STATUS", ColumnType::kText}},
           u"CNC_REQ_COVER_ID",
           u""},
          {u"CRITERION_COVERAGE",
           u"CRC_ID",
           {{u"CRC_REQ_COVER_ID", ColumnType::kNumber},
            {u"CRC_CRITERION_ID", ColumnType::kNumber},
            {u"CRC_STATUS", ColumnType::kText}},
           u"CRC_REQ_COVER_ID",
           u""}};
}

std::vector<SimpleKeyTable> RunCriteriaSimpleKeyTables() {
  return {{u"RUN_ITERATIONS", u"RNI_RUN_ID", u""},
          {u"RUN_CRITERIA", u"RCR_RUN_ID", u""},
          {u"TEST_CRITERIA", u"TCR_TEST_ID", u""},
          {u"CONFIGURATION_COVERAGE", u"CNC_REQ_COVER_ID", u""},
          {u"CRITERION_COVERAGE", u"CRC_REQ_COVER_ID", u""}};
}

void EntityRequests::ServeRunSteps(Gateway& gateway) {
  gateway.Handle(u"GetStepValue", [this](const GatewayRequest& r) { return RunStepFetch(r); });
  gateway.Handle(u"PostStep", [this](const GatewayRequest& r) { return RunStepPost(r); });
  gateway.Handle(u"DeleteStep", [this](const GatewayRequest& r) { return RunStepDelete(r); });
}

Reply EntityRequests::RunStepFetch(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    CFrec asked = RequestRecord(request);
    if (asked.Exists(u"NEW")) return FetchEntities(kSteps, asked);
    if (!asked.Exists(u"RUNKEY")) throw BadRequest("no run");
    asked.Set(u"OWNER_ID", asked.Get(u"RUNKEY"));
    // Columns of other tables the client lists (the test's) are not the
    // step's own: a step carries only its own.
    std::u16string own;
    for (const std::u16string& field : Split(asked.Get(u"FIELDS").Str())) {
      if (store_.HasColumn(kSteps, field)) own += (own.empty() ? u"" : u",") + field;
    }
    if (asked.Exists(u"FIELDS")) asked.Set(u"FIELDS", CBstr(own));
    return List(kSteps, asked);
  });
}

Reply EntityRequests::RunStepPost(const GatewayRequest& request) {
  const std::u16string method = RequestRecord(request).Get(u"METHOD").Str();
  if (!method.empty() && method != u"CREATE") {
    return Post(PostFunction{u"PostStep", kSteps, u"", {}}, request);
  }
  return Serve(lock_, [&]() -> Reply {
    // A list's post sends its new steps together, a record each; they are
    // answered in the same order, a record each.
    CFrec reader{CBstr(request.call ? request.call->TextInput(0) : std::u16string())};
    std::vector<CFrec> records;
    while (reader.ReadRecord() == 1) records.push_back(reader);
    if (records.empty()) throw BadRequest("no request record");
    std::vector<Values> made;
    for (const CFrec& asked : records) {
      const std::u16string own = asked.Get(u"METHOD").Str();
      if (!own.empty() && own != u"CREATE") throw BadRequest("a list's new steps only");
      Values values = ValuesOf(store_, kSteps, asked.Get(u"NEW_VALUES"));
      // A list's record names its run among the step's values.
      std::u16string runText = asked.Get(u"RUNKEY").Str();
      if (!asked.Exists(u"RUNKEY")) {
        for (const auto& [column, value] : values) {
          if (column == u"ST_RUN_ID") runText = value;
        }
      }
      const long long run = IdOf(CBstr(runText));
      if (!store_.HasRow(u"RUN", run)) throw NotFound("no such run");
      Assign(values, u"ST_RUN_ID", Decimal(run));
      for (const StepEntry& entry : kStepEntries) {
        if (asked.Exists(entry.entry) && store_.HasColumn(kSteps, entry.column)) {
          Assign(values, entry.column, asked.Get(entry.entry).Str());
        }
      }
      // A step the server makes from its entries has a name; an entity's
      // CREATE may leave it for later.
      bool named = false;
      for (const auto& [column, value] : values) named = named || (column == u"ST_STEP_NAME" && !value.empty());
      if (own.empty() && !named) throw BadRequest("a step has a name");
      made.push_back(std::move(values));
    }
    // Every record checked before any row is made: all or nothing.
    const bool several = records.size() > 1 || records[0].Exists(u"TYPE");
    CFrec answer;
    for (const Values& values : made) {
      const long long id = store_.NextId(kSteps);
      store_.Insert(kSteps, id, values);
      answer.Add(u"ID", Decimal(id));
      if (!method.empty()) {
        CFrec fields;
        for (const auto& [column, value] : values) fields.Add(column, value);
        answer.Add(u"FIELDS", fields.WriteText());
      }
      if (several) answer.EndRecord();
    }
    return Answer().Text((several ? answer.GetText() : answer.WriteText()).Str());
  });
}

Reply EntityRequests::RunStepDelete(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string run = Decimal(IdOf(asked.Get(u"RUNKEY")));
    std::u16string removed;
    for (const std::u16string& id : Split(asked.Get(u"IDS").Str())) {
      const long long row = IdOf(CBstr(id));
      // Only the steps of the run named.
      if (!store_.HasRow(kSteps, row)) continue;
      bool ofRun = false;
      for (const ListRow& step : AllRows(store_, kSteps, u"ST_RUN_ID")) {
        if (step.id == row) ofRun = ValueOf(step, u"ST_RUN_ID") == run;
      }
      if (!ofRun) continue;
      store_.Delete(kSteps, row);
      removed += (removed.empty() ? u"" : u",") + Decimal(row);
    }
    CFrec answer;
    answer.Add(u"IDS", removed);
    return Answer().Text(answer.WriteText().Str());
  });
}

}  // namespace qv::gateway
