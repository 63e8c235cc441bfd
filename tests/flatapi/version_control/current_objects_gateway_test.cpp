// The current-object exports against the real object model at the loopback
// gateway: objects of the held connection in the host's variants, the
// answers without a project, and the server's clock.
#include <gtest/gtest.h>

#include <string>

#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/clean_up.h"
#include "flatapi/qvclient.h"
#include "flatapi/session/current_objects_connection.h"
#include "flatapi/state/process_state.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/flatapi/support/held_forwarder.h"
#include "tests/gateway/sample_project/sample_defects.h"

namespace qv::flatapi {
namespace {

std::string ErrorText() {
  char buffer[1023];
  QvAPI_GetLastErrorString(buffer);
  return buffer;
}

VARIANT& RawOf(QvVariant& value) { return *reinterpret_cast<VARIANT*>(&value); }

class CurrentObjects : public qv::testing::ConnectionSession {
 protected:
  CurrentObjects() { Clean(); }
  ~CurrentObjects() override { Clean(); }

  void SetUp() override {
    CComPtr<IQvConnection13> opened = Opened();
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&real_)), S_OK);
    qv::testing::HoldForwarder(real_.get(), 10, 0);
  }
  void TearDown() override {
    Clean();
    if (real_) CallMethod(real_.get(), u"ReleaseConnection");
  }
  static void Clean() {
    // The second connection goes as the library's unload lets it go: not
    // kept past the gateway it is logged into.
    CurrentObjectsConnection::Instance().Release();
    DiscardRunBookAndCaches();
    ProcessState::Instance().Reset();
  }

  gateway::SampleDefects entities_{gateway_};
  CComPtr<IDispatch> real_;
};

TEST_F(CurrentObjects, HandsOutTheHeldConnectionsObjects) {
  QvVariant value{};
  ASSERT_EQ(QvAPI_CurrentTest(1, &value), 0) << ErrorText();
  ASSERT_EQ(RawOf(value).vt, VT_DISPATCH);
  EXPECT_EQ(GetProperty(RawOf(value).pdispVal, u"Name").AsText(), "Sign in");
  VariantClear(&RawOf(value));

  ASSERT_EQ(QvAPI_GetCurrentConnection(&value), 0) << ErrorText();
  ASSERT_EQ(RawOf(value).vt, VT_DISPATCH);
  EXPECT_TRUE(GetProperty(RawOf(value).pdispVal, u"ProjectConnected").AsBool());
  VariantClear(&RawOf(value));

  // Runs only above 720.
  qv::testing::HoldForwarder(real_.get(), 7, 2);
  EXPECT_EQ(QvAPI_CurrentRun(1, &value), 556);
  EXPECT_EQ(ErrorText(), "QvAPI_CurrentRun is not supported");
  EXPECT_EQ(QvAPI_CurrentTest(1, &value), 0) << ErrorText();
  VariantClear(&RawOf(value));
  qv::testing::HoldForwarder(real_.get(), 7, 1);
  EXPECT_EQ(QvAPI_CurrentTest(1, &value), 2);
  EXPECT_EQ(ErrorText(), "QvAPI_CurrentTest is not supported");
  EXPECT_EQ(QvAPI_GetServerTime(nullptr), 2);
  EXPECT_EQ(ErrorText(), "QvAPI_CurrentTestSet is not supported");
}

// A test instance comes from a second connection of the library's own,
// logged into the held session's project on first use and kept until the
// disconnect.
TEST_F(CurrentObjects, HandsOutATestInstanceThroughASecondConnection) {
  entities_.Update([](gateway::ProjectStore& store) {
    store.Insert(u"TESTCYCL", 9,
                 {{u"TC_CYCLE_ID", u"0"}, {u"TC_TEST_ID", u"1"}, {u"TC_TEST_INSTANCE", u"1"},
                  {u"TC_STATUS", u"Passed"}, {u"TC_TESTCYCLE_VER_STAMP", u"1"}});
  });
  const gateway::SampleAccount account = gateway::SampleProject::Account();
  ProcessState& state = ProcessState::Instance();
  state.SetSessionServer(gateway_.BaseUrl());
  state.SetSessionDomain(qv::text::Utf16ToUtf8(gateway::SampleProject::kDomain));
  state.SetSessionProject(qv::text::Utf16ToUtf8(gateway::SampleProject::kProject));
  state.SetSessionUser(qv::text::Utf16ToUtf8(account.user));
  ASSERT_TRUE(state.SetSessionPassword(qv::text::Utf16ToUtf8(account.password)));
  const std::size_t logins = CallsOf(u"ConnectProject").size();

  for (int call = 0; call < 2; ++call) {
    QvVariant value{};
    ASSERT_EQ(QvAPI_CurrentTSTest("default", 1, -1, &value), 0) << call << ": " << ErrorText();
    ASSERT_EQ(RawOf(value).vt, VT_DISPATCH) << call;
    EXPECT_EQ(GetProperty(RawOf(value).pdispVal, u"ID").AsInt(), 9) << call;
    VariantClear(&RawOf(value));
  }
  // One login for both calls: the second connection is kept.
  EXPECT_EQ(CallsOf(u"ConnectProject").size(), logins + 1);

  QvVariant value{};
  EXPECT_EQ(QvAPI_CurrentTSTest("No such set", 1, -1, &value), 2);
  EXPECT_EQ(ErrorText(), "Wrong TestSet name:No such set");
}

// No project open: 1 with the reason; the test-set test's variant is left
// as the host passed it.
TEST_F(CurrentObjects, AnswersWithoutAProject) {
  CallMethod(real_.get(), u"DisconnectProject");
  QvVariant value{};
  RawOf(value).vt = VT_I4;
  RawOf(value).lVal = 7;
  EXPECT_EQ(QvAPI_CurrentTest(1, &value), 1);
  EXPECT_EQ(ErrorText(), "Connection is not available.");
  EXPECT_EQ(RawOf(value).vt, VT_NULL);
  RawOf(value).vt = VT_I4;
  RawOf(value).lVal = 7;
  EXPECT_EQ(QvAPI_CurrentTSTest("Sprint", 1, -1, &value), 1);
  EXPECT_EQ(ErrorText(), "Connection is not available.");
  EXPECT_EQ(RawOf(value).vt, VT_I4);

  // No connection held (the server's version stays known).
  ProcessState::Instance().HoldConnection(nullptr);
  EXPECT_EQ(QvAPI_GetCurrentConnection(&value), 2);
  EXPECT_EQ(ErrorText(), "");
  EXPECT_EQ(RawOf(value).vt, VT_NULL);
  double when = 0;
  EXPECT_EQ(QvAPI_GetServerTime(&when), 2);
}

TEST_F(CurrentObjects, TellsTheServersTime) {
  const double before = GetProperty(real_.get(), u"ServerTime").Raw().date;
  double when = 0;
  ASSERT_EQ(QvAPI_GetServerTime(&when), 0) << ErrorText();
  const double after = GetProperty(real_.get(), u"ServerTime").Raw().date;
  EXPECT_LE(before, when);
  EXPECT_LE(when, after);
  EXPECT_GT(when, 0.0);
}

}  // namespace
}  // namespace qv::flatapi
