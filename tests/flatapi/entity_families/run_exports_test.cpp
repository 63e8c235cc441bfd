// The run and run-step exports against the real stack: runs made for a
// test instance (in the default test set when the named one does not
// exist) and found again, read and written; steps through the run book's
// page and on the server.
#include <string>

#include "flatapi/qvclient.h"
#include "flatapi/run_book/current_run.h"
#include "flatapi/state/process_state.h"
#include "platform/text/utf.h"
#include "tests/flatapi/entity_families/entity_families_fixture.h"
#include "tests/gateway/lib/answer.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace qv::flatapi {
namespace {

using RunExports = EntityFamilies;

constexpr long long kRefusedPost = static_cast<long long>(static_cast<int>(0x80040000u + 1055));

TEST_F(RunExports, WithoutAConnection) {
  ProcessState::Instance().SetServerVersion(1000);
  Buffer value;
  int32_t number = -5;
  const struct {
    const char* name;
    int32_t result;
  } calls[] = {
      {"CreateRun", QvAPI_CreateRun("Sprint 0", 7, "R", "", "<N/A>", &number)},
      {"CreateRunEx", QvAPI_CreateRunEx("Sprint 0", 7, 1, "R", "", "<N/A>", &number)},
      {"DeleteRun", QvAPI_DeleteRun(7, 51)},
      {"SetRunValue", QvAPI_SetRunValue(7, 51, "RN_STATUS", "Passed")},
      {"GetRunValue", QvAPI_GetRunValue(7, 51, "RN_STATUS", value)},
      {"GetRunFieldSize", QvAPI_GetRunFieldSize("RN_STATUS", &number)},
      {"RunListMove", QvAPI_RunListMove(1, &number, &number)},
      {"RunListMoveEx", QvAPI_RunListMoveEx(1, &number, &number, &number)},
      {"GetRunInfo", QvAPI_GetRunInfo(51, &number, &number, value)},
      {"AddStepToRun", QvAPI_AddStepToRun(0, 7, 51, "S", "Passed", "", "", 1, &number)},
      {"SetStepValue", QvAPI_SetStepValue(51, 1, "ST_STATUS", "Passed")},
      {"GetStepValue", QvAPI_GetStepValue(51, 1, "ST_STATUS", value)},
      {"GetStepFieldSize", QvAPI_GetStepFieldSize("ST_STATUS", &number)},
      {"DeleteStep", QvAPI_DeleteStep(51, 1)},
      {"StepListMove", QvAPI_StepListMove(1, &number, &number)},
  };
  for (const auto& call : calls) EXPECT_EQ(call.result, 1) << call.name;
  EXPECT_TRUE(value.Untouched());
  // No run was made in this process: nothing to find, connection or not.
  EXPECT_EQ(QvAPI_GetCurrentRun("Sprint 0", 7, -1, &number), 2);
  EXPECT_EQ(LastError(), "Run not found");
  EXPECT_EQ(number, -5);
}

// A run of the test's instance: its tester the session's user when none
// is given, its status "No Run"; "<N/A>" (any case) passes no location, any
// other text (also an empty one) its own. The last run made for the
// instance is the one found again.
TEST_F(RunExports, CreatesRunsAndFindsTheLastOneAgain) {
  Hold(10, 0);
  const char* set = "Root\\Nightly\\Sprint 0";
  int32_t first = -1;
  ASSERT_EQ(QvAPI_CreateRun(set, 8, "Nightly 1", "", "<N/A>", &first), 0) << LastError();
  ASSERT_GT(first, 0);
  EXPECT_EQ(Stored(u"RUN", u"RN_RUN_ID", first, u"RN_TESTER_NAME"), gateway::SampleProject::Account().user);
  EXPECT_EQ(Stored(u"RUN", u"RN_RUN_ID", first, u"RN_STATUS"), u"No Run");
  EXPECT_EQ(Stored(u"RUN", u"RN_RUN_ID", first, u"RN_TESTCYCL_ID"), u"34");
  EXPECT_EQ(Stored(u"RUN", u"RN_RUN_ID", first, u"RN_RUN_NAME"), u"Nightly 1");
  const std::u16string no_location = Stored(u"RUN", u"RN_RUN_ID", first, u"RN_PATH");
  int32_t found = -1;
  ASSERT_EQ(QvAPI_GetCurrentRun(set, 8, -1, &found), 0) << LastError();
  EXPECT_EQ(found, first);

  const struct {
    const char* location;
    std::u16string stored;
  } locations[] = {{"<n/a>", no_location}, {"lab-pc", u"lab-pc"}, {"", u""}};
  int32_t last = -1;
  for (const auto& l : locations) {
    ASSERT_EQ(QvAPI_CreateRun(set, 8, "Nightly 2", "bob", l.location, &last), 0) << l.location << LastError();
    EXPECT_EQ(Stored(u"RUN", u"RN_RUN_ID", last, u"RN_PATH"), l.stored) << l.location;
    EXPECT_EQ(Stored(u"RUN", u"RN_RUN_ID", last, u"RN_TESTER_NAME"), u"bob") << l.location;
  }
  ASSERT_EQ(QvAPI_GetCurrentRun(set, 8, -1, &found), 0) << LastError();
  EXPECT_EQ(found, last);
  // Another instance's context was never made here.
  EXPECT_EQ(QvAPI_GetCurrentRun(set, 7, -1, &found), 2);
  EXPECT_EQ(LastError(), "Run not found");
  EXPECT_EQ(QvAPI_GetCurrentRun("Nobody", 8, -1, &found), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name:Nobody");
}

// A test-set name that names no set: the run goes to the default test set,
// into which the test is placed first; the name then finds no run, and the
// run's "RN_CYCLE" is the default set's name.
TEST_F(RunExports, AnUnknownTestSetMeansTheDefaultOne) {
  Hold(10, 0);
  ASSERT_EQ(store_.RunStatement(u"SELECT TC_TESTCYCL_ID FROM TESTCYCL WHERE TC_CYCLE_ID = 0").rows.size(), 0u);
  int32_t run = -1;
  ASSERT_EQ(QvAPI_CreateRun("Nowhere", 8, "Lost", "carol", "<N/A>", &run), 0) << LastError();
  EXPECT_EQ(Stored(u"RUN", u"RN_RUN_ID", run, u"RN_CYCLE_ID"), u"0");
  const auto placed =
      store_.RunStatement(u"SELECT TC_TEST_ID, TC_TESTER_NAME FROM TESTCYCL WHERE TC_CYCLE_ID = 0").rows;
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed.at(0).at(0), u"8");
  EXPECT_EQ(placed.at(0).at(1), u"carol");

  int32_t found = -1;
  EXPECT_EQ(QvAPI_GetCurrentRun("Nowhere", 8, -1, &found), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name:Nowhere");
  Buffer value;
  ASSERT_EQ(QvAPI_GetRunValue(8, run, "RN_CYCLE", value), 0) << LastError();
  EXPECT_EQ(value.str(), "default");

  // A second run for the same test does not place it again.
  ASSERT_EQ(QvAPI_CreateRun("Nowhere", 8, "Lost again", "carol", "<N/A>", &run), 0) << LastError();
  EXPECT_EQ(store_.RunStatement(u"SELECT TC_TESTCYCL_ID FROM TESTCYCL WHERE TC_CYCLE_ID = 0").rows.size(), 1u);
}

// By instance number: the run belongs to that instance and is found by it;
// a test with no instance there has none to run.
TEST_F(RunExports, CreatesRunsOfAnInstanceByItsNumber) {
  Hold(7, 9);
  int32_t run = -1;
  ASSERT_EQ(QvAPI_CreateRunEx("Sprint 0", 7, 4, "Fourth", "dave", "<N/A>", &run), 0) << LastError();
  EXPECT_EQ(Stored(u"RUN", u"RN_RUN_ID", run, u"RN_TESTCYCL_ID"), u"33");
  int32_t found = -1;
  ASSERT_EQ(QvAPI_GetCurrentRun("Sprint 0", 7, 4, &found), 0) << LastError();
  EXPECT_EQ(found, run);
  EXPECT_EQ(QvAPI_GetCurrentRun("Sprint 0", 7, 2, &found), 2);
  EXPECT_EQ(LastError(), "Run not found");
  EXPECT_EQ(QvAPI_CreateRunEx("Sprint 0", 9, -1, "None", "dave", "<N/A>", &run), 2);
  EXPECT_EQ(LastError(), "Test instance not found");

  // Before 750 a test stands once in a set: the classic creation.
  Hold(7, 2);
  ASSERT_EQ(QvAPI_CreateRunEx("Sprint 0", 8, 3, "Classic", "dave", "<N/A>", &run), 0) << LastError();
  EXPECT_EQ(Stored(u"RUN", u"RN_RUN_ID", run, u"RN_TESTCYCL_ID"), u"34");
  ASSERT_EQ(QvAPI_GetCurrentRun("Sprint 0", 8, 3, &found), 0) << LastError();
  EXPECT_EQ(found, run);
}

// Reads and writes of a run on each road of finding it; a status in the
// user's language is written in the server's words; a run that is not
// the test's is "Wrong Test or Run key".
TEST_F(RunExports, ReadsWritesAndDeletesRuns) {
  const struct {
    long major;
    long minor;
  } versions[] = {{7, 2}, {9, 2}, {10, 0}};
  for (const auto& v : versions) {
    Hold(v.major, v.minor);
    Buffer value;
    ASSERT_EQ(QvAPI_GetRunValue(7, 51, "RN_RUN_NAME", value), 0) << v.major << ": " << LastError();
    EXPECT_EQ(value.str(), "Run 1");
    ASSERT_EQ(QvAPI_GetRunValue(7, 51, "rn_cycle", value), 0) << v.major << ": " << LastError();
    EXPECT_EQ(value.str(), "Sprint 0");
    ASSERT_EQ(QvAPI_SetRunValue(7, 51, "RN_STATUS", "\xE5\xA4\xB1\xE6\x95\x97"), 0) << v.major << ": " << LastError();
    EXPECT_EQ(Stored(u"RUN", u"RN_RUN_ID", 51, u"RN_STATUS"), u"Failed") << v.major;
    ASSERT_EQ(QvAPI_SetRunValue(7, 51, "RN_STATUS", "Passed"), 0) << v.major << ": " << LastError();
    EXPECT_EQ(QvAPI_GetRunValue(7, 999, "RN_RUN_NAME", value), 2) << v.major;
    EXPECT_EQ(LastError(), "Wrong Test or Run key:7 999") << v.major;
  }
  int32_t size = -1;
  ASSERT_EQ(QvAPI_GetRunFieldSize("RN_STATUS", &size), 0) << LastError();
  EXPECT_GT(size, 0);
  EXPECT_EQ(QvAPI_GetRunFieldSize("RN_NO_SUCH", &size), 2);
  EXPECT_EQ(LastError(), "Field not found");

  // The sample project lets no one purge a run's steps: the removal reaches
  // the object model, which refuses it.
  EXPECT_EQ(QvAPI_DeleteRun(7, 999), 2);
  EXPECT_EQ(LastError(), "Wrong Test or Run key:7 999");
  EXPECT_EQ(QvAPI_DeleteRun(7, 51), 2);
  EXPECT_NE(LastError().find("permissions"), std::string::npos) << LastError();
  EXPECT_TRUE(HasRow(u"RUN", 51));
}

// Hosts read run values into 255 bytes: a longer value is cut before the
// first UTF-8 character that does not fit whole, and the call still
// succeeds.
TEST_F(RunExports, ALongRunValueIsCutWhole) {
  Hold(10, 0);
  const std::string name = std::string(253, 'a') + "\xC3\xA9" + std::string(45, 'b');
  store_.Update(u"RUN", 51, u"RN_RUN_NAME", qv::text::Utf8ToUtf16(name));
  Buffer value;
  ASSERT_EQ(QvAPI_GetRunValue(7, 51, "RN_RUN_NAME", value), 0) << LastError();
  EXPECT_EQ(value.str(), std::string(253, 'a'));
  EXPECT_EQ(value.text[254], 'x');
}

// Steps go to the run book's page: the page's steps are written and read
// there without a request, a number beyond the page's last step is no
// step, and the flush stores them; afterwards steps are the server's.
TEST_F(RunExports, StepsThroughThePageAndOnTheServer) {
  Hold(10, 0);
  int32_t n = -1;
  ASSERT_EQ(QvAPI_AddStepToRun(0, 7, 51, "Open", "Passed", "opens", "p", 3, &n), 0) << LastError();
  EXPECT_EQ(n, 1);
  ASSERT_EQ(QvAPI_AddStepToRunExEx(7, 51, "Type", "Passed", "types", "p", 4, -100, -1.0, &n), 0) << LastError();
  EXPECT_EQ(n, 2);
  ASSERT_EQ(QvAPI_AddStepToRunExEx(7, 51, "Close", "No Run", "closes", "p", 5, -100, -1.0, &n), 0) << LastError();
  EXPECT_EQ(n, 3);
  const std::size_t asked = gateway_.Log().Size();
  ASSERT_EQ(QvAPI_SetStepValue(51, 2, "ST_STATUS", "\xE5\xA4\xB1\xE6\x95\x97"), 0) << LastError();
  Buffer value;
  ASSERT_EQ(QvAPI_GetStepValue(51, 2, "ST_STATUS", value), 0) << LastError();
  EXPECT_EQ(value.str(), "Failed");
  EXPECT_EQ(gateway_.Log().Size(), asked);
  EXPECT_EQ(store_.RunStatement(u"SELECT ST_ID FROM STEP").rows.size(), 0u);

  EXPECT_EQ(QvAPI_SetStepValue(51, 5, "ST_STATUS", "Passed"), 2);
  EXPECT_NE(LastError().find("Step 5 "), std::string::npos);

  ASSERT_EQ(QvAPI_FlushRunSteps(), 0) << LastError();
  const auto rows =
      store_.RunStatement(u"SELECT ST_ID, ST_STEP_NAME, ST_STATUS FROM STEP WHERE ST_RUN_ID = 51 ORDER BY ST_ID").rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][1], u"Open");
  EXPECT_EQ(rows[1][1], u"Type");
  EXPECT_EQ(rows[1][2], u"Failed");
  EXPECT_EQ(rows[2][2], u"No Run");
  EXPECT_EQ(QvAPI_FlushRunSteps(), 0) << LastError();

  // On the server a step is named by its ID.
  const long long last = std::stoll(std::string(rows[2][0].begin(), rows[2][0].end()));
  ASSERT_EQ(QvAPI_SetStepValue(51, static_cast<int32_t>(last), "ST_STATUS", "Passed"), 0) << LastError();
  EXPECT_EQ(Stored(u"STEP", u"ST_ID", last, u"ST_STATUS"), u"Passed");
  ASSERT_EQ(QvAPI_GetStepValue(51, static_cast<int32_t>(last), "ST_STEP_NAME", value), 0) << LastError();
  EXPECT_EQ(value.str(), "Close");
  EXPECT_EQ(QvAPI_SetStepValue(999, 1, "ST_STATUS", "Passed"), 2);
  EXPECT_EQ(LastError(), "Wrong Run key:999");
  ASSERT_EQ(QvAPI_DeleteStep(51, static_cast<int32_t>(last)), 0) << LastError();
  EXPECT_FALSE(HasRow(u"STEP", last));
}

// A refused flush keeps the page, and the next one stores it.
TEST_F(RunExports, ARefusedFlushKeepsTheSteps) {
  Hold(10, 0);
  int32_t n = -1;
  ASSERT_EQ(QvAPI_AddStepToRunExEx(7, 51, "One", "Passed", "", "", 1, -100, -1.0, &n), 0) << LastError();
  ASSERT_EQ(QvAPI_AddStepToRunExEx(7, 51, "Two", "Passed", "", "", 2, -100, -1.0, &n), 0) << LastError();
  gateway_.Serve(u"PostStep", gateway::Answer::Error(kRefusedPost, u"The run is being purged."));
  EXPECT_EQ(QvAPI_FlushRunSteps(), 2);
  EXPECT_NE(LastError().find("The run is being purged."), std::string::npos);
  EXPECT_EQ(store_.RunStatement(u"SELECT ST_ID FROM STEP").rows.size(), 0u);
  requests_.ServeRunSteps(gateway_);
  ASSERT_EQ(QvAPI_FlushRunSteps(), 0) << LastError();
  EXPECT_EQ(store_.RunStatement(u"SELECT ST_ID FROM STEP WHERE ST_RUN_ID = 51").rows.size(), 2u);
}

// Where a run belongs: by statement up to 920 (2 without a text for no
// such run), by the run's record later; not at all in legacy mode.
TEST_F(RunExports, WhereARunBelongs) {
  for (const long major : {9L, 10L}) {
    Hold(major, major == 9 ? 2 : 0);
    int32_t test = -1, set = -1;
    Buffer name;
    ASSERT_EQ(QvAPI_GetRunInfo(51, &test, &set, name), 0) << major << ": " << LastError();
    EXPECT_EQ(test, 7);
    EXPECT_EQ(set, 21);
    EXPECT_EQ(name.str(), "Sprint 0");
  }
  Hold(9, 2);
  int32_t test = -1, set = -1;
  Buffer name;
  EXPECT_EQ(QvAPI_GetRunInfo(999, &test, &set, name), 2);
  EXPECT_EQ(LastError(), "");
  EXPECT_TRUE(name.Untouched());
  ProcessState::Instance().SetLegacyMode(true);
  EXPECT_EQ(QvAPI_GetRunInfo(51, &test, &set, name), 2);
  ProcessState::Instance().SetLegacyMode(false);
  EXPECT_EQ(LastError(), "QvAPI_GetRunInfo is not supported in Qv6.*");
}

// The lists of runs and steps walk the host's statement.
TEST_F(RunExports, WalksRunAndStepLists) {
  // Lists of the host's statements end with 10.00.
  Hold(9, 2);
  int32_t n = -1;
  ASSERT_EQ(QvAPI_AddStepToRunExEx(7, 51, "One", "Passed", "", "", 1, -100, -1.0, &n), 0) << LastError();
  ASSERT_EQ(QvAPI_FlushRunSteps(), 0) << LastError();
  int32_t size = -1;
  ASSERT_EQ(QvAPI_CreateRunList("SELECT RN_TEST_ID, RN_TEST_INSTANCE, RN_RUN_ID FROM RUN", &size), 0) << LastError();
  EXPECT_EQ(size, 1);
  int32_t test = -1, instance = -1, run = -1;
  ASSERT_EQ(QvAPI_RunListMoveEx(3, &test, &instance, &run), 0) << LastError();
  EXPECT_EQ(test, 7);
  EXPECT_EQ(instance, 2);
  EXPECT_EQ(run, 51);
  ASSERT_EQ(QvAPI_CreateStepList("SELECT ST_RUN_ID, ST_ID FROM STEP", &size), 0) << LastError();
  EXPECT_EQ(size, 1);
  int32_t step = -1;
  ASSERT_EQ(QvAPI_StepListMove(3, &run, &step), 0) << LastError();
  EXPECT_EQ(run, 51);
  EXPECT_EQ(Stored(u"STEP", u"ST_ID", step, u"ST_STEP_NAME"), u"One");
}

}  // namespace
}  // namespace qv::flatapi

namespace qv::flatapi {
namespace {

// Steps the server refuses at disconnect are reported, and the session
// ends all the same: the run book lets go of its objects with it (they
// would otherwise outlive the connection they came from).
TEST_F(RunExports, ADisconnectWhoseFlushIsRefusedStillEnds) {
  Hold(10, 0);
  int32_t n = -1;
  ASSERT_EQ(QvAPI_AddStepToRunExEx(7, 51, "One", "Passed", "", "", 1, -100, -1.0, &n), 0) << LastError();
  gateway_.Serve(u"PostStep", gateway::Answer::Error(kRefusedPost, u"The run is being purged."));
  const std::size_t disconnects = Requests(u"DisconnectProject");
  EXPECT_EQ(QvAPI_Disconnect(), 2);
  EXPECT_NE(LastError().find("The run is being purged."), std::string::npos);
  EXPECT_FALSE(Tcurr_run::Instance().PageOpen());
  EXPECT_FALSE(Tcurr_run::Instance().Run().IsObject());
  EXPECT_EQ(Requests(u"DisconnectProject"), disconnects + 1);
}

}  // namespace
}  // namespace qv::flatapi

namespace qv::flatapi {
namespace {

// The older step export: the newer one with no step time.
TEST_F(RunExports, AddsAStepWithoutATime) {
  Hold(10, 0);
  int32_t n = -1;
  ASSERT_EQ(QvAPI_AddStepToRunEx(7, 51, "Open", "Passed", "opens", "p", 3, -100, &n), 0) << LastError();
  EXPECT_EQ(n, 1);
  ASSERT_EQ(QvAPI_FlushRunSteps(), 0) << LastError();
  const auto rows = store_.RunStatement(u"SELECT ST_STEP_NAME, ST_STATUS FROM STEP WHERE ST_RUN_ID = 51").rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], u"Open");
  EXPECT_EQ(rows[0][1], u"Passed");
}

// The server's result folder of a run, and a run that does not exist.
TEST_F(RunExports, NamesWhereARunKeepsItsResults) {
  store_.Update(u"RUN", 51, u"RN_PATH", u"\\\\files\\results\\run_51");
  Hold(9, 2);
  const struct {
    int32_t run;
    int32_t result;
    std::string location;
    std::string error;
  } cases[] = {
      {51, 0, "\\\\files\\results\\run_51\\", ""},
      {999, 2, "", "Wrong Run key: 999"},
  };
  for (const auto& c : cases) {
    char location[1023] = "";
    EXPECT_EQ(QvAPI_GetResultLocation(1, c.run, location), c.result) << c.run;
    EXPECT_EQ(location, c.location) << c.run;
    EXPECT_EQ(LastError(), c.error) << c.run;
  }
}

}  // namespace
}  // namespace qv::flatapi
