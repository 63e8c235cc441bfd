// The lookups against the real object model at the loopback gateway, with
// the version named through the forwarding connection. The test sets,
// their folder, instances and runs live in a project store of this test,
// which answers the test-set requests and runs the lookups' SQL, so that a
// fault in quoting shows as other rows, not only as another string.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "flatapi/caches/api_caches.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/clean_up.h"
#include "flatapi/lookups/entity_lookup.h"
#include "flatapi/lookups/field_lookup.h"
#include "flatapi/lookups/instance_lookup.h"
#include "flatapi/lookups/run_lookup.h"
#include "flatapi/lookups/test_paths.h"
#include "flatapi/lookups/test_set_lookup.h"
#include "flatapi/qvclient.h"
#include "flatapi/run_book/current_run.h"
#include "flatapi/state/process_state.h"
#include "flatapi/state/server_version.h"
#include "platform/automation/safearray.h"
#include "platform/text/utf.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/flatapi/support/forwarding_connection.h"
#include "tests/flatapi/support/held_forwarder.h"
#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/sample_project/sample_permissions.h"

namespace qv::flatapi {
namespace {

using gateway::ColumnType;
using gateway::SampleProject;
using gateway::TableSchema;

// A post the server refuses (an arbitrary product error).
constexpr long long kRefusedPost = static_cast<long long>(static_cast<int>(0x80040000u + 6100));

class LookupsAtTheGateway : public qv::testing::ConnectionSession {
 protected:
  LookupsAtTheGateway() {
    ProcessState::Instance().Reset();
    DiscardRunBookAndCaches();
  }
  ~LookupsAtTheGateway() override {
    DiscardRunBookAndCaches();
    ProcessState::Instance().Reset();
  }

  void SetUp() override {
    store_.AddTable(gateway::TestSetSchema());
    store_.AddTable(gateway::FolderTreeTestLabFolders());
    store_.AddTable(gateway::FolderTreeTestFolders());
    store_.AddTable(gateway::TestSchema());
    store_.AddTable(gateway::TestInstanceSchema());
    store_.AddTable(gateway::RunSchema());
    // The steps with the sample's user field, which a new step sends.
    TableSchema steps = gateway::RunStepSchema();
    steps.columns.push_back({u"ST_USER_01", ColumnType::kText});
    store_.AddTable(steps);
    store_.Insert(u"CYCLE", 0, {{u"CY_CYCLE", u"default"}, {u"CY_FOLDER_ID", u"-2"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
    LabFolder(0, u"Root", u"-1", u"AAA");
    LabFolder(12, u"Nightly", u"0", u"AAAAAA");
    store_.Insert(u"ALL_LISTS", 2,
                  {{u"AL_DESCRIPTION", u"Subject"}, {u"AL_FATHER_ID", u"0"}, {u"AL_ABSOLUTE_PATH", u"AAAAA"},
                   {u"AL_SYSTEM", u"A"}, {u"AL_VER_STAMP", u"1"}});
    // A load test, whose results lie in a virtual user's folder, and a
    // manual one.
    store_.Insert(u"TEST", 7, {{u"TS_NAME", u"Load test"}, {u"TS_SUBJECT", u"2"}, {u"TS_TYPE", u"KOLV-XP-TEST"},
                               {u"TS_TEST_VER_STAMP", u"1"}});
    store_.Insert(u"TEST", 8, {{u"TS_NAME", u"Manual"}, {u"TS_SUBJECT", u"2"}, {u"TS_TYPE", u"MANUAL"},
                               {u"TS_TEST_VER_STAMP", u"1"}});
    // Names that a filter or statement reads otherwise unless they are
    // quoted, beside the test sets such a reading would find; and a name
    // the marked default's wildcards would match.
    const std::pair<long long, const char16_t*> sets[] = {
        {21, u"Say \"hi\""}, {22, u"O'Brien"}, {23, u"Alpha OR Beta"}, {24, u"Alpha"},
        {25, u"Beta"},       {26, u"Say"},     {27, u"abcWdefghijklmnop"}};
    for (const auto& [id, name] : sets) {
      store_.Insert(u"CYCLE", id, {{u"CY_CYCLE", name}, {u"CY_FOLDER_ID", u"12"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
    }
    const long long instances_rows[][4] = {{31, 21, 7, 4}, {32, 21, 7, 1}, {33, 21, 7, 2}, {34, 21, 8, 1}, {35, 22, 7, 3}};
    for (const auto& row : instances_rows) {
      store_.Insert(u"TESTCYCL", row[0],
                    {{u"TC_CYCLE_ID", Number(row[1])}, {u"TC_TEST_ID", Number(row[2])}, {u"TC_TEST_INSTANCE", Number(row[3])}});
    }
    store_.Insert(u"RUN", 51,
                  {{u"RN_CYCLE_ID", u"21"}, {u"RN_TESTCYCL_ID", u"33"}, {u"RN_TEST_ID", u"7"}, {u"RN_TEST_INSTANCE", u"2"},
                   {u"RN_RUN_NAME", u"Run 1"}, {u"RN_STATUS", u"Passed"}, {u"RN_RUN_VER_STAMP", u"1"}});
    requests_.ServeTestSets(gateway_);
    requests_.ServeQueries(gateway_);
    requests_.ServeSimpleKeyTables(gateway_, {{u"ALL_LISTS", u"AL_FATHER_ID", u""}, {u"CYCL_FOLD", u"CF_FATHER_ID", u""}});
    requests_.ServeFolderTrees(gateway_);
    requests_.ServeTests(gateway_);
    requests_.ServeTestInstances(gateway_);
    requests_.ServeRuns(gateway_);
    requests_.ServeRunSteps(gateway_);
  }
  void LabFolder(long long id, const char16_t* name, const char16_t* father, const char16_t* path) {
    store_.Insert(u"CYCL_FOLD", id,
                  {{u"CF_ITEM_NAME", name}, {u"CF_FATHER_ID", father}, {u"CF_ITEM_PATH", path},
                   {u"CF_ASSIGN_RCYC", u"-1"}, {u"CF_VER_STAMP", u"1"}});
  }
  void TearDown() override {
    DiscardRunBookAndCaches();
    ProcessState::Instance().Reset();
    if (real_) CallMethod(real_.get(), u"ReleaseConnection");
  }

  static std::u16string Number(long long value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
  }

  // The sample project opened, held through a forwarder naming the version.
  void Hold(long major, long minor) {
    if (!real_) {
      // The lookups' statements need the command object, which the
      // project grants its administrators' group.
      project_.SetAccountGroupMask(u"8");
      // Beside the sample's fields, a test field no longer in use, whose
      // label no lookup may find.
      std::vector<customization::SectionRow> fields = gateway::SampleFieldRowsWithRights();
      fields.push_back(gateway::SampleFieldRow(u"TEST", u"TS_USER_01", u"Old Name", u"char", u"40",
                                               {{u"SF_IS_ACTIVE", u"N"}, {u"SF_USER_COLUMN_TYPE", u"char"}}));
      gateway::ServeSampleFields(project_.Customization(), fields, u"f1e9a5");
      CComPtr<IQvConnection13> opened = Opened();
      ASSERT_TRUE(opened);
      ASSERT_EQ(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&real_)), S_OK);
    }
    qv::testing::HoldForwarder(real_.get(), major, minor);
  }

  std::size_t Requests(std::u16string_view function) { return CallsOf(function).size(); }

  // The names of the steps the store holds for a run, in the order made.
  std::vector<std::u16string> StoredSteps(long long run) {
    std::vector<std::u16string> names;
    for (const auto& row :
         store_.RunStatement(u"SELECT ST_STEP_NAME FROM STEP WHERE ST_RUN_ID = " + Number(run) + u" ORDER BY ST_ID").rows) {
      names.push_back(row.at(0));
    }
    return names;
  }

  gateway::ProjectStore store_{{SampleProject::Account().user, u"2026-12-14"}};
  gateway::EntityRequests requests_{gateway_, store_, {}, gateway::RowLock{SampleProject::Account().user, u"pc"}};
  CComPtr<IDispatch> real_;
};

std::string DefaultName(int32_t& result) {
  char buffer[1023];
  std::memset(buffer, 'x', sizeof buffer);
  buffer[1022] = '\0';
  result = QvAPI_GetDefaultTestSetName(buffer);
  return buffer;
}

// Up to 920 the name is asked by SQL, later by the test-set factory's
// filter; a name the marked default's wildcards would match is not it.
TEST_F(LookupsAtTheGateway, DefaultTestSetNameByStatementOrFilter) {
  const struct {
    long major;
    long minor;
    const char16_t* function;
  } roads[] = {{9, 2, u"RunQuery"}, {10, 0, u"GetTestSetValue"}};
  for (const auto& road : roads) {
    store_.Delete(u"CYCLE", 30);
    Hold(road.major, road.minor);
    ProcessState::Instance().SetLastErrorText("kept");
    int32_t result = -1;
    const std::size_t before = Requests(road.function);
    EXPECT_EQ(DefaultName(result), "default") << road.major;
    EXPECT_EQ(result, 0);
    EXPECT_GT(Requests(road.function), before) << road.major;
    store_.Insert(u"CYCLE", 30, {{u"CY_CYCLE", u"???W?????????????"}, {u"CY_FOLDER_ID", u"-2"}});
    EXPECT_EQ(DefaultName(result), "???W?????????????") << road.major;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ProcessState::Instance().LastErrorText(), "kept");
  }
  EXPECT_EQ(CallsOf(u"RunQuery").back().TextInput(0),
            u"SELECT CY_CYCLE FROM CYCLE WHERE CY_CYCLE = '???W?????????????" u"'");
}

TEST_F(LookupsAtTheGateway, DefaultTestSetNameWithoutAConnection) {
  int32_t result = -1;
  ProcessState::Instance().SetServerVersion(920);
  EXPECT_EQ(DefaultName(result), "default");
  EXPECT_EQ(result, 1);
  ProcessState::Instance().SetServerVersion(1000);
  EXPECT_EQ(DefaultName(result), std::string(1022, 'x'));
  EXPECT_EQ(result, 1);
  ProcessState::Instance().SetLegacyMode(true);
  ProcessState::Instance().SetServerVersion(600);
  EXPECT_EQ(DefaultName(result), "default");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(QvAPI_GetDefaultTestSetName(nullptr), 0);
}

// Names holding a double quote, an apostrophe or " OR " find their own
// test set only, through the factory's filter (below 800); from 800 on a
// bare name is only the default test set. (The folder's filter, from 800
// on, needs the test-set folder tree behind the connection.)
TEST_F(LookupsAtTheGateway, TestSetNamesFindOnlyTheirOwnTestSet) {
  const struct {
    long major;
    long minor;
    const char* text;
    long id;
  } cases[] = {
      {7, 9, "Say \"hi\"", 21},           {7, 9, "O'Brien", 22},           {7, 9, "Alpha OR Beta", 23},
      {7, 9, "Nobody", -1},               {7, 9, "Say", 26},               {10, 0, "default", 0},
      {10, 0, "Alpha", -1},
  };
  for (const auto& c : cases) {
    Hold(c.major, c.minor);
    ApiCaches::Instance().DropAll();
    EXPECT_EQ(TestSetIdFromText(c.text), c.id) << c.major << " " << c.text;
  }
}

TEST_F(LookupsAtTheGateway, AFoundTestSetIsAskedOnceUntilCachesAreCleared) {
  Hold(7, 9);
  EXPECT_EQ(TestSetIdFromText("O'Brien"), 22);
  const std::size_t asked = Requests(u"GetTestSetValue");
  EXPECT_EQ(TestSetIdFromText("o'BRIEN"), 22);
  EXPECT_EQ(Requests(u"GetTestSetValue"), asked);
  ClearRunBookAndCaches();
  EXPECT_EQ(TestSetIdFromText("O'Brien"), 22);
  EXPECT_GT(Requests(u"GetTestSetValue"), asked);
}

// Up to 920 the instance and run questions are one statement each, run on
// the project store.
TEST_F(LookupsAtTheGateway, InstancesAndRunsByStatement) {
  Hold(9, 2);
  std::string numbers;
  InstanceNumbers(21, 7, ",", numbers);
  EXPECT_EQ(numbers, "1,2,4");
  EXPECT_EQ(CallsOf(u"RunQuery").back().TextInput(0),
            u"SELECT TC_TEST_INSTANCE FROM TESTCYCL WHERE TC_CYCLE_ID = 21 AND TC_TEST_ID = 7 ORDER BY TC_TEST_INSTANCE");
  InstanceNumbers(99, 7, ",", numbers);
  EXPECT_EQ(numbers, "");
  EXPECT_EQ(InstanceCount(21, 7), 3);
  EXPECT_EQ(InstanceCount(22, 7), 1);
  EXPECT_EQ(InstanceCount(99, 7), 0);
  EXPECT_EQ(FirstInstance(21, 7), 1);
  EXPECT_EQ(FirstInstance(22, 7), 3);
  EXPECT_EQ(FirstInstance(21, 9), -1);

  EXPECT_EQ(RunCycleId(7, 51), 21);
  EXPECT_EQ(RunCycleId(8, 51), -1);
  long test = 0;
  EXPECT_EQ(RunTestAndCycle(51, test), 21);
  EXPECT_EQ(test, 7);
  EXPECT_EQ(RunTestAndCycle(52, test), -1);
  EXPECT_EQ(test, -1);
  Variant key;
  EXPECT_EQ(RunKey(51, key, test), 21);
  EXPECT_EQ(test, 7);
  ASSERT_EQ(key.Raw().vt, VT_ARRAY | VT_VARIANT);
  std::vector<std::string> parts;
  for (LONG i = 0; i < 2; ++i) {
    VARIANT element;
    VariantInit(&element);
    SafeArrayGetElement(key.Raw().parray, &i, &element);
    parts.push_back(Variant::Adopt(element).AsText());
  }
  EXPECT_EQ(parts, (std::vector<std::string>{"7", "2"}));
  EXPECT_EQ(RunKey(52, key, test), -1);
  EXPECT_TRUE(key.IsEmpty());
  EXPECT_EQ(test, -1);
}

// From 800 on a test set is found in its folder of the test-lab tree: the
// folder's test sets filtered on the quoted name, "Root" and "Unattached"
// meaning the test sets of no folder.
TEST_F(LookupsAtTheGateway, TestSetsByTheirFolderPath) {
  Hold(10, 0);
  const struct {
    const char* text;
    long id;
  } cases[] = {
      {"Root\\Nightly\\O'Brien", 22},     {"Root\\Nightly\\Say \"hi\"", 21}, {"Root\\Nightly\\Alpha OR Beta", 23},
      {"Root\\Nightly\\Say", 26},         {"Root\\Nightly\\Nobody", -1},     {"Root\\Missing\\Alpha", -1},
      {"Root\\default", 0},               {"Unattached\\default", 0},         {"Root\\Alpha", -1},
  };
  for (const auto& c : cases) {
    ApiCaches::Instance().DropAll();
    EXPECT_EQ(TestSetIdFromText(c.text), c.id) << c.text;
  }
  // The folder's list named the folder.
  bool byFolder = false;
  for (const gateway::Call& call : CallsOf(u"GetTestSetValue")) {
    byFolder = byFolder || ItemOf(call.TextInput(0), u"FOLDER") == u"12";
  }
  EXPECT_TRUE(byFolder);

}

// An instance factory's filter takes a column only when the project's
// customization lets it be filtered: the sample's test and instance
// number can be, an instance's status cannot.
TEST_F(LookupsAtTheGateway, TheCustomizationDecidesWhichInstanceColumnsFilter) {
  Hold(10, 0);
  IDispatch* connection = ProcessState::Instance().HeldConnection().get();
  const Variant customization = GetObjectProperty(connection, u"Customization");
  const Variant fields = GetObjectProperty(customization.AsObject(), u"Fields");
  const Variant sets = GetObjectProperty(connection, u"TestSetFactory");
  const Variant set = GetObjectProperty(sets.AsObject(), u"Item", {Variant::Int(21)});
  const Variant instances = GetObjectProperty(set.AsObject(), u"TSTestFactory");
  const struct {
    const char* column;
    bool filters;
  } cases[] = {{"TC_TEST_ID", true}, {"TC_TEST_INSTANCE", true}, {"TC_STATUS", false}};
  for (const auto& c : cases) {
    const Variant field =
        GetObjectProperty(fields.AsObject(), u"Field", {Variant::Text("TESTCYCL"), Variant::Text(c.column)});
    EXPECT_EQ(GetProperty(field.AsObject(), u"IsCanFilter").AsBool(), c.filters) << c.column;
    const Variant filter = GetObjectProperty(instances.AsObject(), u"Filter");
    std::string refusal;
    try {
      PutProperty(filter.AsObject(), u"Filter", Variant::Text("7"), {Variant::Text(c.column)});
    } catch (const std::exception& refused) {
      refusal = refused.what();
    }
    EXPECT_EQ(refusal.empty(), c.filters) << c.column << ": " << refusal;
    if (!c.filters) {
      EXPECT_NE(refusal.find("This Field can't be filtered"), std::string::npos) << refusal;
    }
  }
}

// Above 920 the instances of a test in a test set come from the test set's
// instance factory, and a run's key from the run itself: no statement.
TEST_F(LookupsAtTheGateway, InstancesAndRunsThroughTheObjectModel) {
  Hold(10, 0);
  const std::size_t statements = Requests(u"RunQuery");
  std::string numbers;
  InstanceNumbers(21, 7, ",", numbers);
  EXPECT_EQ(numbers, "1,2,4");
  InstanceNumbers(22, 8, ",", numbers);
  EXPECT_EQ(numbers, "");
  const struct {
    long set, test, count, first;
  } cases[] = {{21, 7, 3, 1}, {22, 7, 1, 3}, {21, 8, 1, 1}, {21, 9, 0, -1}, {99, 7, 0, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(InstanceCount(c.set, c.test), c.count) << c.set << " " << c.test;
    EXPECT_EQ(FirstInstance(c.set, c.test), c.first) << c.set << " " << c.test;
  }
  Variant list;
  ASSERT_TRUE(InstanceList(21, 7, list));
  EXPECT_EQ(GetProperty(list.AsObject(), u"Count").AsInt(), 3);
  // A test set the server does not hold lists nothing.
  if (InstanceList(99, 7, list)) {
    EXPECT_EQ(GetProperty(list.AsObject(), u"Count").AsInt(), 0);
  }

  Variant key;
  long test = 0;
  EXPECT_EQ(RunKey(51, key, test), 21);
  EXPECT_EQ(test, 7);
  ASSERT_EQ(key.Raw().vt, VT_ARRAY | VT_VARIANT);
  std::vector<std::string> parts;
  for (LONG i = 0; i < 2; ++i) {
    VARIANT element;
    VariantInit(&element);
    SafeArrayGetElement(key.Raw().parray, &i, &element);
    parts.push_back(Variant::Adopt(element).AsText());
  }
  EXPECT_EQ(parts, (std::vector<std::string>{"7", "2"}));
  EXPECT_EQ(RunKey(52, key, test), -1);
  EXPECT_TRUE(key.IsEmpty());
  EXPECT_EQ(test, -1);
  EXPECT_EQ(Requests(u"RunQuery"), statements);
}

// The sizes of columns by the connection's field lists, and columns by the
// labels users know them by.
TEST_F(LookupsAtTheGateway, FieldSizesAndColumnsByLabel) {
  EXPECT_EQ(FieldSize("TEST", "TS_NAME"), -100);  // no connection
  Hold(10, 0);
  const struct {
    const char* table;
    const char* column;
    long size;
  } sizes[] = {{"TEST", "ts_name", 255},       {"BUG", "BG_SUMMARY", 255}, {"CYCLE", "CY_DESCRIPTION", 4000},
               {"TEST", "TS_NOTHING", -100}, {"TEST", "BG_SUMMARY", -100}, {"NO_TABLE", "X", -100}, {"", "X", -100}};
  for (const auto& c : sizes) EXPECT_EQ(FieldSize(c.table, c.column), c.size) << c.table << "." << c.column;

  const Variant tests = GetObjectProperty(ProcessState::Instance().HeldConnection().get(), u"TestFactory");
  const struct {
    const char* label;
    const char* column;
  } labels[] = {{"TS_NAME", "TS_NAME"},       {"ts_name", "ts_name"},    {"Test Name", "TS_NAME"},
                {"Designer", "TS_RESPONSIBLE"}, {"test name", "test name"}, {"Old Name", "Old Name"},
                {"Nothing", "Nothing"}};
  for (const auto& c : labels) {
    std::string column = "unchanged";
    FieldNameFromLabel(tests, c.label, "TS_", column);
    EXPECT_EQ(column, c.column) << c.label;
  }
  // A text with the prefix is taken as it is, even of an object with no fields.
  std::string column;
  FieldNameFromLabel(Variant(), "TS_USER_01", "ts_", column);
  EXPECT_EQ(column, "TS_USER_01");
  FieldNameFromLabel(Variant(), "Test Name", "TS_", column);
  EXPECT_EQ(column, "Test Name");
}

// A page of steps whose post the server refuses stays buffered: the call
// that flushed it answers 2 with the server's message, and the next flush
// stores every step of the page, in order.
TEST_F(LookupsAtTheGateway, AStepPageTheServerRefusesIsPostedByTheNextFlush) {
  Hold(10, 0);
  const Variant runs = GetObjectProperty(ProcessState::Instance().HeldConnection().get(), u"RunFactory");
  const Variant run = GetObjectProperty(runs.AsObject(), u"Item", {Variant::Int(51)});
  Tcurr_run& current = Tcurr_run::Instance();
  std::vector<std::u16string> expected;
  for (long n = 1; n <= kStepPageSize; ++n) {
    NewStep step;
    step.name = "Step " + std::to_string(n);
    step.status = "Passed";
    step.lineNumber = n;
    ASSERT_EQ(current.AddStep(run, step), n);
    expected.push_back(u"Step " + Number(n));
  }
  EXPECT_TRUE(StoredSteps(51).empty());  // buffered, not sent

  // The 31st step flushes the full page, which the server refuses.
  gateway_.Serve(u"PostStep", gateway::Answer::Error(kRefusedPost, u"The run is being purged."));
  NewStep next;
  next.name = "Step 31";
  const std::int32_t refused = RunConnected("QvAPI_AddStepToRunExEx", [&](IDispatch*) {
    current.AddStep(run, next);
    return kResultOk;
  });
  EXPECT_EQ(refused, kResultFailed);
  EXPECT_NE(ProcessState::Instance().LastErrorText().find("The run is being purged."), std::string::npos)
      << ProcessState::Instance().LastErrorText();
  EXPECT_TRUE(current.PageOpen());
  EXPECT_EQ(current.StepCount(), kStepPageSize);
  EXPECT_TRUE(StoredSteps(51).empty());

  // The server takes posts again: the next flush stores the whole page.
  requests_.ServeRunSteps(gateway_);
  const std::int32_t flushed = RunConnected("QvAPI_FlushRunSteps", [&](IDispatch*) {
    current.Flush();
    return kResultOk;
  });
  EXPECT_EQ(flushed, kResultOk) << ProcessState::Instance().LastErrorText();
  EXPECT_FALSE(current.PageOpen());
  EXPECT_EQ(StoredSteps(51), expected);
  // One request carried the page.
  EXPECT_EQ(CallsOf(u"PostStep").size(), 2u);
}

// A load test's results lie in its virtual user's folder, which must exist;
// other tests keep the folder they were given.
TEST_F(LookupsAtTheGateway, VirtualUserFoldersOfLoadTests) {
  Hold(10, 0);
  const Variant tests = GetObjectProperty(ProcessState::Instance().HeldConnection().get(), u"TestFactory");
  const Variant load = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(7)});
  const Variant manual = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(8)});
  qv::testing::ScratchFolder scratch;
  const std::string base = scratch.path().string();
  std::filesystem::create_directory(base + "/vuser7");

  std::string folder = base;
  VUserFolder(load, folder);
  EXPECT_EQ(folder, base + "/vuser7");
  folder = base + "/";
  VUserFolder(load, folder);
  EXPECT_EQ(folder, base + "/vuser7");
  StripVUserFolder(load, folder);
  EXPECT_EQ(folder, base + "/");
  folder = base + "/vuser7/";
  StripVUserFolder(load, folder);
  EXPECT_EQ(folder, base + "/");
  folder = base;
  VUserFolder(manual, folder);
  EXPECT_EQ(folder, base);
  folder = base + "/vuser8/";
  StripVUserFolder(manual, folder);
  EXPECT_EQ(folder, base + "/vuser8/");

  folder = base + "/elsewhere";
  try {
    VUserFolder(load, folder);
    ADD_FAILURE() << "a missing virtual user's folder raises";
  } catch (const std::exception& missing) {
    EXPECT_EQ(std::string(missing.what()),
              "Error: <Load test> test does not have associated Virtual User.\r\n"
              "To associate Virtual User with current test, use Pellanor\xC2\xAE Lorrimet tool.");
  }
  EXPECT_EQ(folder, base + "/elsewhere");
}

// Version control as the entity answers it, the session's user, and the
// attachments of an entity named by a key that is no number.
TEST_F(LookupsAtTheGateway, VersionControlUserAndAttachmentKeys) {
  Hold(10, 0);
  IDispatch* connection = ProcessState::Instance().HeldConnection().get();
  const Variant tests = GetObjectProperty(connection, u"TestFactory");
  const Variant test = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(7)});
  // The project keeps no versions: the test has no version control.
  EXPECT_FALSE(HasVersionControl(test));
  // A set has no version control member at all; nothing is no object.
  const Variant sets = GetObjectProperty(connection, u"TestSetFactory");
  EXPECT_FALSE(HasVersionControl(GetObjectProperty(sets.AsObject(), u"Item", {Variant::Int(21)})));
  EXPECT_FALSE(HasVersionControl(Variant()));

  EXPECT_EQ(SessionUserName(), qv::text::Utf16ToUtf8(SampleProject::Account().user));

  const std::size_t asked = gateway_.Log().Requests().size();
  const struct {
    const char* kind;
    const char* key;
  } notNumbers[] = {{"BUG", "x"}, {"run", ""}, {"testcycl", "21"}, {"TestCycl", "21~a"}, {"all_lists", "2.5"},
                    {"defect", "1"}};
  for (const auto& c : notNumbers) {
    Variant factory = Variant::Int(1);
    AttachmentsOf(c.kind, c.key, factory);
    EXPECT_TRUE(factory.IsEmpty()) << c.kind << " " << c.key;
  }
  EXPECT_EQ(gateway_.Log().Requests().size(), asked);
}

TEST_F(LookupsAtTheGateway, ATestOfAProjectWithVersionsHasVersionControl) {
  project_.SetVersionControl(true);
  Hold(10, 0);
  const Variant tests = GetObjectProperty(ProcessState::Instance().HeldConnection().get(), u"TestFactory");
  EXPECT_TRUE(HasVersionControl(GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(7)})));
}

}  // namespace
}  // namespace qv::flatapi
