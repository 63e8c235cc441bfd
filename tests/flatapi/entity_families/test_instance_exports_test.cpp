// The test-instance exports against the real stack: the classic ones by
// test set and test, the Ex ones by instance number too.
#include <chrono>
#include <string>

#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "platform/system/fake_clock.h"
#include "platform/text/utf.h"
#include "tests/flatapi/entity_families/entity_families_fixture.h"
#include "tests/gateway/lib/answer.h"
#include "tests/gateway/lib/gateway.h"

namespace qv::flatapi {
namespace {

using TestInstanceExports = EntityFamilies;

// The record busy, as the server reports it.
constexpr long long kRecordBusy = static_cast<long long>(static_cast<int>(0x80040000u + 1002));

std::string InstanceNumbersOf(const char* set, int32_t test, int32_t& size) {
  Buffer text;
  const int32_t result = QvAPI_GetInstOfTestInCycle(set, test, &size, text);
  EXPECT_EQ(result, 0) << LastError();
  return text.str();
}

TEST_F(TestInstanceExports, WithoutAConnection) {
  ProcessState::Instance().SetServerVersion(900);
  Buffer value;
  int32_t number = -5;
  const struct {
    const char* name;
    int32_t result;
  } calls[] = {
      {"TestInCycleExists", QvAPI_TestInCycleExists("Sprint 0", 7)},
      {"AddTestToCycle", QvAPI_AddTestToCycle("Sprint 0", 7, "alice")},
      {"DeleteTestFromCycle", QvAPI_DeleteTestFromCycle("Sprint 0", 7)},
      {"SetTestInCycleValue", QvAPI_SetTestInCycleValue("Sprint 0", 7, "TC_STATUS", "Passed")},
      {"GetTestInCycleValue", QvAPI_GetTestInCycleValue("Sprint 0", 7, "TC_STATUS", value)},
      {"GetTestInCycleFieldSize", QvAPI_GetTestInCycleFieldSize("TC_STATUS", &number)},
      {"TestInCycleListMove", QvAPI_TestInCycleListMove(1, &number)},
      {"TestInCycleListMoveEx", QvAPI_TestInCycleListMoveEx(1, &number, &number)},
      {"AddTestToCycleEx", QvAPI_AddTestToCycleEx("Sprint 0", 7, "alice", &number)},
      {"DeleteTestFromCycleEx", QvAPI_DeleteTestFromCycleEx("Sprint 0", 7, 1)},
      {"SetTestInCycleValueEx", QvAPI_SetTestInCycleValueEx("Sprint 0", 7, 1, "TC_STATUS", "Passed")},
      {"GetTestInCycleValueEx", QvAPI_GetTestInCycleValueEx("Sprint 0", 7, 1, "TC_STATUS", value)},
      {"GetInstFromRunID", QvAPI_GetInstFromRunID(51, &number)},
  };
  for (const auto& call : calls) EXPECT_EQ(call.result, 1) << call.name;
  EXPECT_EQ(number, -5);
  EXPECT_TRUE(value.Untouched());
}

// Whether a test stands in a set, on the road of 720, of SQL and of the
// filtered list; a missing set is "Wrong TestSet name".
TEST_F(TestInstanceExports, TestInCycleExists) {
  const struct {
    long major;
    long minor;
  } versions[] = {{7, 2}, {9, 2}, {10, 0}};
  for (const auto& v : versions) {
    Hold(v.major, v.minor);
    const char* set = v.major >= 8 ? "Root\\Nightly\\Sprint 0" : "Sprint 0";
    EXPECT_EQ(QvAPI_TestInCycleExists(set, 7), 0) << v.major << ": " << LastError();
    EXPECT_EQ(QvAPI_TestInCycleExists(set, 99), -1) << v.major;
    EXPECT_EQ(QvAPI_TestInCycleExists("Nobody", 7), 2) << v.major;
    EXPECT_EQ(LastError(), "Wrong TestSet name:Nobody") << v.major;
  }
}

// Added twice the same test gets the next numbers; the classic form
// answers 1 on a server before 750. A test with no instance in the set is
// no failure to remove and removes nothing; removing an instance the
// session read (the object model let go of it under the store's lock once)
// removes that one alone.
TEST_F(TestInstanceExports, AddsAndRemovesInstances) {
  Hold(7, 9);
  int32_t instance = -1;
  ASSERT_EQ(QvAPI_AddTestToCycleEx("Sprint 0", 8, "bob", &instance), 0) << LastError();
  EXPECT_EQ(instance, 2);
  EXPECT_EQ(store_.RunStatement(u"SELECT TC_TESTER_NAME FROM TESTCYCL WHERE TC_TEST_ID = 8 AND TC_TEST_INSTANCE = 2")
                .rows.at(0).at(0),
            u"bob");
  EXPECT_EQ(QvAPI_AddTestToCycleEx("Nobody", 8, "bob", &instance), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name: Nobody");

  int32_t size = 1023;
  EXPECT_EQ(InstanceNumbersOf("Sprint 0", 8, size), "1,2");
  const std::size_t before = store_.RunStatement(u"SELECT TC_TESTCYCL_ID FROM TESTCYCL").rows.size();
  EXPECT_EQ(QvAPI_DeleteTestFromCycleEx("Sprint 0", 9, -1), 0) << LastError();
  EXPECT_EQ(store_.RunStatement(u"SELECT TC_TESTCYCL_ID FROM TESTCYCL").rows.size(), before);
  EXPECT_EQ(QvAPI_DeleteTestFromCycleEx("Sprint 0", 8, 2), 0) << LastError();
  EXPECT_EQ(store_.RunStatement(u"SELECT TC_TESTCYCL_ID FROM TESTCYCL").rows.size(), before - 1);
  size = 1023;
  EXPECT_EQ(InstanceNumbersOf("Sprint 0", 8, size), "1");

  Hold(7, 2);
  instance = -1;
  ASSERT_EQ(QvAPI_AddTestToCycleEx("Sprint 0", 8, "carol", &instance), 0) << LastError();
  EXPECT_EQ(instance, 1);
  EXPECT_EQ(store_.RunStatement(u"SELECT TC_TEST_ID FROM TESTCYCL WHERE TC_TESTER_NAME = 'carol'").rows.size(), 1u);
}

// The numbers of a test's instances joined by commas; a small buffer gets
// what fits and learns the size needed; before 750 "1" or nothing, size 2.
TEST_F(TestInstanceExports, InstanceNumbersOfATest) {
  const struct {
    long major;
    long minor;
    const char* set;
    int32_t test;
    int32_t room;
    const char* text;
    int32_t size;
  } cases[] = {
      {7, 9, "Sprint 0", 7, 1023, "1,2,4", 6}, {7, 9, "Sprint 0", 7, 4, "1,2", 6},
      {10, 0, "Root\\Nightly\\Sprint 0", 7, 6, "1,2,4", 6}, {7, 9, "Sprint 0", 9, 10, "", 1},
      {7, 2, "Sprint 0", 7, 1023, "1", 2},     {7, 2, "Sprint 0", 9, 1023, "", 2},
  };
  for (const auto& c : cases) {
    Hold(c.major, c.minor);
    int32_t size = c.room;
    EXPECT_EQ(InstanceNumbersOf(c.set, c.test, size), c.text) << c.major << c.minor << " " << c.test << " " << c.room;
    EXPECT_EQ(size, c.size) << c.major << c.minor << " " << c.test << " " << c.room;
  }
  Hold(7, 9);
  int32_t size = 10;
  Buffer text;
  EXPECT_EQ(QvAPI_GetInstOfTestInCycle("Nobody", 7, &size, text), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name:Nobody");
  EXPECT_EQ(size, 10);
}

// Above 920 the instances come from the test set's instance list: when the
// server refuses it, the host is told so (2 with the server's words),
// never "no instance" or "not in the set".
TEST_F(TestInstanceExports, ARefusedInstanceListIsAFailureNotNoInstance) {
  Hold(10, 0);
  gateway_.Serve(u"GetTSTestValue", gateway::Answer::Error(kRecordBusy + 7, u"The instance list is refused."));
  int32_t size = 64;
  Buffer text;
  EXPECT_EQ(QvAPI_GetInstOfTestInCycle("Root\\Nightly\\Sprint 0", 7, &size, text), 2);
  EXPECT_NE(LastError().find("The instance list is refused."), std::string::npos);
  EXPECT_EQ(size, 64);
  EXPECT_EQ(QvAPI_TestInCycleExists("Root\\Nightly\\Sprint 0", 7), 2);
  EXPECT_NE(LastError().find("The instance list is refused."), std::string::npos);
}

// Writes: a blank execution date or time writes nothing and keeps the last
// error; a status in Japanese is written in the server's words; by
// instance number, a missing instance is "Test instance not found".
TEST_F(TestInstanceExports, WritesInstanceFields) {
  Hold(7, 9);
  ProcessState::Instance().SetLastErrorText("earlier");
  const std::size_t posts = Requests(u"PostTSTest");
  for (const char* field : {"TC_EXEC_DATE", "tc_exec_time"}) {
    EXPECT_EQ(QvAPI_SetTestInCycleValue("Sprint 0", 7, field, " \t "), 0) << field;
    EXPECT_EQ(QvAPI_SetTestInCycleValueEx("Sprint 0", 7, 2, field, ""), 0) << field;
  }
  EXPECT_EQ(Requests(u"PostTSTest"), posts);
  EXPECT_EQ(LastError(), "earlier");

  ASSERT_EQ(QvAPI_SetTestInCycleValue("Sprint 0", 8, "TC_STATUS", "\xE6\x88\x90\xE5\x8A\x9F"), 0) << LastError();
  EXPECT_EQ(Stored(u"TESTCYCL", u"TC_TESTCYCL_ID", 34, u"TC_STATUS"), u"Passed");
  // Not the instance whose own id is the test's key.
  EXPECT_EQ(Stored(u"TESTCYCL", u"TC_TESTCYCL_ID", 8, u"TC_STATUS"), u"No Run");
  ASSERT_EQ(QvAPI_SetTestInCycleValueEx("Sprint 0", 7, 4, "TC_STATUS", "\xE5\xA4\xB1\xE6\x95\x97"), 0) << LastError();
  EXPECT_EQ(Stored(u"TESTCYCL", u"TC_TESTCYCL_ID", 33, u"TC_STATUS"), u"Failed");
  EXPECT_EQ(Stored(u"TESTCYCL", u"TC_TESTCYCL_ID", 31, u"TC_STATUS"), u"No Run");
  ASSERT_EQ(QvAPI_SetTestInCycleValueEx("Sprint 0", 7, -1, "TC_TESTER_NAME", "dave"), 0) << LastError();
  EXPECT_EQ(Stored(u"TESTCYCL", u"TC_TESTCYCL_ID", 31, u"TC_TESTER_NAME"), u"dave");

  EXPECT_EQ(QvAPI_SetTestInCycleValueEx("Sprint 0", 9, -1, "TC_STATUS", "Passed"), 2);
  EXPECT_EQ(LastError(), "Test instance not found");
  EXPECT_EQ(QvAPI_SetTestInCycleValue("Nobody", 7, "TC_STATUS", "Passed"), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name:Nobody");
}

// A busy record is written again after 500 ms of the process clock; busy
// twice, the object model's message is the answer.
TEST_F(TestInstanceExports, ABusyRecordIsTriedOnceMore) {
  Hold(7, 9);
  // The project's cleaning thread may begin a wait on it: it outlives that.
  qv::sys::FakeClock& clock = qv::sys::LastingFakeClock();
  qv::sys::ScopedSystemClock use(clock);
  const auto busy = gateway::Answer::Error(kRecordBusy, u"The record is in use.");
  // Busy once: the server behaves anew after its refusal.
  gateway_.Handle(u"PostTSTest", [&](const gateway::GatewayRequest&) -> gateway::Reply {
    requests_.ServeTestInstances(gateway_);
    return busy;
  });
  const std::size_t posts = Requests(u"PostTSTest");
  ASSERT_EQ(QvAPI_SetTestInCycleValue("Sprint 0", 8, "TC_TESTER_NAME", "erin"), 0) << LastError();
  EXPECT_EQ(Stored(u"TESTCYCL", u"TC_TESTCYCL_ID", 34, u"TC_TESTER_NAME"), u"erin");
  EXPECT_EQ(Requests(u"PostTSTest"), posts + 2);
  EXPECT_EQ(clock.TotalSlept(), std::chrono::milliseconds(500));

  gateway_.Serve(u"PostTSTest", busy);
  EXPECT_EQ(QvAPI_SetTestInCycleValueEx("Sprint 0", 7, 2, "TC_TESTER_NAME", "frank"), 2);
  EXPECT_NE(LastError().find("The record is in use."), std::string::npos) << LastError();
  EXPECT_EQ(Requests(u"PostTSTest"), posts + 4);
  EXPECT_EQ(clock.TotalSlept(), std::chrono::milliseconds(1000));

  // Any other refusal is not tried again.
  gateway_.Serve(u"PostTSTest", gateway::Answer::Error(kRecordBusy + 1, u"Refused."));
  EXPECT_EQ(QvAPI_SetTestInCycleValue("Sprint 0", 8, "TC_TESTER_NAME", "gina"), 2);
  EXPECT_EQ(Requests(u"PostTSTest"), posts + 5);
  EXPECT_EQ(clock.TotalSlept(), std::chrono::milliseconds(1000));
}

// Reads by column or label, by test or by instance number; "TC_CYCLE" is
// the test set's text, read from no instance; a record naming the set and
// an instance key of another test is read as the test alone.
TEST_F(TestInstanceExports, ReadsInstanceFields) {
  store_.Update(u"TESTCYCL", 32, u"TC_STATUS", u"Blocked");
  store_.Update(u"TESTCYCL", 34, u"TC_STATUS", u"Passed");
  Hold(7, 9);
  const struct {
    int32_t test;
    int32_t instance;
    const char* field;
    const char* value;
  } cases[] = {
      {7, 2, "TC_STATUS", "Blocked"}, {7, 2, "Status", "Blocked"}, {7, -1, "tc_status", "No Run"},
      {8, 1, "TC_STATUS", "Passed"},  {7, 2, "TC_CYCLE", "Sprint 0"},
  };
  for (const auto& c : cases) {
    Buffer value;
    EXPECT_EQ(QvAPI_GetTestInCycleValueEx("Sprint 0", c.test, c.instance, c.field, value), 0)
        << c.field << ": " << LastError();
    EXPECT_EQ(value.str(), c.value) << c.test << " " << c.instance << " " << c.field;
  }
  Buffer value;
  EXPECT_EQ(QvAPI_GetTestInCycleValue("Sprint 0", 8, "Status", value), 0) << LastError();
  EXPECT_EQ(value.str(), "Passed");
  Buffer none;
  EXPECT_EQ(QvAPI_GetTestInCycleValue("Sprint 0", 99, "Status", none), 2);
  EXPECT_EQ(LastError(), "Test instance not found");
  Buffer cycle;
  const std::size_t reads = Requests(u"GetTSTestValue");
  EXPECT_EQ(QvAPI_GetTestInCycleValue("Sprint 0", 99, "TC_CYCLE", cycle), 0) << LastError();
  EXPECT_EQ(cycle.str(), "Sprint 0");
  EXPECT_EQ(Requests(u"GetTSTestValue"), reads);

  Buffer missing;
  EXPECT_EQ(QvAPI_GetTestInCycleValueEx("Sprint 0", 99, -1, "TC_STATUS", missing), 2);
  EXPECT_EQ(LastError(), "Test instance not found");
  EXPECT_TRUE(missing.Untouched());

  // A long value is cut, never inside a character, and still 0.
  const std::string memo = std::string(1021, 'm') + "\xC3\xA9" + std::string(40, 'n');
  store_.Update(u"TESTCYCL", 34, u"TC_STATUS", qv::text::Utf8ToUtf16(memo));
  Buffer cut;
  EXPECT_EQ(QvAPI_GetTestInCycleValue("Sprint 0", 8, "TC_STATUS", cut), 0) << LastError();
  EXPECT_EQ(cut.str(), std::string(1021, 'm'));
}

TEST_F(TestInstanceExports, FieldSizesListsAndRuns) {
  Hold(7, 9);
  int32_t size = -7;
  EXPECT_EQ(QvAPI_GetTestInCycleFieldSize("tc_status", &size), 0) << LastError();
  EXPECT_EQ(size, 70);
  size = -7;
  EXPECT_EQ(QvAPI_GetTestInCycleFieldSize("BG_SUMMARY", &size), 2);
  EXPECT_EQ(LastError(), "Field not found");
  EXPECT_EQ(size, -7);

  int32_t count = -1;
  ASSERT_EQ(QvAPI_CreateTestInCycleList(
                "SELECT TC_TEST_ID, TC_TEST_INSTANCE FROM TESTCYCL WHERE TC_CYCLE_ID = 21 ORDER BY TC_TESTCYCL_ID", &count),
            0)
      << LastError();
  EXPECT_EQ(count, 4);
  const struct {
    int32_t direction;
    int32_t test;
    int32_t instance;
  } moves[] = {{0, 7, 1}, {1, 7, 2}, {4, 8, 1}, {2, 7, 4}, {3, 7, 1}};
  for (const auto& m : moves) {
    int32_t test = -1, instance = -1;
    EXPECT_EQ(QvAPI_TestInCycleListMoveEx(m.direction, &test, &instance), 0) << LastError();
    EXPECT_EQ(test, m.test) << m.direction;
    EXPECT_EQ(instance, m.instance) << m.direction;
  }
  int32_t test = -1;
  EXPECT_EQ(QvAPI_TestInCycleListMove(1, &test), 0);
  EXPECT_EQ(test, 7);

  int32_t instance = -1;
  EXPECT_EQ(QvAPI_GetInstFromRunID(51, &instance), 0) << LastError();
  EXPECT_EQ(instance, 2);
  EXPECT_EQ(QvAPI_GetInstFromRunID(77, &instance), 2);
  EXPECT_EQ(LastError(), "Run 77 not found");
  Hold(7, 2);
  instance = -1;
  EXPECT_EQ(QvAPI_GetInstFromRunID(77, &instance), 0);
  EXPECT_EQ(instance, 1);
  test = instance = -1;
  EXPECT_EQ(QvAPI_TestInCycleListMoveEx(3, &test, &instance), 0) << LastError();
  EXPECT_EQ(test, 7);
  EXPECT_EQ(instance, 1);
}

}  // namespace
}  // namespace qv::flatapi
