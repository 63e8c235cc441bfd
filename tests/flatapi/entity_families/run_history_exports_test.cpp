// The run-history exports against the real object model at the loopback
// gateway. Test 7 stands in the test sets 21 "Sprint 0" and 22 "O'Brien",
// both in the folder "Root\Nightly".
#include <chrono>
#include <ctime>
#include <string>
#include <utility>

#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "platform/system/clock.h"
#include "tests/flatapi/entity_families/entity_families_fixture.h"

namespace qv::flatapi {
namespace {

constexpr char kBothSets[] = "Root\\Nightly\\Sprint 0,Root\\Nightly\\O'Brien";

class RunHistoryExports : public EntityFamilies {
 protected:
  void AddRun(long long id, long instance, const char16_t* name) {
    store_.Insert(u"RUN", id,
                  {{u"RN_CYCLE_ID", u"21"}, {u"RN_TESTCYCL_ID", instance == 1 ? u"31" : u"32"}, {u"RN_TEST_ID", u"7"},
                   {u"RN_TEST_INSTANCE", Number(instance)}, {u"RN_RUN_NAME", name}, {u"RN_STATUS", u"Passed"},
                   {u"RN_RUN_VER_STAMP", u"1"}});
  }
};

// Up to 920 by statements, above by the test sets' cross filter.
TEST_F(RunHistoryExports, NamesTheTestSetsOfATest) {
  for (const long major : {8L, 9L, 10L}) {
    Hold(major, 2);
    const struct {
      int32_t test;
      int32_t size;
      std::string text;
      int32_t size_after;
    } cases[] = {
        {7, 100, kBothSets, 100},
        {7, 10, std::string(kBothSets).substr(0, 9), static_cast<int32_t>(std::string(kBothSets).size() + 1)},
        {99, 100, "", 100},
    };
    for (const auto& c : cases) {
      Buffer cycles;
      int32_t size = c.size;
      ASSERT_EQ(QvAPI_GetCyclesForTestEx(c.test, cycles, &size), 0) << major << ": " << LastError();
      EXPECT_EQ(cycles.str(), c.text) << major << " " << c.size;
      EXPECT_EQ(size, c.size_after) << major << " " << c.size;
    }
    Buffer cycles;
    ASSERT_EQ(QvAPI_GetCyclesForTest(7, cycles), 0) << LastError();
    EXPECT_EQ(cycles.str(), kBothSets);
    int32_t size = 10;
    EXPECT_EQ(QvAPI_GetCyclesForTestEx(7, nullptr, &size), 2);
    EXPECT_EQ(LastError(), major > 9 ? "Error: QvAPI_GetCyclesForTestEx: Passed illegal argument '2'." : "");
  }
}

TEST_F(RunHistoryExports, NamesANewRunByTheLocalTime) {
  std::tm moment{};
  moment.tm_year = 2026 - 1900;
  moment.tm_mon = 2;
  moment.tm_mday = 5;
  moment.tm_hour = 9;
  moment.tm_min = 4;
  moment.tm_sec = 7;
  {
    // Only for the name: the session's transfers must not outlive it.
    qv::sys::FakeClock clock;
    clock.SetWallTime(std::chrono::time_point_cast<qv::sys::Clock::WallTimePoint::duration>(
        std::chrono::system_clock::from_time_t(timegm(&moment))));
    qv::sys::ScopedSystemClock use_clock(clock);
    Buffer name;
    EXPECT_EQ(QvAPI_GetUniqueRunName(1, 2, name), 0);
    EXPECT_EQ(name.str(), "Run 3-5 9-4-7");
  }

  EXPECT_EQ(QvAPI_ValidateRun(1, 2, 3, "x"), 1);
  Hold(9, 2);
  EXPECT_EQ(QvAPI_ValidateRun(-1, -1, 0, nullptr), 0);
  Buffer value;
  EXPECT_EQ(QvAPI_GetDesStepValueEx(7, 1, "DS_STEP_NAME", value), 2);
  EXPECT_TRUE(value.Untouched());
}

// The runs of the name in the test's first instance are the ones removed;
// a name holding apostrophes matches only itself. The sample account may
// not purge runs, so the removal of real matches is refused by the server.
TEST_F(RunHistoryExports, RemovesTheRunsOfOneName) {
  AddRun(61, 1, u"Dup");
  AddRun(62, 1, u"Dup");
  AddRun(63, 1, u"Dup");
  AddRun(64, 2, u"Dup");
  AddRun(65, 1, u"Other");
  Hold(9, 2);
  ASSERT_EQ(QvAPI_DeleteDuplicateRuns(7, "x' OR '1'='1", "Dup"), 0) << LastError();
  ASSERT_EQ(QvAPI_DeleteDuplicateRuns(7, "Root\\Nightly\\Sprint 0", "x' OR '1'='1"), 0) << LastError();
  for (const long long id : {51LL, 61LL, 62LL, 63LL, 64LL, 65LL}) EXPECT_TRUE(HasRow(u"RUN", id)) << id;
  EXPECT_EQ(QvAPI_DeleteDuplicateRuns(7, "Root\\Nightly\\Sprint 0", "Dup"), 2);
  EXPECT_EQ(LastError(), "You do not have the required permissions to execute this action.");
  for (const long long id : {51LL, 64LL, 65LL}) EXPECT_TRUE(HasRow(u"RUN", id)) << id;

  Hold(10, 0);
  EXPECT_EQ(QvAPI_DeleteDuplicateRuns(7, "Root\\Nightly\\Sprint 0", "Other"), 2);
  EXPECT_EQ(LastError(),
            "Error: QvAPI_DeleteDuplicateRuns: this method is deprecated.From versions 'Halcyra' (10.00) and above.");
  EXPECT_TRUE(HasRow(u"RUN", 65));
}

std::string Record(std::initializer_list<std::string> values) {
  std::string text = "{\r\n";
  int n = 0;
  for (const std::string& v : values) {
    if (n > 0) text += ",\r\n";
    ++n;
    text += std::to_string(n) + ": \"" + v + "\"";
  }
  return text + "\r\n}\r\n";
}

struct RunListCase {
  const char* set;
  int32_t size;
  std::string text;
  std::size_t size_after;
};

// QvAPI_GetListOfRuns of test 7 for each case: the text written and the
// size that comes back.
void ExpectRunLists(std::initializer_list<RunListCase> cases) {
  for (const RunListCase& c : cases) {
    const char* name = c.set ? c.set : "null";
    Buffer runs;
    int32_t size = c.size;
    ASSERT_EQ(QvAPI_GetListOfRuns(7, c.set, runs, &size), 0) << name << ": " << LastError();
    EXPECT_EQ(runs.str(), c.text) << name;
    EXPECT_EQ(size, static_cast<int32_t>(c.size_after)) << name;
  }
}

TEST_F(RunHistoryExports, ListsTheRunsOfATest) {
  AddRun(61, 1, u"Dup");
  AddRun(62, 1, u"O'Hara");
  Hold(9, 2);
  const std::string all = Record({"61", "Dup", "Sprint 0", "1", "21"}) + Record({"62", "O'Hara", "Sprint 0", "1", "21"}) +
                          Record({"51", "Run 1", "Sprint 0", "2", "21"});
  const std::string one_set = Record({"61", "Dup", "1"}) + Record({"62", "O'Hara", "1"}) + Record({"51", "Run 1", "2"});
  // No run: an empty text and a size of 0, as the query answers it.
  ExpectRunLists({{nullptr, 1023, all, all.size() + 1},
                  {"", 20, all.substr(0, 19), all.size() + 1},
                  {"Root\\Nightly\\Sprint 0", 1023, one_set, one_set.size() + 1},
                  {"Root\\Nightly\\O'Brien", 1023, "", 0}});
  Buffer runs;
  int32_t size = 1023;
  EXPECT_EQ(QvAPI_GetListOfRuns(7, "No such", runs, &size), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name: No such");
  EXPECT_EQ(size, 0);

  size = 1023;
  ASSERT_EQ(QvAPI_BuildRunList(7, "Root\\Nightly\\Sprint 0", "O'Hara", runs, &size), 0) << LastError();
  EXPECT_EQ(runs.str(), Record({"62"}));
  ASSERT_EQ(QvAPI_BuildRunList(7, "Root\\Nightly\\Sprint 0", "x' OR '1'='1", runs, &size), 0) << LastError();
  EXPECT_EQ(runs.str(), "");

  size = 1023;
  ASSERT_EQ(QvAPI_GetLastRun(7, runs, &size), 0) << LastError();
  EXPECT_EQ(runs.str(), Record({"62", "O'Hara"}));
}

// Above 920 the runs are found by the run filter. The test sets "Beta" (23)
// and "Alpha" (24), in the folder "Root\Nightly": Beta's id is the lower,
// so only the order of the names puts Alpha first.
class RunListsByFilter : public RunHistoryExports {
 protected:
  void SetUp() override {
    RunHistoryExports::SetUp();
    for (const auto& [id, name] : {std::pair<long long, const char16_t*>{23, u"Beta"}, {24, u"Alpha"}})
      store_.Insert(u"CYCLE", id, {{u"CY_CYCLE", name}, {u"CY_FOLDER_ID", u"12"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
    const long long instances[][4] = {{35, 24, 7, 1}, {36, 24, 7, 2}, {38, 24, 7, 3}, {37, 23, 7, 1}};
    for (const auto& row : instances) {
      store_.Insert(u"TESTCYCL", row[0],
                    {{u"TC_CYCLE_ID", Number(row[1])}, {u"TC_TEST_ID", Number(row[2])},
                     {u"TC_TEST_INSTANCE", Number(row[3])}, {u"TC_STATUS", u"No Run"},
                     {u"TC_TESTCYCLE_VER_STAMP", u"1"}});
    }
    // Listed by id, Alpha's second instance would come before its first.
    const struct {
      long long id, set, row, instance;
      const char16_t* name;
    } runs[] = {{71, 23, 37, 1, u"B1"}, {72, 24, 36, 2, u"A2"}, {73, 24, 35, 1, u"A1"}, {74, 24, 38, 3, u"A1"}};
    for (const auto& r : runs) {
      store_.Insert(u"RUN", r.id,
                    {{u"RN_CYCLE_ID", Number(r.set)}, {u"RN_TESTCYCL_ID", Number(r.row)}, {u"RN_TEST_ID", u"7"},
                     {u"RN_TEST_INSTANCE", Number(r.instance)}, {u"RN_RUN_NAME", r.name}, {u"RN_STATUS", u"Passed"},
                     {u"RN_DRAFT", u"N"}, {u"RN_RUN_VER_STAMP", u"1"}});
    }
  }
};

TEST_F(RunListsByFilter, GroupsTheRunsOfEveryTestSetByName) {
  Hold(10, 0);
  const std::string all = Record({"73", "A1", "Alpha", "1", "24"}) + Record({"72", "A2", "Alpha", "2", "24"}) +
                          Record({"74", "A1", "Alpha", "3", "24"}) + Record({"71", "B1", "Beta", "1", "23"}) +
                          Record({"51", "Run 1", "Sprint 0", "2", "21"});
  const std::string alpha = Record({"73", "A1", "1"}) + Record({"72", "A2", "2"}) + Record({"74", "A1", "3"});
  ExpectRunLists({{nullptr, 1023, all, all.size() + 1},
                  {"", 30, all.substr(0, 29), all.size() + 1},
                  {"Root\\Nightly\\Alpha", 1023, alpha, alpha.size() + 1},
                  {"Root\\Nightly\\O'Brien", 1023, "", 1}});
  Buffer runs;
  int32_t size = 1023;
  EXPECT_EQ(QvAPI_GetListOfRuns(8, nullptr, runs, &size), 0) << LastError();
  EXPECT_EQ(runs.str(), "");
  EXPECT_EQ(QvAPI_GetListOfRuns(7, "No such", runs, &size), 2);
  EXPECT_EQ(LastError(), "The TestSet 'No such' does not exist");
  EXPECT_EQ(size, 0);
}

TEST_F(RunListsByFilter, BuildsOneRecordOfTheRunsOfOneName) {
  Hold(10, 0);
  const struct {
    const char* set;
    const char* name;
    int32_t result;
    std::string text;
    std::string error;
  } cases[] = {
      {"Root\\Nightly\\Alpha", "A1", 0, Record({"73", "74"}), ""},
      {"Root\\Nightly\\Alpha", "B1", 0, "", ""},
      // A name that would widen the condition is one name.
      {"Root\\Nightly\\Alpha", "A1\" OR RN_RUN_NAME=\"A2", 0, "", ""},
      {"Root\\Nightly\\Alpha", "A*", 0, "", ""},
      {nullptr, "A1", 2, "", "Error: QvAPI_BuildRunList: Passed illegal argument '2'."},
      {"Root\\Nightly\\Alpha", nullptr, 2, "", "Error: QvAPI_BuildRunList: Passed illegal argument '3'."},
      {"No such", "A1", 2, "", ""},
  };
  for (const auto& c : cases) {
    Buffer runs;
    int32_t size = 1023;
    EXPECT_EQ(QvAPI_BuildRunList(7, c.set, c.name, runs, &size), c.result) << (c.name ? c.name : "null");
    if (c.result == 0) {
      EXPECT_EQ(runs.str(), c.text) << c.name;
    }
    EXPECT_EQ(size, c.result == 0 ? static_cast<int32_t>(c.text.size() + 1) : 0) << (c.name ? c.name : "null");
    EXPECT_EQ(LastError(), c.error) << (c.name ? c.name : "null");
  }
}

// The runs of one instance: the key's, else the one asked, else the first.
TEST_F(RunListsByFilter, ListsTheRunsOfOneInstance) {
  Hold(9, 2);
  const struct {
    int32_t test;
    int32_t instance;
    const char* set;
    int32_t result;
    std::string text;
    std::string error;
  } cases[] = {
      {7, 2, "Root\\Nightly\\Alpha", 0, Record({"72", "A2"}), ""},
      {7, -1, "Root\\Nightly\\Alpha", 0, Record({"73", "A1"}), ""},
      {7, 2, "{test_set:\\00000012\\Root\\Nightly\\Alpha,testcycle_id:7~1}", 0, Record({"73", "A1"}), ""},
      {8, -1, "Root\\Nightly\\Alpha", 2, "", "Test instance not found"},
      {7, 1, "No such", 2, "", "Wrong TestSet name: No such"},
  };
  for (const auto& c : cases) {
    Buffer runs;
    int32_t size = 1023;
    EXPECT_EQ(QvAPI_GetListOfRunsEx(c.test, c.instance, c.set, runs, &size), c.result) << c.set << " " << c.instance;
    if (c.result == 0) {
      EXPECT_EQ(runs.str(), c.text) << c.set << " " << c.instance;
    }
    EXPECT_EQ(LastError(), c.error) << c.set << " " << c.instance;
  }
  // -2 asks for the list of every instance.
  Buffer ex;
  Buffer plain;
  int32_t ex_size = 1023;
  int32_t plain_size = 1023;
  ASSERT_EQ(QvAPI_GetListOfRunsEx(7, -2, "Root\\Nightly\\Alpha", ex, &ex_size), 0) << LastError();
  ASSERT_EQ(QvAPI_GetListOfRuns(7, "Root\\Nightly\\Alpha", plain, &plain_size), 0) << LastError();
  EXPECT_EQ(ex.str(), plain.str());
  EXPECT_EQ(ex_size, plain_size);
}

// The sample account may not purge runs: the runs a removal selects are
// refused by the server, and a name that would widen the selection finds
// nothing to remove.
TEST_F(RunListsByFilter, RemovesOnlyTheRunsOfOneNameAndInstance) {
  for (const long major : {9L, 10L}) {
    Hold(major, 0);
    EXPECT_EQ(QvAPI_DeleteDuplicateRunsEx(7, 1, "Root\\Nightly\\Alpha", "A1\" OR RN_RUN_NAME=\"A2"), 0) << LastError();
    EXPECT_EQ(QvAPI_DeleteDuplicateRunsEx(7, 1, "Root\\Nightly\\Alpha", "x' OR '1'='1"), 0) << LastError();
    EXPECT_EQ(QvAPI_DeleteDuplicateRunsEx(7, 1, "Root\\Nightly\\Alpha", "B1"), 0) << LastError();
    for (const long long id : {51LL, 71LL, 72LL, 73LL, 74LL}) EXPECT_TRUE(HasRow(u"RUN", id)) << major << " " << id;
    EXPECT_EQ(QvAPI_DeleteDuplicateRunsEx(7, 1, "Root\\Nightly\\Alpha", "A1"), 2) << major;
    EXPECT_EQ(LastError(), "You do not have the required permissions to execute this action.");
    // No such test set: nothing removed; only above 920 is that a failure.
    EXPECT_EQ(QvAPI_DeleteDuplicateRunsEx(7, 1, "No such", "A1"), major > 9 ? 2 : 0) << major;
    EXPECT_EQ(LastError(), "");
  }
}

// The latest run is the newest that is no draft (the object model's rule),
// so the runs of this fixture say they are none.
TEST_F(RunListsByFilter, AnswersTheLatestRunAndTheTestSetsAbove920) {
  Hold(10, 0);
  Buffer runs;
  int32_t size = 1023;
  ASSERT_EQ(QvAPI_GetLastRun(7, runs, &size), 0) << LastError();
  EXPECT_EQ(runs.str(), Record({"74", "A1"}));
  EXPECT_EQ(size, static_cast<int32_t>(Record({"74", "A1"}).size() + 1));

  Buffer cycles;
  size = 1023;
  ASSERT_EQ(QvAPI_GetCyclesForTestEx(7, cycles, &size), 0) << LastError();
  EXPECT_EQ(cycles.str(),
            "Root\\Nightly\\Sprint 0,Root\\Nightly\\O'Brien,Root\\Nightly\\Beta,Root\\Nightly\\Alpha");
  size = 10;
  ASSERT_EQ(QvAPI_GetCyclesForTestEx(8, cycles, &size), 0) << LastError();
  EXPECT_EQ(cycles.str(), "Root\\Nigh");
  EXPECT_EQ(size, static_cast<int32_t>(std::string("Root\\Nightly\\Sprint 0").size() + 1));
}

}  // namespace
}  // namespace qv::flatapi
