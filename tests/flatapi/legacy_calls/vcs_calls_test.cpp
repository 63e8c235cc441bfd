// Version control in legacy mode.
#include <string>

#include "flatapi/legacy_calls/vcs_calls.h"
#include "tests/flatapi/legacy_calls/legacy_call_rows.h"

namespace qv::flatapi::testing {

namespace lc = qv::flatapi::legacy_calls;

// Builds the record that GetCheckOutInfo answers with. All four values are text, "locked"
// included, so the rows can vary its case. IsLockedTest, IsTestCheckedOut and IsTestEditable are
// all tested against this one record.
std::string CheckOut(const std::string& folder, const std::string& locked, const std::string& by,
                     const std::string& user) {
  return NamedRecord({{"checkout_folder", folder}, {"locked", locked}, {"locked_by", by}, {"user", user}});
}

// One row of IsTestCheckedOut: the server's answer, the result and state.
Row CheckedOutRow(const std::string& label, LegacyAnswer answer, const std::string& expected) {
  // The answer is taken by value and moved into the row. The test number is always 4, so these
  // rows differ only in the answer and what is made of it.
  return {label, {{"GetCheckOutInfo", std::move(answer)}},
          [] {
            int32_t state = -1;
            // A filled checkout folder gives state 1, locked or not. Without one, "true" with bob
            // as holder and alice as user gives 2, while "TRUE" gives 0 because the case counts.
            // The answers 33 and 36 become result 0 with state 0; another answer, such as 7, is
            // returned, also with state 0.
            const int32_t r = lc::IsTestCheckedOut(4, &state);
            return Show(r, state);
          },
          {"GetCheckOutInfo(4)"}, expected};
}

// The rows with an empty script and no expected calls, DeleteVcsDb and RemoveTestFromVcs, have
// fixed results, 1 and 33. Elsewhere the expected server member may have another name than the
// function: CheckoutTest calls Checkout, and GetTestVersionFile calls GetVerFile.
std::vector<Row> VcsRows() {
  return {
      {"CreateVcsDb", {{"CreateVcsDb", {0}}}, [] { return Show(lc::CreateVcsDb()); }, {"CreateVcsDb()"}, "0"},
      {"DeleteVcsDb: no call, 1", {}, [] { return Show(lc::DeleteVcsDb()); }, {}, "1"},
      {"RemoveTestFromVcs: no call, 33", {}, [] { return Show(lc::RemoveTestFromVcs(4)); }, {}, "33"},
      {"ConnectToVcsDb", {{"ConnectToVcsDb", {5}}}, [] { return Show(lc::ConnectToVcsDb("alice", "pw")); },
       {"ConnectToVcsDb(alice|pw)"}, "5"},
      {"IsVersionControlSupported: 0 sets the flag",
       {{"ConnectToVcsDb", {0}}},
       [] {
         // Starts at -1 so that a flag cleared to 0 can be told from one never written.
         int32_t flag = -1;
         // Support is found out by connecting: the answer 0 sets the flag to 1, and the result
         // stays 0.
         const int32_t r = lc::IsVersionControlSupported("alice", "pw", &flag);
         return Show(r, flag);
       },
       {"ConnectToVcsDb(alice|pw)"},
       "0 1"},
      {"IsVersionControlSupported: another answer clears it",
       {{"ConnectToVcsDb", {34}}},
       [] {
         int32_t flag = -1;
         // The answer 34 is passed on as the result, and the flag is written as 0 instead of being
         // left at -1.
         const int32_t r = lc::IsVersionControlSupported("alice", "pw", &flag);
         return Show(r, flag);
       },
       {"ConnectToVcsDb(alice|pw)"},
       "34 0"},
      {"IsVersionControlSupported: a failing call leaves 0 and 33",
       {{"ConnectToVcsDb", {0, {}, {}, E_FAIL, "down"}}},
       [] {
         int32_t flag = -1;
         // The failing call scripts a result of 0, which must not be read as support. The result
         // is 33, the flag 0, and the server's message "down" is kept.
         const int32_t r = lc::IsVersionControlSupported("alice", "pw", &flag);
         return Show(r, flag, LegacyBackEnd::Instance().LastError());
       },
       {"ConnectToVcsDb(alice|pw)"},
       "33 0 down"},
      {"AddTestToVcs", {{"AddTestToVcs", {0}}}, [] { return Show(lc::AddTestToVcs(4, "1.1", "first")); },
       {"AddTestToVcs(4|1.1|first)"}, "0"},
      {"CheckoutTest", {{"Checkout", {0}}}, [] { return Show(lc::CheckoutTest(4, "1.1", "c", 1, 0, 1)); },
       {"Checkout(4|1.1|c|1|0|1)"}, "0"},
      {"UnlockTest", {{"UnlockTest", {0}}}, [] { return Show(lc::UnlockTest(4, 1)); }, {"UnlockTest(4|1)"}, "0"},
      {"RemoveCheckedTest", {{"RemoveChecked", {0}}}, [] { return Show(lc::RemoveCheckedTest(4)); },
       {"RemoveChecked(4)"}, "0"},
      {"GetTestVersionFile", {{"GetVerFile", {0}}}, [] { return Show(lc::GetTestVersionFile(4, "1.2", "/tmp/v", 1)); },
       {"GetVerFile(4|1.2|/tmp/v|1)"}, "0"},
      {"CheckinTest", {{"Checkin", {0}}}, [] { return Show(lc::CheckinTest(4, "1.3", "done", 0, 1)); },
       {"Checkin(4|1.3|done|0|1)"}, "0"},
      {"GetTestVersions: a sized copy gives the full length",
       {{"GetVersions", {0, {"1.1,1.2,1.3"}}}},
       [] {
         char versions[5] = "-";
         // On entry the size is the room in the buffer, terminator included; on return it is the
         // full length of the text.
         int32_t size = 5;
         // "1.1,1.2,1.3" has 11 characters and the buffer takes 4 plus the terminator, so the copy
         // is "1.1," and the size 11. A caller can see from this that the text was cut.
         const int32_t r = lc::GetTestVersions(4, "*", versions, &size);
         return Show(r, versions, size);
       },
       {"GetVersions(4|*)"},
       "0 1.1, 11"},
      {"GetTestVersionsEx: the status carries the answer, the call succeeds",
       {{"GetVersions", {36}}},
       [] {
         char versions[256] = "-";
         int32_t status = -1;
         // Here the server's 36 goes into status and the function itself returns 0, so a caller
         // has to look at status to notice a refusal. The versions stay "-".
         const int32_t r = lc::GetTestVersionsEx(4, "*", versions, &status);
         return Show(r, versions, status);
       },
       {"GetVersions(4|*)"},
       "0 - 36"},
      {"GetTestVersionsEx: 255 bytes at most",
       {{"GetVersions", {0, {std::string(400, 'v')}}}},
       [] {
         char versions[256] = "-";
         int32_t status = -1;
         // 400 characters are cut to 255, which with the terminator fill the 256 bytes. No size is
         // passed in, so the limit is fixed in the call.
         const int32_t r = lc::GetTestVersionsEx(4, "*", versions, &status);
         return Show(r, std::string(versions).size(), status);
       },
       {"GetVersions(4|*)"},
       "0 255 0"},
      {"GetTestVersionInfo",
       {{"GetVersionInfo", {0, {"info"}}}},
       [] {
         char info[20] = "-";
         int32_t size = 20;
         const int32_t r = lc::GetTestVersionInfo(4, "1.1", info, &size);
         return Show(r, info, size);
       },
       {"GetVersionInfo(4|1.1)"},
       "0 info 4"},
      {"GetTestCheckoutInfo: another answer leaves the size",
       {{"GetCheckOutInfo", {3, {"x"}}}},
       [] {
         char info[20] = "-";
         int32_t size = 20;
         // With the answer 3 the text "x" is not copied, and the size keeps the 20 it came in with
         // instead of becoming a length.
         const int32_t r = lc::GetTestCheckoutInfo(4, info, &size);
         return Show(r, info, size);
       },
       {"GetCheckOutInfo(4)"},
       "3 - 20"},
      {"GetTestWorkingVersion",
       {{"GetCurrentVersion", {0, {"1.2"}}}},
       [] {
         char version[20] = "-";
         int32_t size = 20;
         // The size changes from the room given, 20, to the length of "1.2", 3.
         const int32_t r = lc::GetTestWorkingVersion(4, version, &size);
         return Show(r, version, size);
       },
       {"GetCurrentVersion(4)"},
       "0 1.2 3"},
      {"SetTestWorkingVersion: a failing call gives 33",
       {{"SetCurrentVersion", {0, {}, {}, E_FAIL, "no"}}},
       [] { return Show(lc::SetTestWorkingVersion(4, "1.2")); },
       {"SetCurrentVersion(4|1.2)"},
       "33"},
      {"IsLockedTest: locked in any case",
       {{"GetCheckOutInfo", {0, {CheckOut("", "TRUE", "bob", "alice")}}}},
       [] {
         // Starts at 5, which is neither of the two results, -1 for locked and 0 for not locked.
         int32_t locked = 5;
         // "TRUE" counts as locked here, unlike in IsTestCheckedOut, and locked is reported as -1
         // and not 1.
         const int32_t r = lc::IsLockedTest(4, &locked);
         return Show(r, locked);
       },
       {"GetCheckOutInfo(4)"},
       "0 -1"},
      {"IsLockedTest: not locked",
       {{"GetCheckOutInfo", {0, {CheckOut("", "false", "", "alice")}}}},
       [] {
         int32_t locked = 5;
         const int32_t r = lc::IsLockedTest(4, &locked);
         return Show(r, locked);
       },
       {"GetCheckOutInfo(4)"},
       "0 0"},
      CheckedOutRow("IsTestCheckedOut: by this user", {0, {CheckOut("/co", "true", "alice", "alice")}}, "0 1"),
      CheckedOutRow("IsTestCheckedOut: locked by another", {0, {CheckOut("", "true", "bob", "alice")}}, "0 2"),
      CheckedOutRow("IsTestCheckedOut: checked out, not locked", {0, {CheckOut("/co", "false", "", "alice")}}, "0 1"),
      CheckedOutRow("IsTestCheckedOut: the case counts", {0, {CheckOut("", "TRUE", "bob", "alice")}}, "0 0"),
      CheckedOutRow("IsTestCheckedOut: no version control (33)", {33}, "0 0"),
      CheckedOutRow("IsTestCheckedOut: no version control (36)", {36}, "0 0"),
      CheckedOutRow("IsTestCheckedOut: another answer", {7}, "7 0"),
      {"IsTestEditable: not checked out",
       {{"GetCheckOutInfo", {0, {CheckOut("", "false", "", "alice")}}}},
       [] {
         int32_t editable = -1;
         // A test under version control that nobody has checked out is not editable, although the
         // call succeeds.
         const int32_t r = lc::IsTestEditable(4, &editable);
         return Show(r, editable);
       },
       {"GetCheckOutInfo(4)"},
       "0 0"},
      {"IsTestEditable: no version control",
       {{"GetCheckOutInfo", {34}}},
       [] {
         int32_t editable = -1;
         // The answer 34 means there is no version control to respect: it is turned into result 0,
         // and the test counts as editable.
         const int32_t r = lc::IsTestEditable(4, &editable);
         return Show(r, editable);
       },
       {"GetCheckOutInfo(4)"},
       "0 1"},
  };
}

TEST_F(LegacyCallsTest, VersionControl) { RunRows(VcsRows()); }

// Both flags go off before the server starts, so the calls find no extension to work with.
TEST_F(LegacyCallsTest, VersionControlWithoutTheExtensionAnswers33) {
  script_->link55 = false;
  script_->link60 = false;
  StartServer();
  int32_t editable = -1, state = -1;
  // The result is 33 here, where the row above turns a server answer of 34 into 0; editable is set
  // to 1 in both cases.
  EXPECT_EQ(lc::IsTestEditable(4, &editable), 33);
  // Only a part of the message is looked for, so other text may stand around it. The check comes
  // before the next call, which could replace the message.
  EXPECT_NE(LastError().find("Please install appropriate version of QvAPI server."), std::string::npos);
  EXPECT_EQ(lc::IsTestCheckedOut(4, &state), 33);
  // Still 1, as this function has a fixed result and does not depend on the extension.
  EXPECT_EQ(lc::DeleteVcsDb(), 1);
  EXPECT_EQ(editable, 1);
  // The state was -1 before the call, so 0 shows that it is written even when the result is 33.
  EXPECT_EQ(state, 0);
  EXPECT_TRUE(script_->calls.empty());
}

}  // namespace qv::flatapi::testing
