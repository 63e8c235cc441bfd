// The server's side of runs, from the project store's RUN rows and their
// STEP rows: reads and lists (GetRunValue), creation and change (PostRun),
// removal (DeleteRun), the steps made from the test's design steps
// (CopyDesignSteps) and written back (CopyStepsToTest), and the run steps'
// parameter values (SetStepParams).
#include <map>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

constexpr char16_t kRuns[] = u"RUN";
constexpr char16_t kSteps[] = u"STEP";
constexpr char16_t kInstances[] = u"TESTCYCL";
constexpr char16_t kDesignSteps[] = u"DESSTEPS";
// RowsWith can match only on a column it lists, so RN_TESTCYCL_ID must stay here for RunDelete to
// find an instance's runs, and RN_STATUS for it to read their status.
constexpr char16_t kRunColumns[] = u"RN_CYCLE_ID,RN_TESTCYCL_ID,RN_TEST_ID,RN_STATUS,RN_TESTER_NAME";
// ST_RUN_ID must stay in this list, since RowsWith compares it to pick a run's steps. The others
// are what the step handlers read through ValueOf, which gives an empty text for a column left
// out.
constexpr char16_t kStepColumns[] = u"ST_RUN_ID,ST_STEP_NAME,ST_DESCRIPTION,ST_EXPECTED,ST_DESSTEP_ID";
// The sum is made unsigned, narrowed to int and then widened, so the code comes out negative:
// 0x80040000 + 6100 is 0x800417D4, which becomes -2147215404. Widened straight from unsigned it
// would be 2147751892, another number.
constexpr long long kNoRightsError = static_cast<long long>(static_cast<int>(0x80040000u + 6100));

// One cell of one row as text. An id of 0 or less, an unknown column and a missing row all give an
// empty text, so callers cannot tell these from an empty value and check HasRow themselves where
// it matters.
std::u16string ColumnOf(ProjectStore& store, const std::u16string& table, long long id, const std::u16string& column) {
  if (id <= 0 || !store.HasColumn(table, column) || !store.HasRow(table, id)) return {};
  ListRequest list;
  list.table = table;
  list.ids = Decimal(id);
  list.fields = column;
  const ListAnswer rows = store.List(list);
  return rows.rows.empty() ? std::u16string() : ValueOf(rows.rows.front(), column);
}

// The rows of a table whose column holds the value.
std::vector<ListRow> RowsWith(ProjectStore& store, const std::u16string& table, const std::u16string& columns,
                              const std::u16string& column, const std::u16string& value) {
  // The whole table is read and filtered here, comparing as text, so ids must be passed in their
  // Decimal form. The column compared has to be among the columns listed, or ValueOf gives an
  // empty text for each row and nothing matches. The result is a separate vector, so a caller may
  // delete or update rows while it walks it.
  std::vector<ListRow> rows;
  for (const ListRow& row : AllRows(store, table, columns)) {
    if (ValueOf(row, column) == value) rows.push_back(row);
  }
  return rows;
}

// The text with each "<<<name>>>" of the values replaced by its value.
std::u16string Resolved(std::u16string text, const std::map<std::u16string, std::u16string>& values) {
  // Names are taken in the map's order, each in a pass over the whole text. A value may thus bring
  // in the mark of a later name: with a = "<<<b>>>" and b = "1", "<<<a>>>" ends as "1". A mark
  // without a value stays as it is.
  for (const auto& [name, value] : values) {
    const std::u16string mark = u"<<<" + name + u">>>";
    // The search goes on behind the inserted value. Started again at the same place, a value that
    // holds its own mark would be replaced without end.
    for (std::size_t at = text.find(mark); at != std::u16string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

}  // namespace

// The handlers below ask HasColumn for ST_RUN_ID before they touch steps, so a store set up
// without this table still serves runs.
TableSchema RunStepSchema() {
  return {kSteps,
          u"ST_ID",
          {{u"ST_RUN_ID", ColumnType::kNumber},
           {u"ST_STEP_NAME", ColumnType::kText},
           {u"ST_DESCRIPTION", ColumnType::kText},
           {u"ST_EXPECTED", ColumnType::kText},
           {u"ST_STATUS", ColumnType::kText},
           {u"ST_DESSTEP_ID", ColumnType::kNumber},
           {u"ST_EXECUTION_DATE", ColumnType::kText},
           {u"ST_EXECUTION_TIME", ColumnType::kText},
           {u"ST_PATH", ColumnType::kText},
           {u"ST_LINE_NO", ColumnType::kNumber},
           {u"ST_REL_OBJ_ID", ColumnType::kText},
           {u"ST_TEST_ID", ColumnType::kNumber},
           {u"ST_DESIGN_ID", ColumnType::kNumber},
           {u"ST_HAS_LINKAGE", ColumnType::kText}},
          u"ST_RUN_ID",
          u""};
}

// The handlers keep a pointer to this object, so it must outlive their use by the gateway.
void EntityRequests::ServeRuns(Gateway& gateway) {
  gateway.Handle(u"GetRunValue", [this](const GatewayRequest& r) { return RunFetch(r); });
  gateway.Handle(u"PostRun", [this](const GatewayRequest& r) { return RunPost(r); });
  gateway.Handle(u"DeleteRun", [this](const GatewayRequest& r) { return RunDelete(r); });
  gateway.Handle(u"CopyDesignSteps", [this](const GatewayRequest& r) { return RunCopyDesignSteps(r); });
  gateway.Handle(u"CopyStepsToTest", [this](const GatewayRequest& r) { return RunCopyStepsToTest(r); });
  gateway.Handle(u"SetStepParams", [this](const GatewayRequest& r) { return RunSetStepParams(r); });
}

// Two ways lead out of here: a request with NEW goes to FetchEntities as it came, while the others
// become a list, narrowed by test set or by instance.
Reply EntityRequests::RunFetch(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    CFrec asked = RequestRecord(request);
    if (asked.Exists(u"NEW")) return FetchEntities(kRuns, asked);
    const long long instance = OwnerIdOf(asked.Get(u"TEST_INSTANCE"));
    const long long testSet = OwnerIdOf(asked.Get(u"TESTSET"));
    // A negative id stands for a filter not given. The instance takes precedence: when both are
    // named, OWNER_ID is not set from the test set and the rows are narrowed below instead.
    if (instance < 0 && testSet >= 0) asked.Set(u"OWNER_ID", CBstr(Decimal(testSet)));
    asked.Remove(u"TABLE_NAME");
    // The related names (the test's, the test set's) are not the run's own
    // columns: a run carries only its own.
    std::u16string own;
    // Columns the table lacks are dropped without an error. If FIELDS asks for RN_STATUS and a
    // name that is no run column, only RN_STATUS is listed.
    for (const std::u16string& field : Split(asked.Get(u"FIELDS").Str())) {
      if (store_.HasColumn(kRuns, field)) own += (own.empty() ? u"" : u",") + field;
    }
    asked.Set(u"FIELDS", CBstr(own));
    const std::u16string listed = ListText(kRuns, asked, u"");
    if (instance < 0) return Answer().Text(listed);
    // One instance's runs: the rows of the list that belong to it.
    CFrec reader{CBstr(listed)};
    // The instance is looked up in the store and not in the listed record, because RN_TESTCYCL_ID
    // is in the record only if FIELDS asked for it. Records that match are copied entry by entry,
    // unchanged.
    CFrec kept;
    while (reader.ReadRecord() == 1) {
      if (ColumnOf(store_, kRuns, IdOf(reader.Get(u"ID")), u"RN_TESTCYCL_ID") != Decimal(instance)) continue;
      for (int i = 0; i < reader.GetCount(); ++i) kept.Add(reader.GetNameAt(i), reader.GetValueAt(i));
      kept.EndRecord();
    }
    return Answer().Text(kept.GetText().Str());
  });
}

// METHOD decides: "POST" changes the run named by ID, while "CREATE" or no METHOD makes a new one.
// NEW_VALUES is read the same way for both.
Reply EntityRequests::RunPost(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string method = asked.Get(u"METHOD").Str();
    Values values = ValuesOf(store_, kRuns, asked.Get(u"NEW_VALUES"));
    if (method == u"POST") {
      const long long id = IdOf(asked.Get(u"ID"));
      if (!store_.HasRow(kRuns, id)) throw NotFound("no such run");
      for (const auto& [column, value] : values) store_.Update(kRuns, id, column, value);
      // LOCATION is written after NEW_VALUES, so it wins over an RN_PATH given there.
      if (asked.Exists(u"LOCATION")) store_.Update(kRuns, id, u"RN_PATH", asked.Get(u"LOCATION").Str());
      // The stamp is read after the new values are stored, so one sent among them is the number
      // that gets raised. A stored 4 becomes 5; a stamp that does not read as positive starts at
      // 1.
      const long long stamp = IdOf(CBstr(ColumnOf(store_, kRuns, id, u"RN_RUN_VER_STAMP")));
      store_.Update(kRuns, id, u"RN_RUN_VER_STAMP", Decimal(stamp > 0 ? stamp + 1 : 1));
      return Answer().Text(u"");
    }
    if (!method.empty() && method != u"CREATE") throw BadRequest("no such method");
    // A new run belongs to an instance of that test in that test set.
    const long long instance = IdOf(asked.Get(u"TEST_INSTANCE"));
    const long long test = IdOf(asked.Get(u"TESTKEY"));
    const long long testSet = OwnerIdOf(asked.Get(u"TESTSET"));
    // The instance's own row must agree with both the test and the test set asked. An instance of
    // test 5 in set 3 is refused for test 5 in set 4, so a run's three links cannot contradict
    // each other.
    if (!store_.HasRow(kInstances, instance) ||
        ColumnOf(store_, kInstances, instance, u"TC_TEST_ID") != Decimal(test) ||
        ColumnOf(store_, kInstances, instance, u"TC_CYCLE_ID") != Decimal(testSet)) {
      throw NotFound("no such instance");
    }
    Assign(values, u"RN_TEST_ID", Decimal(test));
    Assign(values, u"RN_CYCLE_ID", Decimal(testSet));
    Assign(values, u"RN_TESTCYCL_ID", Decimal(instance));
    // Taken from the instance's row, not from the request.
    Assign(values, u"RN_TEST_INSTANCE", ColumnOf(store_, kInstances, instance, u"TC_TEST_INSTANCE"));
    Assign(values, u"RN_RUN_NAME", asked.Get(u"NAME").Str());
    Assign(values, u"RN_TESTER_NAME", asked.Get(u"TESTER").Str());
    Assign(values, u"RN_PATH", asked.Get(u"LOCATION").Str());
    // Only a request without METHOD gets this status; with "CREATE" the status is left to
    // NEW_VALUES.
    if (method.empty()) Assign(values, u"RN_STATUS", u"Not Completed");
    Assign(values, u"RN_DRAFT", u"N");

    // The first change through "POST" then raises it to 2.
    Assign(values, u"RN_RUN_VER_STAMP", u"1");
    const long long id = store_.NextId(kRuns);
    store_.Insert(kRuns, id, values);
    CFrec answer;
    answer.Add(u"ID", Decimal(id));
    // A request without METHOD is answered with the ID alone; "CREATE" also gets the values
    // stored, including those filled in above.
    if (!method.empty()) {
      CFrec fields;
      for (const auto& [column, value] : values) fields.Add(column, value);
      answer.Add(u"FIELDS", fields.WriteText());
    }
    return Answer().Text(answer.WriteText().Str());
  });
}

// Works in three passes: check each run and note its instance, delete the runs with their steps,
// then renew the instances' status. Since the checks come first, a refusal for one run leaves the
// whole list in place.
Reply EntityRequests::RunDelete(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::vector<std::u16string> ids = Split(asked.Get(u"IDS").Str());
    if (ids.empty()) throw BadRequest("no ids");
    std::map<long long, bool> instances;
    for (const std::u16string& idText : ids) {
      const long long id = IdOf(CBstr(idText));
      if (!store_.HasRow(kRuns, id)) throw NotFound("no such run");
      const std::u16string status = ColumnOf(store_, kRuns, id, u"RN_STATUS");
      const std::u16string tester = ColumnOf(store_, kRuns, id, u"RN_TESTER_NAME");
      // Both conditions must hold: the run's tester is the current user, and its status is empty,
      // "Not Completed" or "No Run". A "Passed" run is refused even to its own tester.
      if (tester != user_.user || !(status.empty() || status == u"Not Completed" || status == u"No Run")) {
        return Answer::Error(kNoRightsError, u"You do not have the required permissions to execute this action.");
      }
      // Noted now because the link is gone once the run is deleted. The map keeps an instance
      // once, however many of its runs are removed: runs of instances 9, 4 and 9 leave 4 and 9.
      instances[IdOf(CBstr(ColumnOf(store_, kRuns, id, u"RN_TESTCYCL_ID")))] = true;
    }
    for (const std::u16string& idText : ids) {
      const long long id = IdOf(CBstr(idText));
      // The steps go before their run, so none stays behind pointing to a run that no longer
      // exists.
      if (store_.HasColumn(kSteps, u"ST_RUN_ID")) {
        for (const ListRow& step : RowsWith(store_, kSteps, kStepColumns, u"ST_RUN_ID", Decimal(id))) {
          store_.Delete(kSteps, step.id);
        }
      }
      store_.Delete(kRuns, id);
    }
    // Each instance shows the status of its last run left, "No Run" without.
    CFrec data;
    for (const auto& [instance, unused] : instances) {
      // An instance that has no row, or a store without TC_STATUS, has nothing to renew and gets
      // no record in DATA.
      if (!store_.HasRow(kInstances, instance) || !store_.HasColumn(kInstances, u"TC_STATUS")) continue;
      std::u16string status = u"No Run";
      // Each run overwrites the status of the one before, and AllRows lists in key order, so the
      // highest id decides: with run 3 "Passed" and run 8 "Failed" left, the instance shows
      // "Failed".
      for (const ListRow& run : RowsWith(store_, kRuns, kRunColumns, u"RN_TESTCYCL_ID", Decimal(instance))) {
        status = ValueOf(run, u"RN_STATUS");
      }
      store_.Update(kInstances, instance, u"TC_STATUS", status);
      CFrec fields;
      fields.Add(u"TC_STATUS", status);
      data.Add(u"ID", Decimal(instance));
      data.Add(u"TS_FIELDS", fields.WriteText());
      data.EndRecord();
    }
    CFrec answer;
    answer.Add(u"IDS", asked.Get(u"IDS"));
    // DATA is left out when no instance was renewed.
    if (!data.GetText().IsEmpty()) answer.Add(u"DATA", data.GetText());
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::RunCopyDesignSteps(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    // The run and the test are named in the record nested in DATA, whereas DATE and TIME, used
    // below, stand in the outer request.
    CFrec data(asked.Get(u"DATA"));
    if (data.ReadRecord() != 1) throw BadRequest("no data");
    const long long run = IdOf(data.Get(u"RUNKEY"));
    const long long test = IdOf(data.Get(u"TESTKEY"));
    if (!store_.HasRow(kRuns, run)) throw NotFound("no such run");
    if (ColumnOf(store_, kRuns, run, u"RN_TEST_ID") != Decimal(test)) throw BadRequest("another test's run");
    // Without either table there is nothing to copy, which is answered as a success.
    if (!store_.HasColumn(kSteps, u"ST_RUN_ID") || !store_.HasColumn(kDesignSteps, u"DS_TEST_ID")) {
      return Answer().Text(u"");
    }
    for (const ListRow& design : RowsWith(store_, kDesignSteps, u"DS_TEST_ID,DS_STEP_NAME,DS_DESCRIPTION,DS_EXPECTED",
                                          u"DS_TEST_ID", Decimal(test))) {
      // The design step's id is kept in ST_DESSTEP_ID, which RunCopyStepsToTest follows to find
      // the row to write back to. Texts are copied, so later changes to the design step do not
      // reach the run's step.
      store_.Insert(kSteps, store_.NextId(kSteps),
                    {{u"ST_RUN_ID", Decimal(run)},
                     {u"ST_STEP_NAME", ValueOf(design, u"DS_STEP_NAME")},
                     {u"ST_DESCRIPTION", ValueOf(design, u"DS_DESCRIPTION")},
                     {u"ST_EXPECTED", ValueOf(design, u"DS_EXPECTED")},
                     {u"ST_STATUS", u"No Run"},
                     {u"ST_DESSTEP_ID", Decimal(design.id)},
                     {u"ST_DESIGN_ID", Decimal(design.id)},
                     {u"ST_TEST_ID", Decimal(test)},
                     {u"ST_EXECUTION_DATE", asked.Get(u"DATE").Str()},
                     {u"ST_EXECUTION_TIME", asked.Get(u"TIME").Str()}});
    }
    return Answer().Text(u"");
  });
}

// The way back from RunCopyDesignSteps: only the name, description and expected result travel, not
// the status or the execution date and time.
Reply EntityRequests::RunCopyStepsToTest(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long run = IdOf(asked.Get(u"RUNKEY"));
    const long long test = IdOf(asked.Get(u"TESTKEY"));
    if (!store_.HasRow(kRuns, run)) throw NotFound("no such run");
    if (ColumnOf(store_, kRuns, run, u"RN_TEST_ID") != Decimal(test)) throw BadRequest("another test's run");
    if (!store_.HasColumn(kSteps, u"ST_RUN_ID") || !store_.HasColumn(kDesignSteps, u"DS_TEST_ID")) {
      return Answer().Text(u"");
    }
    for (const ListRow& step : RowsWith(store_, kSteps, kStepColumns, u"ST_RUN_ID", Decimal(run))) {
      const Values written = {{u"DS_STEP_NAME", ValueOf(step, u"ST_STEP_NAME")},
                              {u"DS_DESCRIPTION", ValueOf(step, u"ST_DESCRIPTION")},
                              {u"DS_EXPECTED", ValueOf(step, u"ST_EXPECTED")}};
      const long long design = IdOf(CBstr(ValueOf(step, u"ST_DESSTEP_ID")));
      // A step whose design step still exists changes that row in place. One without a design
      // step, or whose design step was deleted, adds a new row to the test: with ST_DESSTEP_ID 40,
      // row 40 is updated if present, otherwise a row with the next id is inserted.
      if (design > 0 && store_.HasRow(kDesignSteps, design)) {
        for (const auto& [column, value] : written) store_.Update(kDesignSteps, design, column, value);
      } else {
        Values added = written;
        Assign(added, u"DS_TEST_ID", Decimal(test));
        store_.Insert(kDesignSteps, store_.NextId(kDesignSteps), added);
      }
    }
    return Answer().Text(u"");
  });
}

// Gathers the parameter values from DATA by name, then puts them into the description of each step
// of the run.
Reply EntityRequests::RunSetStepParams(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    if (asked.GetLong(u"TYPE") != 9) throw BadRequest("not a run's steps");
    const long long run = IdOf(asked.Get(u"KEY1"));
    if (!store_.HasRow(kRuns, run)) throw NotFound("no such run");
    std::map<std::u16string, std::u16string> values;
    CFrec data(asked.Get(u"DATA"));
    while (data.ReadRecord() == 1) {
      std::u16string name = data.Get(u"SP_PARAM_NAME").Str();
      std::u16string value = data.Get(u"SP_PARAM_ACTUAL_VALUE").Str();
      // A record with NEW_VALUES changes a stored parameter: the value comes from the nested
      // record and the name from the STEP_PARAMS row of its ID. If that row is not found the name
      // is empty and the record is skipped below. When a name occurs twice, the later record's
      // value stands.
      if (data.Exists(u"NEW_VALUES")) {
        CFrec changed(data.Get(u"NEW_VALUES"));
        changed.ReadRecord();
        value = changed.Get(u"SP_PARAM_ACTUAL_VALUE").Str();
        name = ColumnOf(store_, u"STEP_PARAMS", IdOf(data.Get(u"ID")), u"SP_PARAM_NAME");
      }
      if (!name.empty()) values[name] = value;
    }
    CFrec steps;
    const std::vector<ListRow> runSteps = store_.HasColumn(kSteps, u"ST_RUN_ID")
                                              ? RowsWith(store_, kSteps, kStepColumns, u"ST_RUN_ID", Decimal(run))
                                              : std::vector<ListRow>{};
    for (const ListRow& step : runSteps) {
      const std::u16string text = Resolved(ValueOf(step, u"ST_DESCRIPTION"), values);
      // The resolved text replaces the stored one, so a mark that was filled in is gone and a
      // later call with another value no longer finds it. Marks without a value remain for a later
      // call.
      store_.Update(kSteps, step.id, u"ST_DESCRIPTION", text);
      CFrec fields;
      fields.Add(u"ST_DESCRIPTION", text);
      steps.Add(u"ID", Decimal(step.id));
      steps.Add(u"FIELDS", fields.WriteText());
      steps.EndRecord();
    }
    // The steps are updated either way; OutData "Y" only asks for the new texts in the answer.
    // They follow "9*", the same number the request gave as TYPE.
    if (asked.Get(u"OutData") != u"Y") return Answer().Text(u"");
    return Answer().Text(u"9*" + steps.GetText().Str());
  });
}

}  // namespace qv::gateway
