// Tests, defects and design steps in legacy mode.
#include <string>

#include "flatapi/legacy_calls/test_calls.h"
#include "tests/flatapi/legacy_calls/legacy_call_rows.h"

namespace qv::flatapi::testing {

namespace lc = qv::flatapi::legacy_calls;

// Wraps the stored error text in brackets so that a row can compare it inside its one expected
// string. An empty text then still shows, as "[]".
std::string Err() { return "[" + LegacyBackEnd::Instance().LastError() + "]"; }

// Each row holds a label, the scripted answers, the call to run, the server calls expected in
// return, and the text Show() should give. An answer lists the result first, then the strings and
// numbers handed back, and for a failing call the HRESULT and its message. The expected call text
// joins the arguments with "|", so an argument the wrapper drops or changes shows up there, apart
// from the result.
std::vector<Row> TestRows() {
  // 1021 letters plus the two bytes of "é" make 1023 bytes, one more than the 1022 that fit beside
  // the terminator in a char[1023].
  const std::string long_value = std::string(1021, 'a') + "\xC3\xA9";  // the cut falls inside "é"
  return {
      {"CreateTest: 55 counts as success, the type goes upper-cased",
       {{"CreateTest", {55, {"\\\\filer\\tests\\t1"}, {42}}}},
       [] {
         // The "-" here and the -1 below are start values that no scripted answer contains. A row
         // that expects them back proves that the call left its outputs alone.
         char path[1023] = "-";
         int32_t key = -1;
         // "manual" reaches the server as "MANUAL" and the answer 55 comes back as 0, with path
         // and key filled. The first argument, 1, does not appear in the expected call.
         const int32_t r = lc::CreateTest(1, "t1", "manual", "alice", 5, path, &key);
         return Show(r, path, key);
       },
       {"CreateTest(t1|MANUAL|alice|5)"},
       "0 \\\\filer\\tests\\t1 42"},
      {"CreateTest: another answer copies nothing",
       {{"CreateTest", {3, {"p"}, {42}}}},
       [] {
         char path[1023] = "-";
         int32_t key = -1;
         // Null strings are noted as empty ones, which gives "(|||0)". The answer 3 is returned as
         // it is, and the scripted "p" and 42 must not reach the outputs.
         const int32_t r = lc::CreateTest(0, nullptr, nullptr, nullptr, 0, path, &key);
         return Show(r, path, key);
       },
       {"CreateTest(|||0)"},
       "3 - -1"},
      {"CreateTest: a failing call keeps the initial result and copies nothing",
       {{"CreateTest", {0, {"p"}, {42}, E_FAIL, "server fell over"}}},
       [] {
         char path[1023] = "-";
         int32_t key = -1;
         // The script pairs the result 0 with E_FAIL, so the expected 1 cannot come from the
         // answer: it is the value the wrapper starts with. The server's message must be readable
         // afterwards through Err().
         const int32_t r = lc::CreateTest(0, "t", "x", "y", 1, path, &key);
         return Show(r, path, key, Err());
       },
       {"CreateTest(t|X|y|1)"},
       "1 - -1 [server fell over]"},
      {"CreateUniqueTest: the new name is cut at 20 characters; 55 is no success here",
       {{"CreateUniqueTest", {0, {"p1", "abcdefghijklmnopqrstuvwxyz"}, {7}}}},
       [] {
         char path[1023] = "-";
         char name[64] = "-";
         int32_t key = -1;
         // The scripted name has 26 letters and only "a" to "t", 20 of them, come back. The buffer
         // holds 64 bytes, so the limit belongs to the call and not to the space given.
         const int32_t r = lc::CreateUniqueTest(0, "t", "qtp", "bob", 3, path, &key, name);
         return Show(r, path, key, name);
       },
       {"CreateUniqueTest(t|QTP|bob|3)"},
       "0 p1 7 abcdefghijklmnopqrst"},
      {"CreateUniqueTest: 55",
       {{"CreateUniqueTest", {55, {"p1", "n"}, {7}}}},
       [] {
         char path[1023] = "-";
         char name[64] = "-";
         int32_t key = -1;
         // Unlike CreateTest, this call returns 55 unchanged and leaves path, key and name at
         // their start values, although the script supplies all three.
         return Show(lc::CreateUniqueTest(0, "t", "qtp", "bob", 3, path, &key, name), path, key, name);
       },
       {"CreateUniqueTest(t|QTP|bob|3)"},
       "55 - -1 -"},
      {"CopyTest: the type unchanged",
       {{"CopyTest", {0, {"copied"}, {9}}}},
       [] {
         char path[1023] = "-";
         int32_t key = -1;
         // "manual" stays in lower case here, where CreateTest and CreateUniqueTest raise it. The
         // 4 is passed on as the first server argument, and the leading 0 is dropped.
         return Show(lc::CopyTest(0, 4, "t", "manual", "carol", 2, path, &key), path, key);
       },
       {"CopyTest(4|t|manual|carol|2)"},
       "0 copied 9"},
      {"DeleteTest", {{"DeleteTest", {6}}}, [] { return Show(lc::DeleteTest(12)); }, {"DeleteTest(12)"}, "6"},
      {"TestExists: 19 hands back the number",
       {{"TestExists", {19, {}, {33}}}},
       [] {
         int32_t number = -1;
         // 19 is returned as it is, yet the number is still filled in. Together with the next two
         // rows this fixes the rule: 19 and 0 hand back the number, while 4 does not.
         return Show(lc::TestExists("t", 2, &number), number);
       },
       {"TestExists(t|2)"},
       "19 33"},
      {"TestExists: 0 hands back the number",
       {{"TestExists", {0, {}, {34}}}},
       [] {
         int32_t number = -1;
         return Show(lc::TestExists("t", 2, &number), number);
       },
       {"TestExists(t|2)"},
       "0 34"},
      {"TestExists: another answer does not",
       {{"TestExists", {4, {}, {35}}}},
       [] {
         int32_t number = -1;
         // The script offers 35, but the answer 4 keeps it from being copied, so the number stays
         // -1.
         return Show(lc::TestExists("t", 2, &number), number);
       },
       {"TestExists(t|2)"},
       "4 -1"},
      {"TestIsLegal: the first argument is not passed",
       {{"TestIsLegal", {0}}},
       [] { return Show(lc::TestIsLegal(99, 5, "/share/t")); },
       {"TestIsLegal(5|/share/t)"},
       "0"},
      {"SetTestValue", {{"SetTestValue", {0}}}, [] { return Show(lc::SetTestValue(1, "TS_NAME", "x'y")); },
       {"SetTestValue(1|TS_NAME|x'y)"}, "0"},
      {"GetTestValue: 1022 bytes at most, a character kept whole",
       {{"GetTestValue", {0, {long_value}}}},
       [] {
         char value[1023] = "-";
         // A cut at 1022 bytes would keep the first byte of "é" without its second. The call drops
         // that byte too, so 1021 letters remain.
         const int32_t r = lc::GetTestValue(1, "TS_DESC", value);
         const std::string got = value;
         // The size and the comparison are shown instead of the text, which keeps the expected
         // string short: "0 1021 1".
         return Show(r, got.size(), got == std::string(1021, 'a'));
       },
       {"GetTestValue(1|TS_DESC)"},
       "0 1021 1"},
      {"GetTestFieldSize",
       {{"GetTestFieldSize", {0, {}, {255}}}},
       [] {
         int32_t size = -1;
         return Show(lc::GetTestFieldSize("TS_NAME", &size), size);
       },
       {"GetTestFieldSize(TS_NAME)"},
       "0 255"},
      {"GetTestFullPath",
       {{"GetTestFullPath", {0, {"/repo/t"}}}},
       [] {
         char path[1023] = "-";
         // Only the 3 reaches the server; the leading 1 is dropped, as it is for FindTestByPath
         // below.
         return Show(lc::GetTestFullPath(1, 3, path), path);
       },
       {"GetTestFullPath(3)"},
       "0 /repo/t"},
      {"GetTestSubjectPath",
       {{"GetTestSubjectPath", {0, {"Subject\\A"}}}},
       [] {
         char path[1023] = "-";
         return Show(lc::GetTestSubjectPath(3, path), path);
       },
       {"GetTestSubjectPath(3)"},
       "0 Subject\\A"},
      {"GetTestSubjectPathWithName: no length limit",
       {{"GetTestSubjectPath", {0, {std::string(3000, 'p')}}}},
       [] {
         std::string path;
         // This uses the same server member as GetTestSubjectPath but fills a std::string, so all
         // 3000 characters arrive. The call stands in its own statement because C++ does not fix
         // the order of arguments, and path.size() must be read after it.
         const int32_t r = lc::GetTestSubjectPathWithName(3, path);
         return Show(r, path.size());
       },
       {"GetTestSubjectPath(3)"},
       "0 3000"},
      {"FindTestByPath",
       {{"FindTestByPath", {0, {}, {17}}}},
       [] {
         int32_t key = -1;
         return Show(lc::FindTestByPath(1, "/repo/t", &key), key);
       },
       {"FindTestByPath(/repo/t)"},
       "0 17"},
      {"FindTestBySubjectPath",
       {{"FindTestBySubjectPath", {0, {}, {18}}}},
       [] {
         int32_t key = -1;
         return Show(lc::FindTestBySubjectPath("Subject\\A\\t", &key), key);
       },
       {"FindTestBySubjectPath(Subject\\A\\t)"},
       "0 18"},
      {"CreateTestList",
       {{"CreateTestList", {0, {}, {4}}}},
       [] {
         int32_t size = -1;
         return Show(lc::CreateTestList("SELECT TS_TEST_ID FROM TEST", &size), size);
       },
       {"CreateTestList(SELECT TS_TEST_ID FROM TEST)"},
       "0 4"},
      {"TestListMove",
       {{"TestListMove", {0, {}, {21}}}},
       [] {
         int32_t key = -1;
         // The argument 1 is the position asked for in the call, and 21 is the key handed back;
         // the two must not be mixed up.
         return Show(lc::TestListMove(1, &key), key);
       },
       {"TestListMove(1)"},
       "0 21"},
      {"CreateBug",
       {{"CreateBug", {0, {}, {77}}}},
       [] {
         int32_t key = -1;
         return Show(lc::CreateBug(&key), key);
       },
       {"CreateBug()"},
       "0 77"},
      {"DeleteBug", {{"DeleteBug", {0}}}, [] { return Show(lc::DeleteBug(77)); }, {"DeleteBug(77)"}, "0"},
      {"SetBugValue", {{"SetBugValue", {2}}}, [] { return Show(lc::SetBugValue(77, "BG_STATUS", "Open")); },
       {"SetBugValue(77|BG_STATUS|Open)"}, "2"},
      {"CreateDesStep",
       {{"CreateDesStep", {0, {}, {5}}}},
       [] {
         int32_t key = -1;
         return Show(lc::CreateDesStep(3, "Step 1", "press", &key), key);
       },
       {"CreateDesStep(3|Step 1|press)"},
       "0 5"},
      {"DeleteDesStep", {{"DeleteDesStep", {0}}}, [] { return Show(lc::DeleteDesStep(3, 5)); },
       {"DeleteDesStep(3|5)"}, "0"},
      {"SetDesStepValue", {{"SetDesStepValue", {0}}},
       [] { return Show(lc::SetDesStepValue(3, 5, "DS_EXPECTED", "ok")); }, {"SetDesStepValue(3|5|DS_EXPECTED|ok)"},
       "0"},
      {"GetDesStepValue",
       {{"GetDesStepValue", {0, {"ok"}}}},
       [] {
         char value[1023] = "-";
         return Show(lc::GetDesStepValue(3, 5, "DS_EXPECTED", value), value);
       },
       {"GetDesStepValue(3|5|DS_EXPECTED)"},
       "0 ok"},
      {"GetDesStepFieldSize",
       {{"GetDesStepFieldSize", {0, {}, {40}}}},
       [] {
         int32_t size = -1;
         return Show(lc::GetDesStepFieldSize("DS_NAME", &size), size);
       },
       {"GetDesStepFieldSize(DS_NAME)"},
       "0 40"},
      {"CreateDesStepList",
       {{"CreateDesStepList", {0, {}, {2}}}},
       [] {
         int32_t size = -1;
         return Show(lc::CreateDesStepList("SELECT DS_ID FROM DESSTEPS", &size), size);
       },
       {"CreateDesStepList(SELECT DS_ID FROM DESSTEPS)"},
       "0 2"},
      {"DesStepListMove",
       {{"DesStepListMove", {0, {}, {3, 6}}}},
       [] {
         int32_t key = -1, step = -1;
         // Two numbers come back in one answer, and their order matters: the first, 3, goes to key
         // and the second, 6, to step.
         return Show(lc::DesStepListMove(2, &key, &step), key, step);
       },
       {"DesStepListMove(2)"},
       "0 3 6"},
  };
}

// All rows run in this one test, so a new case needs only a new entry in TestRows().
TEST_F(LegacyCallsTest, TestsDefectsAndDesignSteps) { RunRows(TestRows()); }

// Without a server a probing call says why; a call on the held reference
// says nothing.
TEST_F(LegacyCallsTest, WithoutAServerTheInitialResultComesBack) {
  int32_t key = -1;
  EXPECT_EQ(lc::CreateBug(&key), 1);
  // The text is checked before the next call, because that call replaces it.
  EXPECT_EQ(LastError(), "QvAPI server is not initialized");
  EXPECT_EQ(lc::SetTestValue(1, "f", "v"), 1);
  // An empty text here also shows that the message left by CreateBug does not linger after a later
  // call that fails silently.
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(key, -1);
  // Both calls gave 1 without reaching the scripted server, so that 1 is the wrappers' own and not
  // an answer.
  EXPECT_TRUE(script_->calls.empty());
}

}  // namespace qv::flatapi::testing
