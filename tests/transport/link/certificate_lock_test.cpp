// The execution mode and the client-certificate choice are set by the
// client's thread while requests read them on theirs: every reader and
// writer waits for the link's certificate lock. The test holds that lock
// and sees the call on another thread wait for it, so a member that reads
// or writes without the lock fails here every time, not by chance.
#include <chrono>
#include <functional>
#include <thread>

#include "tests/transport/link/link_fixture.h"

namespace qv::transport::testing {
namespace {

using gateway::Answer;

class CertificateLock : public LinkTest {
 protected:
  CertificateLock() { PutSetting(u"PING_ENABLE", u"N"); }

  // Runs `call` on another thread while the test holds the lock; `held`
  // runs while the call waits. True when the call came to wait.
  bool WaitsForTheLock(const std::function<void()>& call, const std::function<void()>& held = [] {}) {
    ObservableMutex& lock = link_->CertificateLockForTesting();
    lock.lock();
    std::thread other(call);
    const bool waited = lock.AwaitWaiting(1, std::chrono::seconds(10));
    if (waited) held();
    lock.unlock();
    other.join();
    return waited;
  }
};

TEST_F(CertificateLock, ChangesWaitForTheLock) {
  struct Case {
    const char* name;
    std::function<void(TestLink&)> change;
  };
  const Case cases[] = {
      {"ApplyExecutionMode", [](TestLink& link) { link.ApplyExecutionMode(2); }},
      {"ApplyExecutionModeOnce", [](TestLink& link) { link.ApplyExecutionModeOnce(); }},
      {"ApplyClientCertToCertCallbacks",
       [](TestLink& link) { link.ApplyClientCertToCertCallbacks(nullptr, true); }},
      {"ApplyClientCertKeysToCertStore",
       [](TestLink& link) { link.ApplyClientCertKeysToCertStore({1, 2}, {3, 4}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(WaitsForTheLock([&] { c.change(*link_); }));
  }
}

TEST_F(CertificateLock, ARequestReadsTheExecutionModeUnderTheLock) {
  Open();
  gateway_.Serve(u"GetLastChangeTimeRequest", Answer().Text(u"42"));
  link_->ApplyExecutionMode(2);
  gateway_.Log().Clear();
  std::u16string answer;
  const bool waited = WaitsForTheLock(
      [&] { link_->GenericFRecCall(u"GetLastChangeTimeRequest", u"{}", answer); },
      // Nothing goes out before the mode is read.
      [&] { EXPECT_EQ(Requests().size(), 0u); });
  EXPECT_TRUE(waited);
  EXPECT_EQ(answer, u"42");
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].Header("EXECUTION_MODE"), "NON_INTERACTIVE");
}

}  // namespace
}  // namespace qv::transport::testing
