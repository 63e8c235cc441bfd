// The version-control exports against the real object model at the
// loopback gateway: the sample tests are versioned ("MANUAL" under version
// control, "FLOW" not), the gateway keeps their versions and check-outs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "client/core/records/frec.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/clean_up.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/flatapi/support/held_forwarder.h"
#include "tests/gateway/lib/answer.h"
#include "tests/gateway/sample_project/sample_defects.h"

namespace qv::flatapi {
namespace {

// Row ids in the sample TEST table. The first two are of a type listed in "TypesUnderVcs", kFlow
// is of a type that is not.
constexpr long kManual = 1;
constexpr long kOtherManual = 2;
constexpr long kFlow = 3;

// In the assertions this is streamed after <<, which gtest evaluates only on failure, so the text
// read is the one left by the call that failed.
std::string LastError() {
  char buffer[1023];
  QvAPI_GetLastErrorString(buffer);
  return buffer;
}

// The library keeps its connection and caches in process-wide state, so the fixture cleans before
// and after each test; otherwise a connection held by one test would be seen by the next. A test
// opens the real object model connection and holds it through a forwarder that tells the library
// which server version it talks to.
class VersionControl : public qv::testing::ConnectionSession {
 protected:
  VersionControl() { Clean(); }
  ~VersionControl() override { Clean(); }

  void SetUp() override {
    // Version control and both parameters are set before the connection is opened, so the session
    // finds them from its start.
    project_.SetVersionControl(true);
    project_.SetProjectParameter(u"VCS", u"Y");
    // The list has an empty first entry and "manual" in lower case, while the sample type is
    // "MANUAL". The tests on kManual therefore also show that case does not matter: without a
    // match the test would count as a type outside version control.
    project_.SetProjectParameter(u"TypesUnderVcs", u" ,manual, QUICKTEST_TEST");
    CComPtr<IQvConnection13> opened = Opened();
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&real_)), S_OK);
    Hold(10, 0);
  }
  void TearDown() override {
    // The library's hold goes first, then the connection itself is released. real_ is still null
    // when SetUp stopped at an assertion before the query.
    Clean();
    if (real_) CallMethod(real_.get(), u"ReleaseConnection");
  }
  static void Clean() {
    DiscardRunBookAndCaches();
    ProcessState::Instance().Reset();
  }
  // Can be called again within a test: the real connection stays the same and only the server
  // version told to the library changes.
  void Hold(long major, long minor) { qv::testing::HoldForwarder(real_.get(), major, minor); }

  // The server keeps version texts of three numbers; the sample store
  // keeps whole numbers, so its current-version answer is replaced.
  void SetVersionColumn(long, const std::u16string& version) {
    // The test id is not used, so every test asked about gets this version until the next call
    // replaces the handler. The lambda keeps its own copy of the text because it runs after the
    // caller's string is gone.
    gateway_.Handle(u"GetCurrentVersion", [version](const gateway::GatewayRequest&) -> gateway::Reply {
      CFrec answer;
      answer.Add(u"CURVERSION", version);
      return gateway::Answer().Text(answer.WriteText().Str());
    });
  }
  // Counts from the start of the session, so a test mostly compares with a count taken earlier.
  std::size_t Requests(std::u16string_view function) { return CallsOf(function).size(); }

  gateway::SampleDefects entities_{gateway_};
  CComPtr<IDispatch> real_;
};

// Check out, change nothing, check in without naming a version: the
// version after the current one goes to the server, and the states on the
// way say who may edit.
TEST_F(VersionControl, ChecksATestOutAndInAsTheNextVersion) {
  // Results start at -1, a value no export answers with here, so a call that returns 0 without
  // writing its result is noticed.
  int32_t supported = -1;
  EXPECT_EQ(QvAPI_IsVersionControlSupported(nullptr, nullptr, &supported), 0) << LastError();
  EXPECT_EQ(supported, 1);

  int32_t state = -1;
  // The states are 0 for checked out by nobody, 1 for the current user and 2 for another user.
  EXPECT_EQ(QvAPI_IsTestCheckedOut(kManual, &state), 0) << LastError();
  EXPECT_EQ(state, 0);
  EXPECT_EQ(QvAPI_CheckOutDlg(kManual, nullptr), 0) << LastError();
  EXPECT_EQ(QvAPI_IsTestCheckedOut(kManual, &state), 0) << LastError();
  EXPECT_EQ(state, 1);
  int32_t flag = -1;
  // The user's own check-out makes the test locked and editable at once.
  EXPECT_EQ(QvAPI_IsLockedTest(kManual, &flag), 0) << LastError();
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(QvAPI_IsTestEditable(kManual, &flag), 0) << LastError();
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(QvAPI_CheckoutTest(kManual, "1", "", 1, 0, 1), 33);
  EXPECT_EQ(LastError(), "Sorry, test is already check out by Current User");

  // The next version counts up the last part, a part at 1000 carrying
  // into the one before.
  const struct {
    const char16_t* current;
    const char16_t* next;
  } versions[] = {{u"1.1.1", u"1.1.2"}, {u"1.1.999", u"1.2.1"}};
  for (const auto& v : versions) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(v.current));
    // The first round uses the check-out made by QvAPI_CheckOutDlg above. Its check-in ends that
    // check-out, so later rounds need a new one.
    if (&v != versions) {
      ASSERT_EQ(QvAPI_CheckoutTest(kManual, "", "next", 1, 0, 1), 0) << LastError();
    }
    // Must come before the check-in, which works out the next version from this answer: 1.1.999
    // goes to the server as 1.2.1.
    SetVersionColumn(kManual, v.current);
    char current[1023] = "";
    EXPECT_EQ(QvAPI_CurrentVersion(kManual, current), 0) << LastError();
    EXPECT_EQ(current, qv::text::Utf16ToUtf8(v.current));
    const std::size_t before = Requests(u"CheckIn");
    EXPECT_EQ(QvAPI_CheckinDlg(kManual, nullptr), 0) << LastError();
    const auto checkins = CallsOf(u"CheckIn");
    // Exactly one new request, which also makes sure that back() below has an element to return.
    ASSERT_EQ(checkins.size(), before + 1);
    EXPECT_EQ(ItemOf(checkins.back().TextInput(0), u"VERSION"), v.next) << qv::text::Utf16ToUtf8(checkins.back().recordText);
    EXPECT_EQ(QvAPI_IsTestCheckedOut(kManual, &state), 0) << LastError();
    EXPECT_EQ(state, 0);
  }

  // A version the host names goes as it is.
  EXPECT_EQ(QvAPI_CheckoutTest(kManual, "", "again", 1, 0, 1), 0) << LastError();
  // The current version is still answered as 1.1.999, so a counted version would be 1.2.1; finding
  // 2.0.0 shows that the host's text was used.
  EXPECT_EQ(QvAPI_CheckinDlg(kManual, "2.0.0"), 0) << LastError();
  EXPECT_NE(CallsOf(u"CheckIn").back().recordText.find(u"2.0.0"), std::u16string::npos);
}

TEST_F(VersionControl, TheVersionLimitIsAFailure) {
  EXPECT_EQ(QvAPI_CheckoutTest(kManual, "", "", 1, 0, 1), 0) << LastError();
  SetVersionColumn(kManual, u"999.999.999");
  // An empty version counts as none, just like null. The next version is worked out before the
  // server is asked, so the failure leaves no CheckIn request behind.
  EXPECT_EQ(QvAPI_CheckinDlg(kManual, ""), 33);
  EXPECT_EQ(LastError(), "Version string exceeds maximum limit");
  EXPECT_EQ(Requests(u"CheckIn"), 0u);
}

// Another user's check-out: 2 for this user, a locking check-out refused
// with the holder's name before the server is asked.
TEST_F(VersionControl, AnotherUsersCheckoutIsNotEditable) {
  entities_.Requests().SetCheckedOutBy(u"TEST", kOtherManual, u"bruno");
  entities_.Update([](gateway::ProjectStore& store) { store.Update(u"TEST", kOtherManual, u"TS_VC_VERSION_NUMBER", u"1"); });
  int32_t state = -1;
  EXPECT_EQ(QvAPI_IsTestCheckedOut(kOtherManual, &state), 0) << LastError();
  EXPECT_EQ(state, 2);
  int32_t editable = -1;
  EXPECT_EQ(QvAPI_IsTestEditable(kOtherManual, &editable), 0) << LastError();
  EXPECT_EQ(editable, 0);
  const std::size_t checkouts = Requests(u"CheckOut");
  // The fourth argument is the lock flag. The unchanged CheckOut count below shows that the
  // refusal came without a request.
  EXPECT_EQ(QvAPI_CheckoutTest(kOtherManual, "1", "", 1, 0, 1), 33);
  EXPECT_EQ(LastError(), "Sorry, Test is already checked out by bruno");
  EXPECT_EQ(Requests(u"CheckOut"), checkouts);
  // Without the lock flag the object model is asked and answers.
  EXPECT_EQ(QvAPI_CheckoutTest(kOtherManual, "1", "", 0, 0, 1), 33);
  // Only some text is expected, since the wording comes from the object model and not from the
  // library.
  EXPECT_FALSE(LastError().empty());
}

// A type outside "TypesUnderVcs" may always be edited; its version control
// is not asked.
TEST_F(VersionControl, ATypeNotUnderVersionControlMayBeEdited) {
  const std::size_t refreshes = Requests(u"RefreshVcsInfo");
  int32_t state = -1;
  EXPECT_EQ(QvAPI_IsTestCheckedOut(kFlow, &state), 0) << LastError();
  // Nobody checked this test out, yet the state is 1: for such a type it means only that the user
  // may edit.
  EXPECT_EQ(state, 1);
  EXPECT_EQ(Requests(u"RefreshVcsInfo"), refreshes);
}

// Records and texts into the host's buffers: at most size - 1 bytes and a
// NUL, the size then the whole length.
TEST_F(VersionControl, AnswersFitTheHostsBuffers) {
  char whole[1023] = "";
  // The size goes in as the buffer's capacity and comes back as the length of the whole text
  // without its NUL, so it must be set again before each call.
  int32_t size = sizeof whole;
  ASSERT_EQ(QvAPI_GetTestVersions(kManual, nullptr, whole, &size), 0) << LastError();
  const std::string record = whole;
  EXPECT_NE(record.find("ver_0"), std::string::npos) << record;
  EXPECT_EQ(size, static_cast<int32_t>(record.size()));

  char small[16];
  // The filler shows which bytes the call wrote.
  std::memset(small, '#', sizeof small);
  // With 10, nine bytes of text and a NUL at index 9 are written and index 10 keeps its '#'. The
  // size still comes back as the full length, which tells the host how much it missed.
  size = 10;
  ASSERT_EQ(QvAPI_GetTestVersions(kManual, nullptr, small, &size), 0) << LastError();
  EXPECT_EQ(std::string(small), record.substr(0, 9));
  EXPECT_EQ(small[10], '#');
  EXPECT_EQ(size, static_cast<int32_t>(record.size()));

  std::memset(small, '#', sizeof small);
  // The smallest case: there is room for the NUL alone, and the length is still reported.
  size = 1;
  ASSERT_EQ(QvAPI_GetTestWorkingVersion(kManual, small, &size), 0) << LastError();
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(small[1], '#');
  EXPECT_GT(size, 0);

  size = sizeof whole;
  ASSERT_EQ(QvAPI_GetTestVersionInfo(kManual, "1", whole, &size), 0) << LastError();
  EXPECT_NE(std::string(whole).find("Created"), std::string::npos) << whole;
  size = sizeof whole;
  ASSERT_EQ(QvAPI_GetTestVersionsEx(kManual, nullptr, whole, &size), 0) << LastError();
  EXPECT_NE(std::string(whole).find("version"), std::string::npos) << whole;
  size = 4;
  std::memset(small, '#', sizeof small);
  ASSERT_EQ(QvAPI_GetTestCheckoutInfo(kManual, small, &size), 0) << LastError();
  EXPECT_EQ(std::strlen(small), 3u);
  EXPECT_GT(size, 4);
}

// The roads before the work: no connection, servers without version
// control, the exports of the legacy server only.
TEST_F(VersionControl, AnswersBeforeAnyWork) {
  char buffer[64];
  int32_t size = sizeof buffer;
  int32_t out = 0;
  // The calls capture their buffers by reference and are run twice, first against a server version
  // without support and then without a connection.
  const struct {
    const char* name;
    std::function<int32_t()> call;
  } tests[] = {
      {"QvAPI_GetTestVersions", [&] { return QvAPI_GetTestVersions(kManual, nullptr, buffer, &size); }},
      {"QvAPI_GetTestVersionsEx", [&] { return QvAPI_GetTestVersionsEx(kManual, nullptr, buffer, &size); }},
      {"QvAPI_GetTestVersionInfo", [&] { return QvAPI_GetTestVersionInfo(kManual, "1", buffer, &size); }},
      {"QvAPI_GetTestWorkingVersion", [&] { return QvAPI_GetTestWorkingVersion(kManual, buffer, &size); }},
      {"QvAPI_GetTestCheckoutInfo", [&] { return QvAPI_GetTestCheckoutInfo(kManual, buffer, &size); }},
      {"QvAPI_IsTestEditable", [&] { return QvAPI_IsTestEditable(kManual, &out); }},
      {"QvAPI_IsTestCheckedOut", [&] { return QvAPI_IsTestCheckedOut(kManual, &out); }},
      {"QvAPI_CheckoutTest", [&] { return QvAPI_CheckoutTest(kManual, "1", "", 1, 0, 1); }},
      {"QvAPI_CheckinTest", [&] { return QvAPI_CheckinTest(kManual, "1", "", 1, 1); }},
      {"QvAPI_RemoveCheckedTest", [&] { return QvAPI_RemoveCheckedTest(kManual); }},
      {"QvAPI_UnlockTest", [&] { return QvAPI_UnlockTest(kManual, 1); }},
      {"QvAPI_AddTestToVcs", [&] { return QvAPI_AddTestToVcs(kManual, "1", ""); }},
      {"QvAPI_RemoveTestFromVcs", [&] { return QvAPI_RemoveTestFromVcs(kManual); }},
      {"QvAPI_IsLockedTest", [&] { return QvAPI_IsLockedTest(kManual, &out); }},
      {"QvAPI_IsVersionControlSupported", [&] { return QvAPI_IsVersionControlSupported("u", "p", &out); }},
  };
  Hold(7, 2);
  for (const auto& c : tests) {
    // The error text names the export that was called, so it is compared for each entry before the
    // next call replaces it.
    EXPECT_EQ(c.call(), 2) << c.name;
    EXPECT_EQ(LastError(), std::string(c.name) + " is not supported");
  }
  Hold(10, 0);
  const struct {
    const char* name;
    std::function<int32_t()> call;
  } legacy_only[] = {
      {"QvAPI_CreateVcsDb", [] { return QvAPI_CreateVcsDb(); }},
      {"QvAPI_DeleteVcsDb", [] { return QvAPI_DeleteVcsDb(); }},
      {"QvAPI_ConnectToVcsDb", [] { return QvAPI_ConnectToVcsDb("u", "p"); }},
      {"QvAPI_SetTestWorkingVersion", [] { return QvAPI_SetTestWorkingVersion(kManual, "1"); }},
      {"QvAPI_GetTestVersionFile", [] { return QvAPI_GetTestVersionFile(kManual, "1", "C:\\x", 1); }},
  };
  // These are refused even on the version where the exports above work.
  for (const auto& c : legacy_only) {
    EXPECT_EQ(c.call(), 2) << c.name;
    EXPECT_EQ(LastError(), std::string(c.name) + " is not supported");
  }
  // Drops the held connection. The same calls now answer 1 instead of 2, while
  // QvAPI_CurrentVersion reports the missing connection as 33.
  ProcessState::Instance().Reset();
  for (const auto& c : tests) EXPECT_EQ(c.call(), 1) << c.name;
  EXPECT_EQ(QvAPI_CurrentVersion(kManual, buffer), 33);
}

}  // namespace
}  // namespace qv::flatapi
