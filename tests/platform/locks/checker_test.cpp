#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "platform/locks/ranked.h"
#include "tests/test_paths.h"

namespace {

using qv::locks::Rank;

class LockChecker : public testing::Test {
 protected:
  void SetUp() override {
    if (!QV_LOCK_CHECK) GTEST_SKIP() << "this build has no lock checker";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A suite run that only reports breaks must not turn these aborts into
    // reports: the dying child inherits the environment.
    unsetenv("QV_LOCK_CHECK_GO_ON");
  }
};

TEST_F(LockChecker, TakingAnEarlierRankUnderALaterOneAbortsNamingBoth) {
  qv::locks::Mutex store(Rank::kProjectStore, "test store");
  qv::locks::RecursiveMutex entity(Rank::kEntity, "test entity");
  EXPECT_DEATH(
      {
        std::lock_guard inner(store);
        std::lock_guard outer(entity);
      },
      "lock order broken: its rank comes before.*\n.*taking \"test entity\".*\n(.*\n)*.*while holding \"test store\"");
}

TEST_F(LockChecker, TwoLocksOfAnUnorderedRankAbort) {
  qv::locks::Mutex first(Rank::kLeaf, "first leaf");
  qv::locks::Mutex second(Rank::kLeaf, "second leaf");
  EXPECT_DEATH(
      {
        std::lock_guard a(first);
        std::lock_guard b(second);
      },
      "two locks of one rank.*\n.*taking \"second leaf\"(.*\n)*.*while holding \"first leaf\"");
}

TEST_F(LockChecker, ACallOutUnderALeafLockAborts) {
  qv::locks::Mutex leaf(Rank::kLeaf, "cookie store");
  EXPECT_DEATH(
      {
        std::lock_guard held(leaf);
        qv::locks::AssertMayCallOut("server request");
      },
      "lock held across a call: server request(.*\n)*.*while holding \"cookie store\"");
}

// What the order allows runs through: the table's order, re-entry, nesting
// within a rank the table orders, a try that cannot wait, and a waiting
// condition which lets the lock go and takes it again.
TEST_F(LockChecker, TheOrderTheTableAllowsPasses) {
  qv::locks::RecursiveMutex connection(Rank::kConnection, "connection");
  qv::locks::CriticalSection factory(Rank::kFactory, "factory");
  qv::locks::CriticalSection owner(Rank::kEntity, "owner entity");
  qv::locks::CriticalSection child(Rank::kEntity, "child entity");
  qv::locks::SharedMutex types(Rank::kLeafOuter, "types");
  qv::locks::Mutex leaf(Rank::kLeaf, "leaf");
  qv::locks::Mutex inner(Rank::kLeafInner, "inner leaf");
  {
    std::lock_guard a(connection);
    std::lock_guard again(connection);
    qv::sys::CriticalSectionLock b(factory);
    qv::sys::CriticalSectionLock c(owner);
    EXPECT_TRUE(owner.HeldByThisThread());
    qv::sys::CriticalSectionLock d(child);
    qv::locks::AssertMayCallOut("server request");
    {
      std::shared_lock e(types);
      std::lock_guard f(inner);
      EXPECT_EQ(qv::locks::checker::HeldCount(), 6);
    }
    // A try cannot deadlock, whatever it is tried under.
    std::lock_guard g(leaf);
    ASSERT_TRUE(factory.TryEnter());
    factory.Leave();
  }
  EXPECT_EQ(qv::locks::checker::HeldCount(), 0);

  std::condition_variable_any changed;
  bool ready = false;
  std::thread setter([&] {
    std::lock_guard hold(leaf);
    ready = true;
    changed.notify_all();
  });
  {
    std::unique_lock wait(leaf);
    changed.wait(wait, [&] { return ready; });
    EXPECT_EQ(qv::locks::checker::HeldCount(), 1);
  }
  setter.join();
  EXPECT_EQ(qv::locks::checker::HeldCount(), 0);
}

TEST_F(LockChecker, LettingGoOutOfOrderKeepsTheOthersHeld) {
  qv::locks::Mutex outer(Rank::kProjectMap, "map");
  qv::locks::Mutex inner(Rank::kLeaf, "leaf");
  std::unique_lock a(outer);
  std::unique_lock b(inner);
  a.unlock();
  EXPECT_EQ(qv::locks::checker::HeldCount(), 1);
  // The map may be taken again only once the leaf is let go.
  EXPECT_DEATH({ a.lock(); }, "taking \"map\"");
  b.unlock();
  a.lock();
  EXPECT_EQ(qv::locks::checker::HeldCount(), 1);
}

// A library's teardown runs under the loader's lock; a thread it waits for
// that takes its first checked lock then must not need that lock too.
TEST_F(LockChecker, AThreadAnUnloadWaitsForMayTakeItsFirstLock) {
  EXPECT_EXIT(
      {
        alarm(60);  // a hang ends the child, and the case fails
        void* probe = dlopen(QV_UNLOAD_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (probe == nullptr) _exit(2);
        dlclose(probe);
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
