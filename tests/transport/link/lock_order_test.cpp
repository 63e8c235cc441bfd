// A server request is never made under a lock that the rank table keeps
// from calls out: the checked build stops at the link's request entry.
#include <cstdlib>
#include <mutex>

#include "platform/locks/ranked.h"
#include "tests/transport/link/link_fixture.h"

namespace qv::transport::testing {
namespace {

using gateway::Answer;

class RequestUnderALock : public LinkTest {
 protected:
  RequestUnderALock() { PutSetting(u"PING_ENABLE", u"N"); }

  void SetUp() override {
    if (!QV_LOCK_CHECK) GTEST_SKIP() << "this build has no lock checker";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }

  void Request() {
    std::u16string answer;
    link_->GenericFRecCall(u"GetLastChangeTimeRequest", u"{}", answer);
    EXPECT_EQ(answer, u"42");
  }
};

TEST_F(RequestUnderALock, UnderALeafLockAbortsUnderAnEntityLockGoesOut) {
  Open();
  // The dying child must abort, also in a suite run that only reports breaks.
  unsetenv("QV_LOCK_CHECK_GO_ON");
  gateway_.Serve(u"GetLastChangeTimeRequest", Answer().Text(u"42"));
  qv::locks::Mutex leaf(qv::locks::Rank::kLeaf, "caller's leaf");
  EXPECT_DEATH(
      {
        std::lock_guard held(leaf);
        Request();
      },
      "lock held across a call: a server-link request(.*\n)*.*while holding \"caller's leaf\"");

  qv::locks::CriticalSection entity(qv::locks::Rank::kEntity, "caller's entity");
  std::lock_guard held(entity);
  Request();
}

}  // namespace
}  // namespace qv::transport::testing
