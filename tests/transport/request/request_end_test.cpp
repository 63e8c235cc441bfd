// How a request of a logged-in session ends when its exchanges cannot lead
// to an answer: error pages, answers without packets, refused certificates,
// polls without end, cancels, and the component it shares with the next
// request.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/automation/hresult.h"
#include "platform/system/wait.h"
#include "platform/text/utf.h"
#include "tests/transport/request/fake_link_object.h"
#include "transport/errors/transport_errors.h"
#include "transport/http/winhttp_codes.h"

namespace qv::transport::testing {
namespace {

using gateway::Exchange;
using gateway::GatewayRequest;
using gateway::Packet;
using gateway::Reply;
using std::chrono::milliseconds;

struct Kept {
  HRESULT code = 0;
  std::string message;
};

Kept KeptFailure(const THttpThr& thread) {
  try {
    thread.RaiseKeptException();
  } catch (const EOleSysError& e) {
    return {e.ErrorCode(), e.what()};
  } catch (const std::exception& e) {
    return {E_FAIL, e.what()};
  }
  return {};
}

class RequestEnd : public RequestThreadTest {
 protected:
  std::size_t RequestCount() { return gateway_.Log().Requests().size(); }

  // Waits for the thread to end by itself. A thread that keeps sending
  // (more than `limit` requests) is cancelled and reported.
  ::testing::AssertionResult EndsByItself(THttpThr& thread, std::size_t limit = 200) {
    for (int i = 0; i < 60000; ++i) {
      if (WaitForSingleObject(thread.Handle(), 0) == WAIT_OBJECT_0) return ::testing::AssertionSuccess();
      if (RequestCount() > limit) break;
      std::this_thread::sleep_for(milliseconds(1));
    }
    thread.Cancel();
    thread.WaitFor();
    return ::testing::AssertionFailure() << "still sending after " << RequestCount() << " requests";
  }
};

TEST_F(RequestEnd, AnExchangeWithoutAnAnswerPacketEndsTheRequestAtOnce) {
  struct Case {
    const char* name;
    Exchange exchange;
    HRESULT keptCode;        // 0: nothing kept, the signature failure reports it
    const char* keptText;    // part of the kept message
    bool forbidden;
  };
  Exchange gzipped = Exchange::Final("ok");
  gzipped.gzip = gateway::GzipMode::kAlways;  // the request does not offer it
  const Case cases[] = {
      {"encoding not offered", gzipped, kInvalidResponseCode, "was not offered", false},
      {"server error page", Exchange::Raw("<html>Internal Server Error</html>", 500), kInvalidResponseCode,
       "HTTP status 500", false},
      {"empty error page", Exchange::Raw("", 503), kInvalidResponseCode, "HTTP status 503", false},
      {"forbidden", Exchange::Raw("denied", 403), 0, "", true},
      {"whole answer without a packet", Exchange::Raw("no packets at all"), 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = RequestCount();
    const auto slept = clock_.TotalSlept();
    gateway_.Serve(u"GetBugValue", Reply(c.exchange));
    auto thread = Post(Metadata(u"GetBugValue"));
    ASSERT_TRUE(EndsByItself(*thread));
    EXPECT_EQ(RequestCount() - before, 1u);  // no poll
    EXPECT_EQ(clock_.TotalSlept(), slept);
    const Kept kept = KeptFailure(*thread);
    EXPECT_EQ(kept.code, c.keptCode);
    EXPECT_NE(kept.message.find(c.keptText), std::string::npos) << kept.message;
    // Without a kept failure the caller reports the signature failure.
    if (c.keptCode == 0) {
      EXPECT_TRUE(thread->SignatureFailed());
    }
    std::u16string text;
    EXPECT_EQ(thread->IsForbidden(text), c.forbidden);
  }
}

TEST_F(RequestEnd, PollsEndOnceTheTimeOutHasPassed) {
  object_->properties.Timeouts.Set(u"CONNECTION_TIMEOUT", 10);
  gateway_.Serve(u"GetBugValue", Reply(Exchange::Packets({Packet::Switch()})));
  // Every poll loses its connection part-way.
  gateway_.Serve(u"GetProgressData", Reply(Exchange::Final("never whole").DropAfter(3)));
  const auto start = clock_.TotalSlept();
  auto thread = Post(Metadata(u"GetBugValue"));
  ASSERT_TRUE(EndsByItself(*thread));
  EXPECT_EQ(thread->GetAnswer(), u"");
  EXPECT_FALSE(thread->Terminated());
  // The pauses stop once 10 s have passed since the switch (the last pause
  // may begin just before).
  const auto paused = clock_.TotalSlept() - start;
  EXPECT_GE(paused, std::chrono::seconds(10));
  EXPECT_LT(paused, std::chrono::seconds(20));
}

TEST_F(RequestEnd, ACutAnswerFollowedByAPollIsJudgedOnThePoll) {
  // "<P,3>abc<R" and then the connection is gone: a packet came, so the
  // server read the request, which is not sent again; its answer is polled
  // for, and the poll's answer is not failed by the cut one.
  const std::string whole(5000, 'x');
  Exchange cut = Exchange::Packets({Packet::Progress("abc"), Packet::Final(whole)});
  cut.DropAfter(10);
  gateway_.Serve(u"CreateBug", Reply(cut));
  auto thread = Post(Metadata(u"CreateBug"));
  ASSERT_TRUE(EndsByItself(*thread));
  EXPECT_EQ(thread->GetAnswer(), std::u16string(whole.begin(), whole.end()));
  EXPECT_FALSE(thread->SignatureFailed());
  EXPECT_FALSE(thread->HasKeptException());
  const auto requests = gateway_.Log().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Function(), u"GetProgressData");
  EXPECT_EQ(requests[1].outcome, gateway::Outcome::kKeptAnswer);
}

TEST_F(RequestEnd, ACancelWhilePollingReportsTheCancel) {
  Exchange cut = Exchange::Packets({Packet::Progress("abc"), Packet::Final(std::string(5000, 'x'))});
  cut.DropAfter(10);
  Exchange held = Exchange::Final("late");
  held.gateBeforeHeaders = "poll";
  gateway_.Serve(u"CreateBug", Reply(cut).Then(held));
  auto thread = Post(Metadata(u"CreateBug"));
  ASSERT_TRUE(gateway_.AwaitGateReached("poll"));
  thread->Cancel();
  thread->WaitFor();
  gateway_.OpenGate("poll");
  // What the caller raises is the cancel (0x80000481), not the cut answer.
  EXPECT_TRUE(thread->Terminated());
  EXPECT_FALSE(thread->SignatureFailed());
  EXPECT_FALSE(thread->HasKeptException());
}

// A fake clock that runs a hook before the first pause of a whole slice
// (the shorter pauses between re-sends do not count).
class HookedClock final : public qv::sys::Clock {
 public:
  HookedClock(qv::sys::FakeClock& inner, std::function<void()> hook) : inner_(inner), hook_(std::move(hook)) {}
  TimePoint Now() const override { return inner_.Now(); }
  WallTimePoint WallNow() const override { return inner_.WallNow(); }
  void Sleep(DWORD ms) override {
    if (ms > 0) slept_ += ms;
    if (ms >= kPauseSliceMs && !fired_.exchange(true)) hook_();
    inner_.Sleep(ms);
  }
  DWORD Slept() const { return slept_; }

 protected:
  void BlockUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, TimePoint) override {
    // Time moves only through Sleep here: waiters re-check on every wake.
    wake.wait_for(lock, milliseconds(1));
  }

 private:
  qv::sys::FakeClock& inner_;
  std::function<void()> hook_;
  std::atomic<DWORD> slept_{0};
  std::atomic<bool> fired_{false};
};

TEST_F(RequestEnd, ACancelEndsThePauseBeforeAPoll) {
  std::promise<THttpThr*> posted;
  std::shared_future<THttpThr*> thread = posted.get_future().share();
  HookedClock hooked(clock_, [thread] { thread.get()->Cancel(); });
  qv::sys::ScopedSystemClock use(hooked);
  gateway_.Serve(u"GetBugValue", Reply(Exchange::Packets({Packet::Switch()})).Then(Exchange::Final("done")));
  auto request = Post(Metadata(u"GetBugValue"));
  posted.set_value(request.get());
  request->WaitFor();
  EXPECT_TRUE(request->Terminated());
  // Cancelled in the first slice of the one-second pause; no poll went out.
  EXPECT_LE(hooked.Slept(), kPauseSliceMs);
  EXPECT_EQ(RequestCount(), 1u);
}

TEST_F(RequestEnd, ARefusedServerCertificateEndsTheRequestAtOnce) {
  gateway::GatewayOptions options;
  options.tls = gateway::TlsMode::kOn;  // by an authority the client does not trust
  gateway::Gateway secure(options);
  secure.Serve(u"GetBugValue", Reply(Exchange::Final("ok")));
  auto thread = Post(Metadata(u"GetBugValue"), kDefaultRequestOptions, text::Utf8ToUtf16(secure.TreatmentUrl()));
  ASSERT_TRUE(EndsByItself(*thread));
  const Kept kept = KeptFailure(*thread);
  EXPECT_EQ(kept.code, HRESULT_FROM_WIN32(kWinHttpSecureFailure));
  EXPECT_NE(kept.message.find("Certificate Authority"), std::string::npos) << kept.message;
  EXPECT_EQ(clock_.TotalSlept(), milliseconds(0));  // no second handshake, no poll
  EXPECT_EQ(secure.Log().Size(), 0u);
}

TEST_F(RequestEnd, AFinishedThreadLeavesTheNextRequestAlone) {
  gateway_.Serve(u"GetBugValue", Reply(Exchange::Final("first")));
  Exchange held = Exchange::Final("second");
  held.gateBeforeHeaders = "second";
  gateway_.Serve(u"GetBugText", Reply(held));
  auto first = Post(Metadata(u"GetBugValue"));
  first->WaitFor();
  ASSERT_EQ(first->GetAnswer(), u"first");
  // The next request runs on the same component while the first thread is
  // freed.
  auto second = Post(Metadata(u"GetBugText"));
  ASSERT_TRUE(gateway_.AwaitGateReached("second"));
  first.reset();
  gateway_.OpenGate("second");
  second->WaitFor();
  EXPECT_EQ(second->GetAnswer(), u"second");
  EXPECT_FALSE(second->Terminated());
}

}  // namespace
}  // namespace qv::transport::testing
