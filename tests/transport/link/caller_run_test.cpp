// A call that nobody is told about while it runs is run by the waiting
// caller itself instead of the link's thread. Whatever the server does,
// the caller must see what the same call on the link's thread gives.
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/transport/link/link_fixture.h"
#include "transport/errors/transport_errors.h"
#include "transport/request/request_worker.h"

namespace qv::transport::testing {
namespace {

using gateway::Answer;
using gateway::Exchange;
using gateway::Packet;
using gateway::Reply;

// Withdraws the sink that LinkTest advised, so every test begins with nobody listening, and each
// one adds the sinks it wants to study.
class CallerRun : public LinkTest {
 protected:
  CallerRun() {
    PutSetting(u"PING_ENABLE", u"N");
    link_->Unadvise(sinkCookie_);
  }

  struct Outcome {
    Failure failure;
    std::u16string answer;
    std::vector<std::u16string> requests;  // the functions the server saw
  };

  Outcome Call(const Reply& reply) {
    gateway_.Serve(u"GetBugValue", reply);
    // Remembers how many requests the server has seen, so that the login and earlier calls are
    // left out of this outcome.
    const std::size_t before = Requests().size();
    Outcome outcome;
    // Run turns an error of the call into a Failure value, which lets a test compare failing calls
    // in the same way as successful ones.
    outcome.failure = Run([&] { link_->GenericFRecCall(u"GetBugValue", u"{}", outcome.answer); });
    const auto requests = Requests();
    for (std::size_t i = before; i < requests.size(); ++i) outcome.requests.push_back(requests[i].Function());
    return outcome;
  }
};

Exchange CutAfterAProgressPacket() {
  // The final packet is 5000 characters long so that a cut after 10 falls well before its end.
  Exchange cut = Exchange::Packets({Packet::Progress("abc"), Packet::Final(std::string(5000, 'x'))});
  cut.DropAfter(10);
  return cut;
}

Exchange WrongSignature() {
  Exchange exchange = Answer().Text(u"x").ToExchange();
  exchange.signature = gateway::SignatureMode::kWrong;
  return exchange;
}

TEST_F(CallerRun, ACallNobodyListensToRunsOnTheCallersThreadUntilASinkIsAdvised) {
  OpenAndLogin();
  for (int i = 0; i < 3; ++i) {
    const Outcome outcome = Call(Answer().Text(u"ok"));
    ASSERT_EQ(outcome.failure.code, S_OK) << outcome.failure.message;
    EXPECT_EQ(outcome.answer, u"ok");
  }
  // Three finished calls have not started the link's thread, so they must have run on the
  // caller's.
  EXPECT_EQ(link_->RequestWorker()->ThreadCount(), 0u);

  link_->Advise(static_cast<IQvProgressNotify*>(sink_));
  // Drops whatever the sink has recorded so far; the Sending event awaited below can then only
  // come from this call.
  sink_->Clear();
  const Outcome outcome = Call(Answer().Text(u"heard"));
  ASSERT_EQ(outcome.failure.code, S_OK) << outcome.failure.message;
  EXPECT_EQ(outcome.answer, u"heard");
  EXPECT_EQ(link_->RequestWorker()->ThreadCount(), 1u);
  const auto sending = sink_->AwaitEvent(u"Sending");
  ASSERT_TRUE(sending.has_value());
  EXPECT_NE(sending->thread, std::this_thread::get_id());
}

// Each row is played twice against the same scripted reply, first with no sink, so that the caller
// runs it, and then with one advised, so that the link's thread does. Code, message, answer and
// the list of requested functions must all agree.
TEST_F(CallerRun, EndsEveryExchangeAsTheLinksThreadDoes) {
  struct Case {
    const char* name;
    Reply reply;
  };
  const Case cases[] = {
      {"answer", Answer().Text(u"ok")},
      {"cut answer, then polled", Reply(CutAfterAProgressPacket()).Then(Answer().Text(u"polled").ToExchange())},
      {"switch, then polled", Reply(Exchange::Packets({Packet::Switch()})).Then(Answer().Text(u"later").ToExchange())},
      {"retry packet, then sent again",
       Reply(Exchange::Packets({Packet::Retry()})).Then(Answer().Text(u"again").ToExchange())},
      {"wrong signature", WrongSignature()},
      {"server not available", gateway::SpecialAnswer("-3")},
      {"server error", Answer::Error(ServerCode(0x80040005u), u"no such bug")},
  };
  OpenAndLogin();
  for (const Case& c : cases) {
    const Outcome onCaller = Call(c.reply);
    const DWORD cookie = link_->Advise(static_cast<IQvProgressNotify*>(sink_));
    const Outcome onThread = Call(c.reply);
    // Takes the sink away again, otherwise the next row's first call would go to the link's thread
    // too.
    link_->Unadvise(cookie);
    // Once started, the thread is kept, so the count is 1 after every row and not one more each
    // time.
    ASSERT_EQ(link_->RequestWorker()->ThreadCount(), 1u) << c.name;
    EXPECT_EQ(onCaller.failure.code, onThread.failure.code) << c.name;
    EXPECT_EQ(onCaller.failure.message, onThread.failure.message) << c.name;
    EXPECT_EQ(onCaller.answer, onThread.answer) << c.name;
    EXPECT_EQ(onCaller.requests, onThread.requests) << c.name;
    // Without this, two empty lists would pass as agreement.
    EXPECT_FALSE(onCaller.requests.empty()) << c.name;
  }
}

// A sink may say that it has nobody to pass a running call's reports to;
// when every sink says so, the caller runs the call and the sinks hear its
// start, its end and its request on the caller's thread.
TEST_F(CallerRun, SinksThatFollowNoRunningCallLetTheCallerRunIt) {
  struct Case {
    const char* name;
    std::vector<std::optional<HRESULT>> answers;  // one sink each; nullopt: no such interface
    bool onCaller;
  };
  // The caller runs the call only if every sink answers S_FALSE. S_OK, a failure code or a missing
  // interface each count as following the call, and one such sink is enough to move it to the
  // link's thread, as the last row shows.
  const Case cases[] = {
      {"a sink that needs only the start and end", {S_FALSE}, true},
      {"two such sinks", {S_FALSE, S_FALSE}, true},
      {"a sink that follows calls", {S_OK}, false},
      {"a sink whose answer fails", {E_FAIL}, false},
      {"a quiet sink beside one that does not answer", {S_FALSE, std::nullopt}, false},
  };
  OpenAndLogin();
  for (const Case& c : cases) {
    std::vector<RecordingSink*> sinks;
    std::vector<DWORD> cookies;
    for (const std::optional<HRESULT>& answer : c.answers) {
      // The test holds a reference of its own from here to the Release at the end of the row, so
      // the recorded events can still be read after Unadvise.
      sinks.push_back(new RecordingSink);
      sinks.back()->attention = answer;
      cookies.push_back(link_->Advise(static_cast<IQvProgressNotify*>(sinks.back())));
    }
    const Outcome outcome = Call(Answer().Text(u"ok"));
    for (DWORD cookie : cookies) link_->Unadvise(cookie);
    EXPECT_EQ(outcome.failure.code, S_OK) << c.name << ": " << outcome.failure.message;
    EXPECT_EQ(outcome.answer, u"ok") << c.name;
    for (RecordingSink* sink : sinks) {
      // Start and end are reported in the same way in both modes; only the thread may differ.
      EXPECT_EQ(sink->Texts(u"OnProgress"), (std::vector<std::u16string>{u"OnProgress 1 100 GetBugValue",
                                                                          u"OnProgress 100 100 GetBugValue"}))
          << c.name;
      EXPECT_EQ(sink->Texts(u"OnDataAvailable"), std::vector<std::u16string>{u"OnDataAvailable 00000000"})
          << c.name;
      std::vector<std::thread::id> reporting;  // the threads the request was reported on
      for (const RecordingSink::Event& event : sink->Events()) {
        if (event.text.starts_with(u"Sending") || event.text.starts_with(u"Received"))
          reporting.push_back(event.thread);
      }
      // One Sending and one Received; with an empty list the loop below would check nothing.
      ASSERT_EQ(reporting.size(), 2u) << c.name;
      for (const std::thread::id thread : reporting)
        EXPECT_EQ(thread == std::this_thread::get_id(), c.onCaller) << c.name;
      sink->Release();
    }
  }
}

// Asking a sink is a callback like any other: one that fails while it
// answers is taken to follow the call, and the call goes on.
TEST_F(CallerRun, ASinkThatFailsWhileAskedCountsAsFollowingTheCall) {
  OpenAndLogin();
  RecordingSink* sink = new RecordingSink;
  // This answer alone would let the caller run the call. The exception thrown while asking
  // overrides it, and the differing thread at the end shows that it did.
  sink->attention = S_FALSE;
  sink->onAttention = [] { throw std::runtime_error("the sink cannot answer"); };
  const DWORD cookie = link_->Advise(static_cast<IQvProgressNotify*>(sink));
  const Outcome outcome = Call(Answer().Text(u"ok"));
  link_->Unadvise(cookie);
  EXPECT_EQ(outcome.failure.code, S_OK) << outcome.failure.message;
  EXPECT_EQ(outcome.answer, u"ok");
  // The events are copied before Release, which may destroy the sink.
  const std::vector<RecordingSink::Event> events = sink->Events();
  sink->Release();
  const auto sending = std::find_if(events.begin(), events.end(),
                                    [](const RecordingSink::Event& e) { return e.text.starts_with(u"Sending"); });
  ASSERT_NE(sending, events.end());
  EXPECT_NE(sending->thread, std::this_thread::get_id());
}

TEST_F(CallerRun, CancelFromAnotherThreadEndsTheCall) {
  OpenAndLogin();
  Exchange held = Answer().Text(u"late").ToExchange();
  held.gateBeforeHeaders = "hold";
  // The calling thread is busy running the call itself, so the cancel has to come from another
  // one. It waits until the server holds the request at the gate, so there is a running call to
  // cancel.
  std::thread canceller([&] {
    if (gateway_.AwaitGateReached("hold")) link_->CancelRequest();
  });
  const Outcome outcome = Call(held);
  canceller.join();
  // Opened only after the call has returned, so it was the cancel that ended the call and not a
  // late answer.
  gateway_.OpenGate("hold");
  EXPECT_EQ(outcome.failure.code, kCancelRequestCode);
  // Still no thread on the link, so the cancel reached a call that ran on the caller's own thread.
  EXPECT_EQ(link_->RequestWorker()->ThreadCount(), 0u);
}

}  // namespace
}  // namespace qv::transport::testing
