// Sessions that end and begin while a keep-alive thread runs: what the
// thread of an old session may still report, and what a new session starts
// from.
#include <algorithm>
#include <thread>

#include "platform/text/utf.h"
#include "tests/transport/link/link_fixture.h"
#include "transport/errors/transport_errors.h"

namespace qv::transport::testing {
namespace {

using gateway::Answer;
using gateway::Exchange;
using std::chrono::milliseconds;

class SessionChange : public LinkTest {
 protected:
  static Exchange LoginAnswer(long long sessionId, std::u16string token) {
    return Answer().Text(u"welcome").Int(sessionId).Text(token).Int(1000).Int(0).ToExchange();
  }
  Failure Login() {
    return Run([&] {
      std::u16string answer;
      link_->Login(u"{User: \"alice\"}", answer);
    });
  }
  Failure Call(std::u16string function = u"GetBugValue") {
    return Run([&] {
      std::u16string answer;
      link_->GenericFRecCall(function, u"{}", answer);
    });
  }
  // Codes other than success that reached the sinks.
  std::vector<std::u16string> Failures() {
    std::vector<std::u16string> result;
    for (const auto& text : sink_->Texts(u"OnDataAvailable"))
      if (text != u"OnDataAvailable 00000000") result.push_back(text);
    return result;
  }
};

// A ping that reaches the server after the Logout is refused there: the
// thread must be gone before the Logout goes out.
TEST_F(SessionChange, LogoutStopsTheKeepAliveThreadBeforeItsRequest) {
  Exchange refused = Exchange::Final("-401");
  refused.gateBeforeHeaders = "ping";
  gateway_.Serve(u"PingToServer", refused);
  OpenAndLogin();
  ASSERT_TRUE(gateway_.AwaitGateReached("ping"));

  Exchange loggedOut = Answer().ToExchange();
  loggedOut.gateBeforeHeaders = "logout";
  gateway_.Serve(u"Logout", loggedOut);
  sink_->Clear();
  Failure result;
  std::thread logout([&] { result = Run([&] { link_->Logout(); }); });
  ASSERT_TRUE(gateway_.AwaitGateReached("logout"));
  EXPECT_FALSE(link_->HasPingThread());
  gateway_.OpenGate("ping");
  gateway_.OpenGate("logout");
  logout.join();
  EXPECT_EQ(result.code, S_OK);
  EXPECT_TRUE(Failures().empty());
}

TEST_F(SessionChange, ALoginThatOpensNoSessionStartsNoKeepAliveThread) {
  OpenAndLogin(-1, u"");
  EXPECT_EQ(link_->SessionId(), -1);
  EXPECT_FALSE(link_->HasPingThread());
}

// The keep-alive thread of the first session learns that it was ended
// while a second Login is on its way: the second session is not lost.
TEST_F(SessionChange, AVerdictAboutTheLastSessionNeverMarksTheNewOneLost) {
  gateway_.Handle(u"PingToServer", [n = std::make_shared<std::atomic<int>>(0)](const gateway::GatewayRequest&) {
    if (++*n == 1) return gateway::Reply(Answer().Text(u""));
    Exchange ended = Answer::Error(ServerCode(0x80040435u), u"ended").ToExchange();
    ended.gateBeforeHeaders = "ping";
    return gateway::Reply(ended);
  });
  OpenAndLogin(12, u"TOKEN-12");
  ASSERT_TRUE(sink_->AwaitEvent(u"OnMessage"));
  ASSERT_TRUE(clock_.AwaitBlockedWaiters(1));
  clock_.Advance(milliseconds(1000));
  ASSERT_TRUE(gateway_.AwaitGateReached("ping"));

  Exchange second = LoginAnswer(13, u"TOKEN-13");
  second.gateBeforeHeaders = "login";
  gateway_.Serve(u"Login", second);
  gateway_.Serve(u"PingToServer", Answer().Text(u""));
  Failure result;
  std::thread login([&] { result = Login(); });
  ASSERT_TRUE(gateway_.AwaitGateReached("login"));
  gateway_.OpenGate("ping");
  ASSERT_TRUE(sink_->AwaitEvent(u"OnDataAvailable 80040435"));
  gateway_.OpenGate("login");
  login.join();

  EXPECT_EQ(result.code, S_OK);
  EXPECT_EQ(link_->SessionId(), 13);
  EXPECT_FALSE(link_->Disconnected());
  gateway_.Serve(u"GetBugValue", Answer().Text(u"fine"));
  EXPECT_EQ(Call().code, S_OK);
}

// A proxy ended the last session with its logged-off cookie; the new
// session starts without it.
TEST_F(SessionChange, ANewLoginDropsTheProxysLoggedOffCookie) {
  gateway_.Serve(u"PingToServer", Answer().Text(u"alive"));
  OpenAndLogin();
  ASSERT_TRUE(sink_->AwaitEvent(u"OnMessage"));
  Exchange loggedOff = Answer().Text(u"x").ToExchange();
  loggedOff.signature = gateway::SignatureMode::kWrong;
  loggedOff.Header("Set-Cookie", "SMSESSION=LOGGEDOFF; Path=/");
  gateway_.Serve(u"GetBugValue", loggedOff);
  ASSERT_EQ(Call().code, kProxyTimeoutCode);

  sink_->Clear();
  gateway_.Serve(u"Login", LoginAnswer(13, u"TOKEN-13"));
  ASSERT_EQ(Login().code, S_OK);
  // The new keep-alive thread may already have pinged: the Login is looked
  // for, not taken as the last request.
  const auto requests = Requests();
  const auto login = std::find_if(requests.rbegin(), requests.rend(),
                                  [](const gateway::GatewayRequest& r) { return r.Function() == u"Login"; });
  ASSERT_NE(login, requests.rend());
  EXPECT_EQ(login->Header("Cookie").find("LOGGEDOFF"), std::string::npos);
  // The new session's keep-alive thread pings instead of ending it at once.
  EXPECT_TRUE(sink_->AwaitEvent(u"OnMessage alive"));
  EXPECT_TRUE(Failures().empty());
  EXPECT_FALSE(link_->Disconnected());
}

TEST_F(SessionChange, ANewSessionHasNoProjectConnection) {
  PutSetting(u"PING_ENABLE", u"N");
  OpenAndLogin(12);
  link_->SetProjectConnectionId(3);
  gateway_.Serve(u"GetBugValue", Answer::Error(ServerCode(0x80040435u), u"gone"));
  ASSERT_EQ(Call().code, kDisconnectedByAdminCode);

  gateway_.Serve(u"Login", LoginAnswer(13, u"TOKEN-13"));
  ASSERT_EQ(Login().code, S_OK);
  EXPECT_EQ(link_->ProjectConnectionId(), -1);
  gateway_.Serve(u"DisconnectProject", Answer());
  link_->InvokeInputsOnly({}, u"DisconnectProject", kInvokeChecked);
  const auto sent = Requests().back();
  ASSERT_TRUE(sent.call);
  EXPECT_EQ(sent.call->sessionId, 13);
  EXPECT_EQ(sent.call->projectConnectionId, -1);
}

}  // namespace
}  // namespace qv::transport::testing
