// The keep-alive thread against the gateway: what it sends, the messages
// and disconnections it reports, and how it stops.
#include <limits>
#include <thread>

#include "platform/text/utf.h"
#include "tests/transport/link/link_fixture.h"
#include "transport/errors/transport_errors.h"
#include "transport/ping/keep_alive_time.h"

namespace qv::transport::testing {
namespace {

using gateway::Answer;
using gateway::Exchange;
using std::chrono::milliseconds;

class Ping : public LinkTest {
 protected:
  std::vector<gateway::GatewayRequest> Pings() {
    std::vector<gateway::GatewayRequest> result;
    for (const auto& request : Requests())
      if (request.Function() == u"PingToServer") result.push_back(request);
    return result;
  }
  // Waits until the keep-alive thread is between pings, then lets `by` pass.
  void PassTime(milliseconds by) {
    ASSERT_TRUE(clock_.AwaitBlockedWaiters(1));
    clock_.Advance(by);
  }
};

TEST_F(Ping, SendsTheIdleTimeAndHandsTheServersMessageToTheSinks) {
  gateway_.Serve(u"PingToServer", Answer().Text(u"hello"));
  OpenAndLogin(21, u"TOKEN-21", /*pingInterval=*/1000);
  ASSERT_TRUE(link_->HasPingThread());
  const auto message = sink_->AwaitEvent(u"OnMessage");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, u"OnMessage hello");
  EXPECT_NE(message->thread, std::this_thread::get_id());

  const auto pings = Pings();
  ASSERT_EQ(pings.size(), 1u);
  ASSERT_TRUE(pings[0].call);
  EXPECT_EQ(pings[0].call->sequenceNumber, 0);
  EXPECT_EQ(pings[0].call->sessionId, 21);
  EXPECT_EQ(pings[0].call->sessionToken, u"TOKEN-21");
  EXPECT_EQ(pings[0].call->IntInput(0), 0);  // nothing was idle yet
  EXPECT_EQ(pings[0].Servlet(), "qvservlet");

  // The next ping comes after the interval and tells the idle time. The
  // count is taken before time moves: the ping may arrive at once.
  const std::size_t before = Requests().size();
  PassTime(milliseconds(1000));
  ASSERT_TRUE(gateway_.Log().WaitForSize(before + 1));
  EXPECT_EQ(Pings().back().call->IntInput(0), 1000);
}

TEST_F(Ping, ReportsEachPingAsItsOwnRequest) {
  gateway_.Serve(u"PingToServer", Answer().Text(u""));
  OpenAndLogin(21, u"TOKEN-21", /*pingInterval=*/1000);
  ASSERT_TRUE(sink_->AwaitEvent(u"OnMessage"));
  const std::size_t before = Requests().size();
  PassTime(milliseconds(1000));
  ASSERT_TRUE(gateway_.Log().WaitForSize(before + 1));
  ASSERT_TRUE(clock_.AwaitBlockedWaiters(1));  // the second ping is over

  const auto pings = Pings();
  ASSERT_EQ(pings.size(), 2u);
  ASSERT_TRUE(pings[0].call && pings[1].call);
  EXPECT_NE(pings[0].call->requestGuid, pings[1].call->requestGuid);
  for (const auto& ping : pings) {
    const std::u16string tail = u" " + ping.call->requestGuid + u" PingToServer";
    EXPECT_EQ(sink_->Texts(u"Sending 21 -1" + tail).size(), 1u) << text::Utf16ToUtf8(tail);
    EXPECT_EQ(sink_->Texts(u"Received 21 -1" + tail).size(), 1u) << text::Utf16ToUtf8(tail);
  }
}

TEST_F(Ping, ServerEndsTheSession) {
  gateway_.Serve(u"PingToServer", Answer::Error(ServerCode(0x80040435u), u"disconnected"));
  OpenAndLogin();
  ASSERT_TRUE(sink_->AwaitEvent(u"OnDataAvailable 80040435"));
  EXPECT_TRUE(link_->Disconnected());
  std::u16string answer;
  EXPECT_EQ(Run([&] { link_->GenericFRecCall(u"GetBugValue", u"{}", answer); }).code, kDisconnectedByAdminCode);
  // No more pings after that one.
  EXPECT_EQ(Pings().size(), 1u);
}

TEST_F(Ping, RefusedBySingleSignOnTheSessionIsLost) {
  gateway_.Serve(u"PingToServer", gateway::SpecialAnswer("-401"));
  OpenAndLogin();
  ASSERT_TRUE(sink_->AwaitEvent(u"OnDataAvailable 80040437"));
  EXPECT_TRUE(link_->Disconnected());
  EXPECT_EQ(link_->DisconnectCode(), kZrnAccessDeniedCode);
  std::u16string answer;
  EXPECT_EQ(Run([&] { link_->GenericFRecCall(u"GetBugValue", u"{}", answer); }).code, kZrnAccessDeniedCode);
}

TEST_F(Ping, InactivityRules) {
  struct Case {
    const char* name;
    std::u16string force;
    std::u16string keep;
    bool disconnects;
  };
  const Case cases[] = {
      {"idle past the limit", u"N", u"", true},
      {"kept alive", u"N", u"Keep", false},
      {"forced although kept alive", u"Y", u"Keep", true},
  };
  for (const Case& c : cases) {
    PutSetting(u"ForceDisconnectByInactivity", c.force);
    sink_->Clear();
    gateway_.Serve(u"PingToServer", Answer().Text(u""));
    OpenAndLogin(12, u"T", /*pingInterval=*/1000, /*onlyPingTimeout=*/5000);
    link_->PingToServer(c.keep);
    ASSERT_TRUE(sink_->AwaitEvent(u"OnMessage")) << c.name;  // the first ping, an empty message
    const std::size_t pings = Pings().size();
    const std::size_t before = Requests().size();
    PassTime(milliseconds(6000));
    if (c.disconnects) {
      EXPECT_TRUE(sink_->AwaitEvent(u"OnDataAvailable 80040435")) << c.name;
      EXPECT_EQ(Pings().size(), pings) << c.name;
    } else {
      EXPECT_TRUE(gateway_.Log().WaitForSize(before + 1)) << c.name;
      EXPECT_GT(Pings().size(), pings) << c.name;
      EXPECT_TRUE(sink_->Texts(u"OnDataAvailable 80040435").empty()) << c.name;
    }
    link_->QvapiRelease();
  }
}

// The login answer's keep-alive times are outside input: the largest
// number must neither overflow the sums of ticks and times nor end every
// later call as a lost session.
TEST_F(Ping, KeepAliveTimesOfTheLoginAnswerAreKeptWithinAWeek) {
  struct Case {
    long long given;
    std::int64_t kept;
  };
  const Case cases[] = {{std::numeric_limits<long long>::max(), kMaxKeepAliveMs},
                        {std::numeric_limits<long long>::min(), 0},
                        {-5, 0},
                        {1000, 1000}};
  gateway_.Serve(u"PingToServer", Answer().Text(u""));
  gateway_.Serve(u"GetBugValue", Answer().Text(u"ok"));
  for (const Case& c : cases) {
    sink_->Clear();
    OpenAndLogin(12, u"T", c.given, c.given);
    EXPECT_EQ(link_->PingInterval(), c.kept) << c.given;
    EXPECT_EQ(link_->OnlyPingTimeout(), c.kept) << c.given;
    ASSERT_TRUE(sink_->AwaitEvent(u"OnMessage")) << c.given;  // the first ping
    ASSERT_TRUE(clock_.AwaitBlockedWaiters(1)) << c.given;     // waiting for the next one
    std::u16string answer;
    EXPECT_EQ(Run([&] { link_->GenericFRecCall(u"GetBugValue", u"{}", answer); }).code, S_OK) << c.given;
    link_->QvapiRelease();
  }
  EXPECT_EQ(SaturatingAdd(std::numeric_limits<std::int64_t>::max() - 1, kMaxKeepAliveMs),
            std::numeric_limits<std::int64_t>::max());
}

TEST_F(Ping, StoppingAbortsAPingInFlight) {
  Exchange held = Answer().Text(u"late").ToExchange();
  held.gateBeforeHeaders = "ping";
  gateway_.Serve(u"PingToServer", held);
  OpenAndLogin();
  ASSERT_TRUE(gateway_.AwaitGateReached("ping"));
  const auto started = std::chrono::steady_clock::now();
  link_->FreePingThread();
  // Had it waited for the answer, it would have returned only once the
  // gateway gave up holding it; any shorter bound is a guess at the
  // machine's speed.
  EXPECT_LT(std::chrono::steady_clock::now() - started, gateway::GatewayOptions().gateLimit);
  EXPECT_FALSE(link_->HasPingThread());
  gateway_.OpenGate("ping");
  EXPECT_TRUE(sink_->Texts(u"OnMessage").empty());
}

TEST_F(Ping, ANewSessionStopsTheKeepAliveThreadOfTheLastOne) {
  gateway_.Serve(u"PingToServer", Answer().Text(u"one"));
  OpenAndLogin();
  ASSERT_TRUE(sink_->AwaitEvent(u"OnMessage"));
  Open();
  EXPECT_FALSE(link_->HasPingThread());
  // The old thread would ping again after its interval; none comes.
  const std::size_t pings = Pings().size();
  clock_.Advance(milliseconds(5000));
  EXPECT_EQ(Pings().size(), pings);
}

}  // namespace
}  // namespace qv::transport::testing

namespace qv::transport::testing {
namespace {

// A client that answers a lost session by calling the link again, from the
// invoker thread, while a call of its own thread holds the link and learns
// of the same loss: the second must not wait for the first forever.
TEST_F(Ping, ASinkMayCallTheLinkWhileACallEndsTheSession) {
  std::atomic<bool> entered{false};
  std::atomic<bool> returned{false};
  sink_->onDataAvailable = [&](ULONG code) {
    if (code != static_cast<ULONG>(kDisconnectedByAdminCode) || entered.exchange(true)) return;
    std::u16string answer;
    Run([&] { link_->GenericFRecCall(u"GetLastChangeTimeRequest", u"{}", answer); });
    returned = true;
  };
  gateway_.Serve(u"GetLastChangeTimeRequest", Answer().Text(u"1"));
  gateway_.Handle(u"PingToServer", [n = std::make_shared<std::atomic<int>>(0)](const gateway::GatewayRequest&) {
    return ++*n == 1 ? gateway::Reply(Answer().Text(u"")) : gateway::Reply(Answer::Error(ServerCode(0x80040435u), u"x"));
  });
  OpenAndLogin(12, u"T", /*pingInterval=*/1000);
  ASSERT_TRUE(sink_->AwaitEvent(u"OnMessage"));

  Exchange held = Answer::Error(ServerCode(0x80040435u), u"gone").ToExchange();
  held.gateBeforeHeaders = "call";
  gateway_.Serve(u"GetBugValue", held);
  std::thread caller([&] {
    std::u16string answer;
    Run([&] { link_->GenericFRecCall(u"GetBugValue", u"{}", answer); });
  });
  ASSERT_TRUE(gateway_.AwaitGateReached("call"));
  // The keep-alive thread pings again and is told the session is over; the
  // sink then waits for the link the caller holds. (The caller's progress
  // estimate waits on the clock too.)
  ASSERT_TRUE(clock_.AwaitBlockedWaiters(2));
  clock_.Advance(milliseconds(1000));
  for (int i = 0; i < 1000 && !entered; ++i) std::this_thread::sleep_for(milliseconds(5));
  ASSERT_TRUE(entered);
  gateway_.OpenGate("call");
  caller.join();
  for (int i = 0; i < 1000 && !returned; ++i) std::this_thread::sleep_for(milliseconds(5));
  EXPECT_TRUE(returned);
  EXPECT_FALSE(link_->HasPingThread());
}

}  // namespace
}  // namespace qv::transport::testing

namespace qv::transport::testing {
namespace {

// A sink of one link ends the session of another while the first link's
// call holds its lock: the other link's keep-alive thread is freed once
// that call is over, and the link with it.
TEST_F(Ping, AThreadStoppedUnderAnotherLinksLockIsFreedWithIt) {
  gateway_.Serve(u"PingToServer", Answer().Text(u""));
  OpenAndLogin();
  auto other = TVuvAzadComObject::Create<TestLink>();
  other->InitInstConnSettStorages();
  other->QvapiInit(InitText());
  std::u16string answer;
  other->Login(u"{User: \"bob\"}", answer);
  ASSERT_TRUE(other->HasPingThread());
  const std::weak_ptr<TestLink> watched = other;

  std::atomic<bool> armed{true};
  sink_->onDataAvailable = [&](ULONG) {
    if (armed.exchange(false)) other->FreePingThread();
  };
  gateway_.Serve(u"GetLastChangeTimeRequest", Answer().Text(u"1"));
  link_->GenericFRecCall(u"GetLastChangeTimeRequest", u"{}", answer);
  ASSERT_FALSE(armed);
  EXPECT_FALSE(other->HasPingThread());
  other.reset();
  EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace qv::transport::testing
