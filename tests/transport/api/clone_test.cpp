// A copy of the server object shares the session of the original and runs
// its own requests beside it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/transport/api/api_fixture.h"

namespace qv::transport::testing {
namespace {

using gateway::Answer;

class CloneTest : public ServerApiTest {
 protected:
  // Clones the logged-in object; the caller releases the copy.
  IQvServerApi4* MakeClone() {
    IQvServerApi* copy = nullptr;
    EXPECT_EQ(api_->Clone(&copy), S_OK);
    if (!copy) return nullptr;
    IQvServerApi4* copy4 = nullptr;
    EXPECT_EQ(copy->QueryInterface(IQvServerApi4::kIid, reinterpret_cast<void**>(&copy4)), S_OK);
    copy->Release();
    return copy4;
  }
};

TEST_F(CloneTest, NullOutPointerIsRefused) { EXPECT_EQ(api_->Clone(nullptr), E_POINTER); }

TEST_F(CloneTest, TheCopySharesTheSessionWithoutItsKeepAlive) {
  OpenAndLogin();
  Bstr keep(u"Keep"), none;
  ASSERT_EQ(api_->PingToServer(keep.get(), none.out()), S_OK);
  IQvServerApi4* copy = MakeClone();
  ASSERT_NE(copy, nullptr);
  TJWebRemApiLink& link = static_cast<CJWebRemApiLink*>(copy)->Link();
  EXPECT_EQ(link.SessionId(), 12);
  EXPECT_EQ(link.SessionToken(), u"TOKEN-1");
  EXPECT_EQ(link.ProjectConnectionId(), object_->Link().ProjectConnectionId());
  EXPECT_EQ(link.SessionServletUrl(), object_->Link().SessionServletUrl());
  EXPECT_EQ(link.BaseUrl(), object_->Link().BaseUrl());
  EXPECT_FALSE(link.HasPingThread());
  EXPECT_FALSE(link.KeepConnection());
  EXPECT_TRUE(object_->Link().KeepConnection());

  // Routes come along: Logout goes where the original sends it.
  gateway_.Serve(u"Logout", Answer());
  EXPECT_EQ(copy->Logout(), S_OK);
  const auto requests = Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().path, "/nbbin/servlet/anonymous/QvAPI_GeneralWebTreatment");
  ASSERT_TRUE(requests.back().call);
  EXPECT_EQ(requests.back().call->sessionId, 12);
  EXPECT_EQ(requests.back().call->sessionToken, u"TOKEN-1");
  // Ending the copy's view of the session leaves the original's alone.
  EXPECT_EQ(object_->Link().SessionId(), 12);
  copy->Release();
}

TEST_F(CloneTest, TheCopyAndTheOriginalAreInFlightTogether) {
  OpenAndLogin();
  IQvServerApi4* copy = MakeClone();
  ASSERT_NE(copy, nullptr);

  // Each request waits (a bounded time) until the other has arrived too.
  std::mutex mutex;
  std::condition_variable arrived;
  int inFlight = 0;
  gateway_.Handle(u"GetBugValue", [&](const gateway::GatewayRequest&) -> gateway::Reply {
    std::unique_lock lock(mutex);
    ++inFlight;
    arrived.notify_all();
    const bool together = arrived.wait_for(lock, std::chrono::seconds(5), [&] { return inFlight >= 2; });
    return Answer().Text(together ? u"together" : u"alone");
  });

  Bstr name(u"GetBugValue"), request(u"{}");
  Bstr originalAnswer, copyAnswer;
  HRESULT originalResult = E_FAIL;
  std::thread other([&] { originalResult = api_->GenericFRecCall(name.get(), request.get(), originalAnswer.out()); });
  const HRESULT copyResult = copy->GenericFRecCall(name.get(), request.get(), copyAnswer.out());
  other.join();
  EXPECT_EQ(originalResult, S_OK);
  EXPECT_EQ(copyResult, S_OK);
  EXPECT_EQ(originalAnswer.text(), u"together");
  EXPECT_EQ(copyAnswer.text(), u"together");
  for (const auto& sent : Requests())
    if (sent.Function() == u"GetBugValue") {
      EXPECT_EQ(sent.call->sessionId, 12);
      EXPECT_EQ(sent.call->sessionToken, u"TOKEN-1");
    }
  copy->Release();
}

}  // namespace
}  // namespace qv::transport::testing
