// The run-history exports against the real object model at the loopback
// gateway. Test 7 stands in the test sets 21 "Sprint 0" and 22 "O'Brien",
// both in the folder "Root\Nightly".
#include <chrono>
#include <ctime>
#include <string>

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

// Above 920 the test sets are found by a cross filter, which the test
// project store does not serve: only the statement roads run here.
TEST_F(RunHistoryExports, NamesTheTestSetsOfATest) {
  for (const long major : {8L, 9L}) {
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
    EXPECT_EQ(LastError(), "");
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

TEST_F(RunHistoryExports, ListsTheRunsOfATest) {
  AddRun(61, 1, u"Dup");
  AddRun(62, 1, u"O'Hara");
  Hold(9, 2);
  const std::string all = Record({"61", "Dup", "Sprint 0", "1", "21"}) + Record({"62", "O'Hara", "Sprint 0", "1", "21"}) +
                          Record({"51", "Run 1", "Sprint 0", "2", "21"});
  const struct {
    const char* set;
    int32_t size;
    std::string text;
  } cases[] = {
      {nullptr, 1023, all},
      {"", 20, all.substr(0, 19)},
      {"Root\\Nightly\\Sprint 0", 1023, Record({"61", "Dup", "1"}) + Record({"62", "O'Hara", "1"}) + Record({"51", "Run 1", "2"})},
      {"Root\\Nightly\\O'Brien", 1023, ""},
  };
  for (const auto& c : cases) {
    Buffer runs;
    int32_t size = c.size;
    ASSERT_EQ(QvAPI_GetListOfRuns(7, c.set, runs, &size), 0) << LastError();
    EXPECT_EQ(runs.str(), c.text) << (c.set ? c.set : "null");
    // No run: an empty text and a size of 0, as the query answers it.
    EXPECT_EQ(size, static_cast<int32_t>(c.size == 20 ? all.size() + 1 : c.text.empty() ? 0 : c.text.size() + 1))
        << (c.set ? c.set : "null");
  }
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

}  // namespace
}  // namespace qv::flatapi
