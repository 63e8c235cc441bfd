// The server's side of test sets, from the project store's CYCLE table:
// the list of a folder's test sets and the fetch of test sets
// (GetTestSetValue), their creation by name or by an entity's post
// (PostTestSet), their removal (DeleteTestSet), the reset of their test
// instances and runs (PurgeExecutions) and the check of test instances
// (CheckTestInstances).
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

// Answers requests about test sets from rows of CYCLE and touches the test instances in TESTCYCL
// and the runs in RUN when a test set is reset. The schema functions describe these tables and the
// folder table, and ServeTestSets ties each request name to its handler. A handler reads the
// request into a CFrec, works on store_ inside Serve with lock_, and answers with the text of
// another CFrec. Requests that cannot be served mostly leave the handler as a thrown BadRequest or
// NotFound, raised before the first write to the store.
constexpr char16_t kTestSets[] = u"CYCLE";
constexpr char16_t kInstances[] = u"TESTCYCL";
constexpr char16_t kRuns[] = u"RUN";

// A signed number of a request (folders may be -2).
long long SignedOf(const CBstr& text) {
  // The minus sign is cut off before IdOf and put back by negation: "-2" becomes IdOf("2") = 2 and
  // then -2. Text without a leading minus, empty text included, goes to IdOf as it is.
  const std::u16string& digits = text.Str();
  if (!digits.empty() && digits[0] == u'-') return -IdOf(CBstr(digits.substr(1)));
  return IdOf(text);
}

}  // namespace

// The folder is the owner column, which is why TestSetList can turn FOLDER into OWNER_ID. The last
// item, where the instance and run tables name their version stamp, is empty here; TestSetPost
// hands CY_CYCLE_VER_STAMP to Post itself.
TableSchema TestSetSchema() {
  return {kTestSets,
          u"CY_CYCLE_ID",
          {{u"CY_CYCLE", ColumnType::kText},
           {u"CY_FOLDER_ID", ColumnType::kNumber},
           {u"CY_STATUS", ColumnType::kText},
           {u"CY_DESCRIPTION", ColumnType::kText},
           {u"CY_PINNED_BASELINE", ColumnType::kNumber},
           {u"CY_SUBTYPE_ID", ColumnType::kText},
           {u"CY_HAS_LINKAGE", ColumnType::kText},
           {u"CY_CYCLE_VER_STAMP", ColumnType::kNumber},
           {u"CY_EXEC_EVENT_HANDLE", ColumnType::kText},
           {u"CY_MAIL_SETTINGS", ColumnType::kText},
           {u"CY_REPORT_SETTINGS", ColumnType::kText}},
          u"CY_FOLDER_ID",
          u""};
}

// Folders form a tree through CF_FATHER_ID. TestSetPost looks for CF_ITEM_NAME to learn whether
// the project has this table, so renaming that column would switch off its folder check.
TableSchema TestSetFolderSchema() {
  return {u"CYCL_FOLD",
          u"CF_ITEM_ID",
          {{u"CF_ITEM_NAME", ColumnType::kText}, {u"CF_FATHER_ID", ColumnType::kNumber}},
          u"CF_FATHER_ID",
          u""};
}

// Instances belong to a test set through TC_CYCLE_ID. TestSetPurge selects by that column and
// rewrites TC_STATUS.
TableSchema TestInstanceSchema() {
  return {kInstances,
          u"TC_TESTCYCL_ID",
          {{u"TC_CYCLE_ID", ColumnType::kNumber},
           {u"TC_STATUS", ColumnType::kText},
           {u"TC_EXEC_EVENT_HANDLE", ColumnType::kText},
           {u"TC_PLAN_SCHEDULING_DATE", ColumnType::kText},
           {u"TC_PLAN_SCHEDULING_TIME", ColumnType::kText},
           {u"TC_TEST_ID", ColumnType::kNumber},
           {u"TC_TEST_INSTANCE", ColumnType::kNumber},
           {u"TC_TEST_CONFIG_ID", ColumnType::kNumber},
           {u"TC_HOST_NAME", ColumnType::kText},
           {u"TC_EPARAMS", ColumnType::kText},
           {u"TC_TESTER_NAME", ColumnType::kText},
           {u"TC_IS_DYNAMIC", ColumnType::kText},
           {u"TC_SUBTYPE_ID", ColumnType::kText},
           {u"TC_HAS_LINKAGE", ColumnType::kText},
           {u"TC_TESTCYCLE_VER_STAMP", ColumnType::kNumber}},
          u"TC_CYCLE_ID",
          u"TC_TESTCYCLE_VER_STAMP"};
}

// A run names its test set as well as its instance, so TestSetPurge can find the runs of a test
// set without going through TESTCYCL.
TableSchema RunSchema() {
  return {kRuns,
          u"RN_RUN_ID",
          {{u"RN_CYCLE_ID", ColumnType::kNumber},
           {u"RN_TESTCYCL_ID", ColumnType::kNumber},
           {u"RN_TEST_ID", ColumnType::kNumber},
           {u"RN_TEST_INSTANCE", ColumnType::kNumber},
           {u"RN_RUN_NAME", ColumnType::kText},
           {u"RN_STATUS", ColumnType::kText},
           {u"RN_EXECUTION_DATE", ColumnType::kText},
           {u"RN_EXECUTION_TIME", ColumnType::kText},
           {u"RN_TESTER_NAME", ColumnType::kText},
           {u"RN_PATH", ColumnType::kText},
           {u"RN_DRAFT", ColumnType::kText},
           {u"RN_HAS_LINKAGE", ColumnType::kText},
           {u"RN_ITERS_PARAMS_VALUES", ColumnType::kText},
           {u"RN_OS_NAME", ColumnType::kText},
           {u"RN_OS_SP", ColumnType::kText},
           {u"RN_OS_BUILD", ColumnType::kText},
           {u"RN_SUBTYPE_ID", ColumnType::kText},
           {u"RN_RUN_VER_STAMP", ColumnType::kNumber}},
          u"RN_CYCLE_ID",
          u"RN_RUN_VER_STAMP"};
}

// The handlers capture this, so the EntityRequests object must live as long as the gateway may
// call them.
void EntityRequests::ServeTestSets(Gateway& gateway) {
  gateway.Handle(u"GetTestSetValue", [this](const GatewayRequest& r) { return TestSetList(r); });
  gateway.Handle(u"PostTestSet", [this](const GatewayRequest& r) { return TestSetPost(r); });
  gateway.Handle(u"DeleteTestSet", [this](const GatewayRequest& r) { return TestSetDelete(r); });
  gateway.Handle(u"PurgeExecutions", [this](const GatewayRequest& r) { return TestSetPurge(r); });
  gateway.Handle(u"CheckTestInstances", [this](const GatewayRequest& r) { return TestInstancesCheck(r); });
}

Reply EntityRequests::TestSetList(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    CFrec asked = RequestRecord(request);
    // NEW marks a fetch of given entities and is tested first, so a FOLDER sent with it plays no
    // part here.
    if (asked.Exists(u"NEW")) return FetchEntities(kTestSets, asked);
    // A folder's test sets are the rows of that folder.
    if (asked.Exists(u"FOLDER")) asked.Add(u"OWNER_ID", asked.Get(u"FOLDER"));
    // FOLDER "-2" gives -2 and takes the scan below, while "7" goes on to List with OWNER_ID 7.
    if (asked.Exists(u"FOLDER") && SignedOf(asked.Get(u"FOLDER")) < 0) {
      // The "Unattached" folder's test sets, unfiltered: an owner id of the
      // list request is never negative.
      std::vector<long long> ids;
      const long long folder = SignedOf(asked.Get(u"FOLDER"));
      // Both sides are compared as numbers through SignedOf, so the stored "-2" equals the asked
      // -2. A negative folder that no row names leaves ids empty.
      for (const ListRow& row : AllRows(store_, kTestSets, u"CY_FOLDER_ID")) {
        if (SignedOf(CBstr(ValueOf(row, u"CY_FOLDER_ID"))) == folder) ids.push_back(row.id);
      }
      return Answer().Text(RowsAnswer(store_, kTestSets, ids, asked.Get(u"FIELDS").Str()));
    }
    // The folder has already been carried over to OWNER_ID, the name under which the list request
    // knows it.
    asked.Remove(u"FOLDER");
    return List(kTestSets, asked);
  });
}

// METHOD picks one of three ways: POST changes an existing row through the common Post, CREATE
// makes a test set from NEW_VALUES, and anything else makes one named by ID.
Reply EntityRequests::TestSetPost(const GatewayRequest& request) {
  {
    // An entity's post of a test set that is on the server already is an
    // ordinary post of the table.
    bool update = false;
    // This read happens outside Serve, so an exception from a malformed request has to be turned
    // into an error answer right here.
    try {
      update = RequestRecord(request).Get(u"METHOD") == u"POST";
    } catch (const std::exception&) {
      return Answer::Error(kBadRequestError, u"The request cannot be served.");
    }
    // Returning before the Serve below means that Post is not called while this method holds
    // lock_.
    if (update) return Post(PostFunction{u"PostTestSet", kTestSets, u"CY_CYCLE_VER_STAMP", {}}, request);
  }
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    // Without FOLDER the test set goes to -2, the folder that TestSetList answers by its own scan.
    const long long folder = asked.Exists(u"FOLDER") ? SignedOf(asked.Get(u"FOLDER")) : -2;
    Values values;
    if (asked.Get(u"METHOD") == u"CREATE") {
      values = ValuesOf(store_, kTestSets, asked.Get(u"NEW_VALUES"));
    } else {
      // A new test set by name: ID is its name.
      if (asked.Get(u"ID").IsEmpty()) throw BadRequest("no name");
      Assign(values, u"CY_CYCLE", asked.Get(u"ID").Str());
    }
    // Both ways of creating meet here: the folder comes from FOLDER or the -2 default, and the
    // version stamp starts at 0.
    Assign(values, u"CY_FOLDER_ID", Decimal(folder));
    Assign(values, u"CY_CYCLE_VER_STAMP", u"0");
    // A folder the project does not hold takes no test set.
    if (folder != -2 && store_.HasColumn(u"CYCL_FOLD", u"CF_ITEM_NAME") && !store_.HasRow(u"CYCL_FOLD", folder)) {
      throw NotFound("no such folder");
    }
    // The checks come before this point, so a refused creation neither asks for an id nor inserts
    // a row.
    const long long id = store_.NextId(kTestSets);
    store_.Insert(kTestSets, id, values);
    CFrec answer;
    answer.Add(u"ID", Decimal(id));
    CFrec fields;
    // FIELDS repeats the values given to Insert, so the client also learns the folder and stamp
    // that were filled in here. It is a record written as text inside the answer's record.
    for (const auto& [column, value] : values) fields.Add(column, value);
    answer.Add(u"FIELDS", fields.WriteText());
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::TestSetDelete(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    // Deleting takes two passes: the first checks each id, the second deletes. With IDS "3,0" the
    // 3 passes, the 0 is refused, and test set 3 is still there.
    const std::vector<std::u16string> ids = Split(asked.Get(u"IDS").Str());
    if (ids.empty()) throw BadRequest("no ids");
    for (const std::u16string& id : ids) {
      // The default test set stays, whatever a client sends.
      if (IdOf(CBstr(id)) == 0) return Answer::Error(kBadRequestError, u"The default test set stays.");
      if (!store_.HasRow(kTestSets, IdOf(CBstr(id)))) throw NotFound("no such test set");
    }
    for (const std::u16string& id : ids) store_.Delete(kTestSets, IdOf(CBstr(id)));
    CFrec answer;
    // By now each id was found in the table, so the list can go back just as it was sent.
    answer.Add(u"IDS", asked.Get(u"IDS"));
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::TestSetPurge(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long testSet = IdOf(asked.Get(u"TESTSET"));
    if (!store_.HasRow(kTestSets, testSet)) throw NotFound("no such test set");
    // IDS must be present and empty, which stands for all instances of the test set. A request
    // without IDS is refused, and so is one with "4,5".
    if (!asked.Exists(u"IDS") || !asked.Get(u"IDS").IsEmpty()) throw BadRequest("only every instance is reset");
    // Without RUN_INFO "Y" the runs stay and RUNS goes back empty, but the instances are reset all
    // the same.
    const bool deleteRuns = asked.Get(u"RUN_INFO") == u"Y";
    CFrec runs;
    // A project may be set up without a RUN table; asking for the column first keeps the scan from
    // reaching for a table that is not there. The instances below are guarded the same way.
    if (deleteRuns && store_.HasColumn(kRuns, u"RN_CYCLE_ID")) {
      for (const ListRow& row : AllRows(store_, kRuns, u"RN_CYCLE_ID")) {
        if (ValueOf(row, u"RN_CYCLE_ID") != Decimal(testSet)) continue;
        store_.Delete(kRuns, row.id);
        runs.Add(u"ID", Decimal(row.id));
        // Closing the record after each ID gives one record per deleted run; otherwise the ids
        // would all land in the same record.
        runs.EndRecord();
      }
    }
    CFrec instances;
    if (store_.HasColumn(kInstances, u"TC_CYCLE_ID")) {
      for (const ListRow& row : AllRows(store_, kInstances, u"TC_CYCLE_ID")) {
        if (ValueOf(row, u"TC_CYCLE_ID") != Decimal(testSet)) continue;
        // The instance row itself is kept and only its status goes back, whatever it was before.
        store_.Update(kInstances, row.id, u"TC_STATUS", u"No Run");
        instances.Add(u"ID", Decimal(row.id));
        instances.EndRecord();
      }
    }
    CFrec answer;
    // Lists whose records were closed with EndRecord are read with GetText, while the single open
    // record of the answer goes out through WriteText.
    answer.Add(u"RUNS", runs.GetText());
    answer.Add(u"TSTESTS", instances.GetText());
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::TestInstancesCheck(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long testSet = IdOf(asked.Get(u"TESTSET"));
    // Only the test set has to exist. The instance ids are not looked up, so IDS "4,9" comes back
    // as MISSING "4,9" whatever TESTCYCL holds.
    if (!store_.HasRow(kTestSets, testSet)) throw NotFound("no such test set");
    // The server's findings, which the client passes on unread: here the
    // test set and the ids asked about.
    CFrec answer;
    answer.Add(u"TESTSET", Decimal(testSet));
    answer.Add(u"MISSING", asked.Get(u"IDS"));
    return Answer().Text(answer.WriteText().Str());
  });
}

}  // namespace qv::gateway
