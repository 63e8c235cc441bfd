// Test instances, cycles, runs and run steps in legacy mode.
#include <string>

#include "flatapi/legacy_calls/run_calls.h"
#include "tests/flatapi/legacy_calls/legacy_call_rows.h"

namespace qv::flatapi::testing {

namespace lc = qv::flatapi::legacy_calls;

// Localized status names as a caller passes them in UTF-8; the server is expected to get Passed
// and Failed. These are objects built at start-up, so RunAndStepRows may use them when a test body
// calls it, but not from a static initialiser in another file.
const std::string kPassedJa = "\xE6\x88\x90\xE5\x8A\x9F";  // 成功
const std::string kFailedJa = "\xE5\xA4\xB1\xE6\x95\x97";  // 失敗

// The numbers of an answer fill the integer outputs in argument order. Outputs start at -1 and
// buffers at "-", so either of these in an expected text means the call left it alone.
std::vector<Row> RunAndStepRows() {
  // The existence calls turn the server's answer round: 1 becomes 0 for found and 0 becomes -1 for
  // missing. The setters replace a localized name when the field is the status of a test instance,
  // a run or a step, whatever the case of the field name, which itself goes on as given: tc_status
  // stays in lower case while its value becomes Passed. CY_STATUS and RN_HOST are outside this
  // rule, so their text reaches the server unchanged.
  return {
      {"TestInCycleExists: 1 is 0", {{"TestInCycleExists", {1}}}, [] { return Show(lc::TestInCycleExists("C1", 4)); },
       {"TestInCycleExists(C1|4)"}, "0"},
      {"TestInCycleExists: 0 is -1", {{"TestInCycleExists", {0}}}, [] { return Show(lc::TestInCycleExists("C1", 4)); },
       {"TestInCycleExists(C1|4)"}, "-1"},
      {"CycleExists: 1 is 0", {{"CycleExists", {1}}}, [] { return Show(lc::CycleExists("C1")); }, {"CycleExists(C1)"},
       "0"},
      {"CycleExists: 0 is -1", {{"CycleExists", {0}}}, [] { return Show(lc::CycleExists("C1")); }, {"CycleExists(C1)"},
       "-1"},
      {"AddTestToCycle", {{"AddTestToCycle", {0}}}, [] { return Show(lc::AddTestToCycle("C1", 4, "alice")); },
       {"AddTestToCycle(C1|4|alice)"}, "0"},
      {"DeleteTestFromCycle", {{"DeleteTestFromCycle", {3}}}, [] { return Show(lc::DeleteTestFromCycle("C1", 4)); },
       {"DeleteTestFromCycle(C1|4)"}, "3"},
      {"SetTestInCycleValue: a localized status of tc_status goes untranslated",
       {{"SetTestInCycleValue", {0}}},
       [] { return Show(lc::SetTestInCycleValue("C1", 4, "tc_status", kPassedJa.c_str())); },
       {"SetTestInCycleValue(C1|4|tc_status|Passed)"},
       "0"},
      {"GetTestInCycleValue",
       {{"GetTestInCycleValue", {0, {"Failed"}}}},
       [] {
         char value[1023] = "-";
         return Show(lc::GetTestInCycleValue("C1", 4, "TC_STATUS", value), value);
       },
       {"GetTestInCycleValue(C1|4|TC_STATUS)"},
       "0 Failed"},
      {"GetTestInCycleFieldSize",
       {{"GetTestInCycleFieldSize", {0, {}, {70}}}},
       [] {
         // The size is bound to Show by reference and read after the call has filled it, so this
         // one line shows 70 and not -1.
         int32_t size = -1;
         return Show(lc::GetTestInCycleFieldSize("TC_STATUS", &size), size);
       },
       {"GetTestInCycleFieldSize(TC_STATUS)"},
       "0 70"},
      {"CreateTestInCycleList",
       {{"CreateTestInCycleList", {0, {}, {3}}}},
       [] {
         int32_t size = -1;
         return Show(lc::CreateTestInCycleList("SELECT 1", &size), size);
       },
       {"CreateTestInCycleList(SELECT 1)"},
       "0 3"},
      {"TestInCycleListMove: another answer leaves the key",
       {{"TestInCycleListMove", {8, {}, {9}}}},
       [] {
         // The answer carries 9 as the key, but its result is 8. The output is written on a result
         // of 0, so the caller's -1 stays.
         int32_t key = -1;
         return Show(lc::TestInCycleListMove(0, &key), key);
       },
       {"TestInCycleListMove(0)"},
       "8 -1"},
      {"CreateCycle", {{"CreateCycle", {0}}}, [] { return Show(lc::CreateCycle("C2")); }, {"CreateCycle(C2)"}, "0"},
      {"SetCycleValue: no status rule", {{"SetCycleValue", {0}}},
       [] { return Show(lc::SetCycleValue("C2", "CY_STATUS", kPassedJa.c_str())); },
       {"SetCycleValue(C2|CY_STATUS|" + kPassedJa + ")"}, "0"},
      {"GetCycleValue",
       {{"GetCycleValue", {0, {"open"}}}},
       [] {
         char value[1023] = "-";
         return Show(lc::GetCycleValue("C2", "CY_STATUS", value), value);
       },
       {"GetCycleValue(C2|CY_STATUS)"},
       "0 open"},
      {"GetCycleFieldSize",
       {{"GetCycleFieldSize", {0, {}, {20}}}},
       [] {
         int32_t size = -1;
         return Show(lc::GetCycleFieldSize("CY_CYCLE", &size), size);
       },
       {"GetCycleFieldSize(CY_CYCLE)"},
       "0 20"},
      {"CreateCycleList",
       {{"CreateCycleList", {0, {}, {6}}}},
       [] {
         int32_t size = -1;
         return Show(lc::CreateCycleList("SELECT 2", &size), size);
       },
       {"CreateCycleList(SELECT 2)"},
       "0 6"},
      {"CycleListMove: 254 characters",
       {{"CycleListMove", {0, {std::string(300, 'c')}}}},
       [] {
         // The copy stops at 254 characters, although the server sends 300 and the buffer has 1023
         // bytes. The length is shown in place of the text. It is computed while Show's arguments
         // are evaluated, so the call has to be finished before that line.
         char name[1023] = "-";
         const int32_t r = lc::CycleListMove(1, name);
         return Show(r, std::string(name).size());
       },
       {"CycleListMove(1)"},
       "0 254"},
      {"CreateRun",
       {{"CreateRun", {0, {}, {501}}}},
       [] {
         // The new run's number, 501, comes back through the last argument and is not part of the
         // noted call; the result itself is just the server's 0.
         int32_t key = -1;
         return Show(lc::CreateRun("C1", 4, "Run_1", "alice", "/res/r1", &key), key);
       },
       {"CreateRun(C1|4|Run_1|alice|/res/r1)"},
       "0 501"},
      {"DeleteRun", {{"DeleteRun", {0}}}, [] { return Show(lc::DeleteRun(4, 501)); }, {"DeleteRun(4|501)"}, "0"},
      {"SetRunValue: rn_status in lower case with a localized name",
       {{"SetRunValue", {0}}},
       [] { return Show(lc::SetRunValue(4, 501, "rn_status", kFailedJa.c_str())); },
       {"SetRunValue(4|501|rn_status|Failed)"},
       "0"},
      {"SetRunValue: another field unchanged",
       {{"SetRunValue", {0}}},
       [] { return Show(lc::SetRunValue(4, 501, "RN_HOST", kFailedJa.c_str())); },
       {"SetRunValue(4|501|RN_HOST|" + kFailedJa + ")"},
       "0"},
      {"SetRunValue: a failing call gives 1",
       {{"SetRunValue", {0, {}, {}, E_FAIL, "gone"}}},
       [] {
         // The scripted 0 does not count when the call itself fails: the result is 1, and the
         // server's text can be read from the back end.
         const int32_t r = lc::SetRunValue(4, 501, "RN_HOST", "h");
         return Show(r, LegacyBackEnd::Instance().LastError());
       },
       {"SetRunValue(4|501|RN_HOST|h)"},
       "1 gone"},
      {"GetRunValue: 254 characters",
       {{"GetRunValue", {0, {std::string(400, 'v')}}}},
       [] {
         // The call takes no size, so the limit is again a fixed one: 400 characters are cut to
         // the same 254 as in CycleListMove.
         char value[1023] = "-";
         const int32_t r = lc::GetRunValue(4, 501, "RN_HOST", value);
         return Show(r, std::string(value).size());
       },
       {"GetRunValue(4|501|RN_HOST)"},
       "0 254"},
      {"GetRunFieldSize",
       {{"GetRunFieldSize", {0, {}, {255}}}},
       [] {
         int32_t size = -1;
         return Show(lc::GetRunFieldSize("RN_HOST", &size), size);
       },
       {"GetRunFieldSize(RN_HOST)"},
       "0 255"},
      {"CreateRunList",
       {{"CreateRunList", {0, {}, {2}}}},
       [] {
         int32_t size = -1;
         return Show(lc::CreateRunList("SELECT 3", &size), size);
       },
       {"CreateRunList(SELECT 3)"},
       "0 2"},
      {"RunListMove",
       {{"RunListMove", {0, {}, {4, 501}}}},
       [] {
         // Two outputs from one answer: 4 goes to the test and 501 to the run. StepListMove below
         // fills the run first and then the step, so the order is worth checking when a row is
         // copied.
         int32_t test = -1, run = -1;
         return Show(lc::RunListMove(1, &test, &run), test, run);
       },
       {"RunListMove(1)"},
       "0 4 501"},
      {"AddStepToRun: the status untranslated, the first argument not passed",
       {{"AddStepToRun", {0, {}, {3}}}},
       [] {
         // The 77 is absent from the noted call, which starts with the test, 4. The step's number
         // comes from the server.
         int32_t number = -1;
         return Show(lc::AddStepToRun(77, 4, 501, "Step 1", kPassedJa.c_str(), "ok", "/src/t.txt", 12, &number),
                     number);
       },
       {"AddStepToRun(4|501|Step 1|Passed|ok|/src/t.txt|12)"},
       "0 3"},
      {"AddStepToRunEx: through the 6.0 interface with the mode",
       {{"AddStepToRunEx", {0, {}, {4}}}},
       [] {
         int32_t number = -1;
         return Show(lc::AddStepToRunEx(4, 501, "Step 2", kFailedJa.c_str(), "bad", "/src/t.txt", 13, 2, &number),
                     number);
       },
       {"AddStepToRunEx(4|501|Step 2|Failed|bad|/src/t.txt|13|2)"},
       "0 4"},
      {"SetStepValue: st_status untranslated",
       {{"SetStepValue", {0}}},
       [] { return Show(lc::SetStepValue(501, 3, "St_Status", kPassedJa.c_str())); },
       {"SetStepValue(501|3|St_Status|Passed)"},
       "0"},
      {"GetStepValue",
       {{"GetStepValue", {0, {"Passed"}}}},
       [] {
         // The server's word is handed to the caller as it stands; the row expects Passed, not a
         // localized name.
         char value[1023] = "-";
         return Show(lc::GetStepValue(501, 3, "ST_STATUS", value), value);
       },
       {"GetStepValue(501|3|ST_STATUS)"},
       "0 Passed"},
      {"GetStepFieldSize",
       {{"GetStepFieldSize", {0, {}, {60}}}},
       [] {
         int32_t size = -1;
         return Show(lc::GetStepFieldSize("ST_DESC", &size), size);
       },
       {"GetStepFieldSize(ST_DESC)"},
       "0 60"},
      {"DeleteStep", {{"DeleteStep", {0}}}, [] { return Show(lc::DeleteStep(501, 3)); }, {"DeleteStep(501|3)"}, "0"},
      {"CreateStepList",
       {{"CreateStepList", {0, {}, {5}}}},
       [] {
         int32_t size = -1;
         return Show(lc::CreateStepList("SELECT 4", &size), size);
       },
       {"CreateStepList(SELECT 4)"},
       "0 5"},
      {"StepListMove",
       {{"StepListMove", {0, {}, {501, 3}}}},
       [] {
         int32_t run = -1, step = -1;
         return Show(lc::StepListMove(1, &run, &step), run, step);
       },
       {"StepListMove(1)"},
       "0 501 3"},
      {"GetResultLocation: a trailing backslash added",
       {{"GetRunLocation", {0, {"\\\\filer\\res\\r1"}}}},
       [] {
         // The request goes out as GetRunLocation with the run alone; the leading 1 is not sent.
         // Backslashes are doubled in the source, so the server's text ends in r1 and the caller's
         // in r1 with one backslash, ready for a file name to be appended.
         char location[1023] = "-";
         return Show(lc::GetResultLocation(1, 501, location), location);
       },
       {"GetRunLocation(501)"},
       "0 \\\\filer\\res\\r1\\"},
  };
}

// The same table also runs against a server in a process of its own, so a new row should rely on
// the noted calls and the shown outputs, not on state inside the server.
TEST_F(LegacyCallsTest, TestInstancesCyclesRunsAndSteps) { RunRows(RunAndStepRows()); }

// No server is started, and both calls give 1, which differs from 0 for found and -1 for missing.
// A caller that merely tests for nonzero would take a missing server for a missing cycle; the last
// error tells them apart.
TEST_F(LegacyCallsTest, ExistenceQuestionsWithoutAServerAnswerOne) {
  EXPECT_EQ(lc::CycleExists("C1"), 1);
  EXPECT_EQ(lc::TestInCycleExists("C1", 4), 1);
  EXPECT_EQ(LastError(), "QvAPI server is not initialized");
}

TEST_F(LegacyCallsTest, AddStepToRunExWithoutTheNewInterfaceAddsAPlainStep) {
  // The flag is cleared before the server starts, so the binding meets a server without the 6.0
  // interface from its first request. The start is explicit because this test makes its call
  // directly and not through RunRows.
  script_->link60 = false;
  StartServer();
  int32_t number = -1;
  EXPECT_EQ(lc::AddStepToRunEx(4, 501, "s", kPassedJa.c_str(), "d", "/p", 1, 2, &number), 0);
  // The plain method has no place for the mode, so the 2 is dropped and the noted call ends with
  // the line, 1. The status is still translated on this path.
  EXPECT_EQ(script_->calls, (std::vector<std::string>{"AddStepToRun(4|501|s|Passed|d|/p|1)"}));
}

}  // namespace qv::flatapi::testing
