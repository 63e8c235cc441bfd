// Which thread reads the socket while calls wait for their replies. A
// caller serving a call back into its chain reads nothing until that call
// ends, so it is never the one woken to read, and while it serves another
// thread must read. Each interleaving is driven step by step: the test
// objects hold their calls on latches, and the connection tells when a
// caller starts to read or to wait.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/platform/remoting/remoting_fixture.h"

namespace qv::remoting::testing {
namespace {

// Far beyond any step of these tests: only a call nobody will ever read the
// reply of waits this long.
constexpr std::chrono::seconds kLost{30};

class Latch {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }
  bool WaitFor(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// What the connections told of each calling thread: whether it last started
// to read or to wait.
class Turns {
 public:
  static Turns& Of() {
    static Turns turns;
    return turns;
  }
  static void Tell(bool reading) { Of().Record(reading); }

  void Clear() {
    std::lock_guard lock(mutex_);
    reading_.clear();
  }
  // Until the thread is in either turn.
  bool AwaitAny(std::thread::id id) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, kLost, [&] { return reading_.count(id) != 0; });
  }
  // Until one of the threads is in the turn given.
  bool Await(std::vector<std::thread::id> threads, bool reading) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, kLost, [&] {
      for (const std::thread::id id : threads) {
        const auto it = reading_.find(id);
        if (it != reading_.end() && it->second == reading) return true;
      }
      return false;
    });
  }

 private:
  void Record(bool reading) {
    std::lock_guard lock(mutex_);
    reading_[std::this_thread::get_id()] = reading;
    cv_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::thread::id, bool> reading_;
};

HRESULT Bump(IDispatch* counter) {
  VARIANT by;
  VariantInit(&by);
  by.vt = VT_I4;
  by.lVal = 1;
  DISPPARAMS params{&by, nullptr, 1, 0};
  constexpr DISPID kBump = 2;
  return counter->Invoke(kBump, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

// A counter whose Bump runs `on_bump`, with the reference that owns it.
struct HookedCounter {
  explicit HookedCounter(std::function<void()> hook) {
    own.Attach(CCounter::Make(0, &object));
    object->on_bump = std::move(hook);
  }
  CComObject<CCounter>* object = nullptr;
  CComPtr<IRemoteCounter> own;
};

class ReaderTurn : public ::testing::Test {
 protected:
  ReaderTurn() {
    Turns::Of().Clear();
    SetCallerTurnHookForTesting(&Turns::Tell);
  }
  ~ReaderTurn() override { SetCallerTurnHookForTesting(nullptr); }

  // The client's proxy for an object of the server, through the service's
  // kept object. Nothing here reaches the client's pool.
  CComPtr<IDispatch> OnClient(IRemoteCounter* serverObject) {
    EXPECT_EQ(pair_.service->Keep(serverObject), S_OK);
    CComPtr<IDispatch> proxy;
    EXPECT_EQ(service_->get_Kept(&proxy), S_OK);
    return proxy;
  }
  // The server's proxy for an object of the client, the same way back.
  CComPtr<IDispatch> OnServer(IRemoteCounter* clientObject) {
    EXPECT_EQ(service_->Keep(clientObject), S_OK);
    CComPtr<IDispatch> proxy;
    EXPECT_EQ(pair_.service->get_Kept(&proxy), S_OK);
    return proxy;
  }

  // On the client, call X keeps the socket's reader busy, calls B and A
  // wait for that reader, and A is called back into (from the server's A,
  // once its gate opens, into the client's counter c1, which then holds the
  // call back). X ends; the server then calls the client's counter c0 from
  // threads of its own, one call after another, each held in c0, until the
  // client's pool has no thread left waiting for the socket. Finally B's
  // reply comes: some thread must read it. With `servingFirst` A serves its
  // call back before the pool's last free thread takes a call (and must not
  // be the one it wakes to read); otherwise that thread wakes A to read, A
  // reads its own call back and serves it (and someone else must read
  // meanwhile).
  void Interleave(bool servingFirst) {
    Latch xRelease, bRelease, aGate, c1Entered, c1Release, c0Release, bReturned;
    std::mutex c0Lock;
    std::condition_variable c0Changed;
    int c0Entered = 0;
    CComPtr<IDispatch> c1OnServer;
    HookedCounter x([&] { xRelease.Wait(); });
    HookedCounter b([&] { bRelease.Wait(); });
    HookedCounter a([&] {
      aGate.Wait();
      EXPECT_EQ(Bump(c1OnServer.get()), S_OK);
    });
    HookedCounter c1([&] {
      c1Entered.Open();
      c1Release.Wait();
    });
    HookedCounter c0([&] {
      {
        std::lock_guard lock(c0Lock);
        ++c0Entered;
        c0Changed.notify_all();
      }
      c0Release.Wait();
    });
    const CComPtr<IDispatch> xOnClient = OnClient(x.own.get());
    const CComPtr<IDispatch> bOnClient = OnClient(b.own.get());
    const CComPtr<IDispatch> aOnClient = OnClient(a.own.get());
    c1OnServer = OnServer(c1.own.get());
    const CComPtr<IDispatch> c0OnServer = OnServer(c0.own.get());

    std::vector<std::thread> threads;
    // Whatever fails, every held call is let go before the threads are joined.
    struct Ending {
      std::function<void()> release;
      std::vector<std::thread>& threads;
      ~Ending() {
        release();
        for (std::thread& t : threads)
          if (t.joinable()) t.join();
      }
    } ending{[&] {
               for (Latch* latch : {&xRelease, &bRelease, &aGate, &c1Release, &c0Release}) latch->Open();
             },
             threads};

    threads.emplace_back([&] { EXPECT_EQ(Bump(xOnClient.get()), S_OK); });
    const std::thread::id x_caller = threads.back().get_id();
    // X reads, or waits while a pool thread that woke for an earlier reply
    // reads for it; either way the socket has its reader until X's reply.
    ASSERT_TRUE(Turns::Of().AwaitAny(x_caller));
    threads.emplace_back([&] {
      EXPECT_EQ(Bump(bOnClient.get()), S_OK);
      bReturned.Open();
    });
    const std::thread::id b_caller = threads.back().get_id();
    ASSERT_TRUE(Turns::Of().Await({b_caller}, false));
    threads.emplace_back([&] { EXPECT_EQ(Bump(aOnClient.get()), S_OK); });
    const std::thread::id a_caller = threads.back().get_id();
    ASSERT_TRUE(Turns::Of().Await({a_caller}, false));
    if (servingFirst) {
      aGate.Open();
      ASSERT_TRUE(c1Entered.WaitFor(kLost));
    }
    xRelease.Open();
    threads.front().join();

    // The pool started with one thread, and one more for each call of the
    // set-up that ended before a pool thread ran: never more than this. With
    // calls waiting, taking a call makes no new pool thread; once the last
    // free one took its call, a waiting caller reads, and a call it reads
    // for the pool gets a new thread.
    constexpr int kPoolCalls = 8;
    for (int k = 1; k <= kPoolCalls; ++k) {
      threads.emplace_back([&] { EXPECT_EQ(Bump(c0OnServer.get()), S_OK); });
      std::unique_lock lock(c0Lock);
      ASSERT_TRUE(c0Changed.wait_for(lock, kLost, [&] { return c0Entered == k; })) << "call " << k << " was never read";
    }
    if (!servingFirst) {
      ASSERT_TRUE(Turns::Of().Await({a_caller, b_caller}, true));
      aGate.Open();
      ASSERT_TRUE(c1Entered.WaitFor(kLost));
    }
    bRelease.Open();
    EXPECT_TRUE(bReturned.WaitFor(kLost)) << "nobody read the reply of a waiting call";
  }

  ChannelPair pair_;
  CComPtr<IRemoteService> service_ = pair_.Import();
};

TEST_F(ReaderTurn, ACallerServingACallBackIsNotTheOneWokenToRead) { Interleave(true); }

TEST_F(ReaderTurn, ACallerAboutToServeItsCallBackLeavesTheReadingToAnother) { Interleave(false); }

}  // namespace
}  // namespace qv::remoting::testing
