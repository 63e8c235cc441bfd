// Class objects registered for local-server use are offered on a private
// socket to checked clients of the same user, and taken back on revoking.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>

#include "platform/com/class_factory.h"
#include "platform/com/server_module.h"
#include "platform/local_server/local_socket.h"
#include "platform/local_server/rendezvous.h"
#include "platform/local_server/server_process.h"
#include "platform/system/fake_clock.h"
#include "tests/platform/local_server/support/local_server_fixture.h"
#include "tests/platform/local_server/support/thing.h"

namespace qv::local_server::testing {
namespace {

constexpr CLSID kOffered = qv::GuidFrom("5E7A0C11-0000-4000-8000-0000000000C1");

class PublisherTest : public LocalServerTest {
 protected:
  // Registers a thing class object in this process; 0 on failure.
  DWORD Register(DWORD flags, HRESULT* hr = nullptr) {
    static const qv::com::ObjectMapEntry kMap[] = {{&kOffered, &CThing<&kOffered>::CreateInstance, nullptr}};
    static const qv::com::ServerModule kModule(kMap, nullptr);
    IUnknown* factory = nullptr;
    EXPECT_EQ(kModule.GetClassObject(kOffered, IID_IUnknown, reinterpret_cast<void**>(&factory)), S_OK);
    DWORD cookie = 0;
    const HRESULT result = CoRegisterClassObject(kOffered, factory, CLSCTX_LOCAL_SERVER, flags, &cookie);
    factory->Release();
    if (hr) *hr = result;
    return cookie;
  }
  std::string SocketPath() const { return ClassSocketPath(RendezvousFolderPath(), kOffered); }
  int Connect(ConnectFailure* why, const CredentialSource& credentials = KernelPeerCredentials) const {
    return ConnectToServer(SocketPath(), credentials, kDefaultStartLimitMs, why);
  }
};

TEST_F(PublisherTest, OffersTheClassObjectUntilRevoked) {
  const DWORD cookie = Register(REGCLS_MULTIPLEUSE);
  ASSERT_NE(cookie, 0u);
  struct stat st {};
  ASSERT_EQ(lstat(SocketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  for (int client = 0; client < 2; ++client) {
    ConnectFailure why;
    const int fd = Connect(&why);
    ASSERT_GE(fd, 0);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(transport_.Connect(fd, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IThing* thing = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IThing::kIid, reinterpret_cast<void**>(&thing)), S_OK);
    LONG pid = 0;
    thing->ServerPid(&pid);
    EXPECT_EQ(pid, getpid());
    thing->Release();
    factory->Release();
  }

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_NE(lstat(SocketPath().c_str(), &st), 0);
  ConnectFailure why;
  EXPECT_LT(Connect(&why), 0);
  EXPECT_EQ(why, ConnectFailure::kNoServer);
}

TEST_F(PublisherTest, ASingleUseClassObjectServesOneClient) {
  const DWORD cookie = Register(REGCLS_SINGLEUSE);
  ASSERT_NE(cookie, 0u);
  ConnectFailure why;
  const int first = Connect(&why);
  ASSERT_GE(first, 0);
  close(first);
  EXPECT_LT(Connect(&why), 0);
  EXPECT_EQ(why, ConnectFailure::kNoServer);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST_F(PublisherTest, AServerOnItsWayOutTurnsClientsAway) {
  const DWORD cookie = Register(REGCLS_MULTIPLEUSE);
  ASSERT_NE(cookie, 0u);
  ConnectFailure why;
  const int served = Connect(&why);
  ASSERT_GE(served, 0);
  close(served);
  // Returns once that client's connection has ended on the server's side.
  WaitUntilServerIdle([] { return true; });
  EXPECT_LT(Connect(&why), 0);
  EXPECT_EQ(why, ConnectFailure::kRefused);  // so the client starts a server of its own
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

// A server whose client died during the activation is connected to by
// nobody; it ends once it has been alone for the idle limit (on the process
// clock), and turns clients away from then on.
TEST_F(PublisherTest, AServerNobodyConnectsToEndsAfterTheIdleLimit) {
  const DWORD cookie = Register(REGCLS_MULTIPLEUSE);
  ASSERT_NE(cookie, 0u);
  sys::FakeClock clock;
  sys::ScopedSystemClock use(clock);
  auto waiting = std::async(std::launch::async, [] { WaitUntilServerIdle([] { return true; }, 30000); });
  ASSERT_TRUE(clock.AwaitBlockedWaiters(1));
  clock.Advance(std::chrono::milliseconds(29999));
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);  // still inside the limit
  clock.Advance(std::chrono::milliseconds(1));
  waiting.get();
  ConnectFailure why;
  EXPECT_LT(Connect(&why), 0);
  EXPECT_EQ(why, ConnectFailure::kRefused);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST_F(PublisherTest, ClientsOfAnotherUserAreTurnedAway) {
  const CredentialSource stranger = [](int, PeerCredentials* out) {
    out->uid = geteuid() + 1;
    return true;
  };
  servers_.reset();
  servers_ = std::make_unique<LocalServers>(LocalServerOptions{.transport = &transport_, .credentials = stranger});
  servers_->Install();
  const DWORD cookie = Register(REGCLS_MULTIPLEUSE);
  ASSERT_NE(cookie, 0u);
  ConnectFailure why;
  // The server sees a stranger and closes without its welcome...
  EXPECT_LT(Connect(&why), 0);
  EXPECT_EQ(why, ConnectFailure::kRefused);
  // ...and a client that sees a stranger's server does not stay.
  EXPECT_LT(Connect(&why, stranger), 0);
  EXPECT_EQ(why, ConnectFailure::kWrongUser);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST_F(PublisherTest, ALiveOfferIsKeptAndADeadSocketReplaced) {
  HRESULT hr = S_OK;
  const DWORD first = Register(REGCLS_MULTIPLEUSE);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(Register(REGCLS_MULTIPLEUSE, &hr), 0u);
  EXPECT_EQ(hr, CO_E_OBJISREG);
  EXPECT_EQ(CoRevokeClassObject(first), S_OK);

  // A socket left by a server that died without revoking.
  const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  strcpy(address.sun_path, SocketPath().c_str());
  ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(dead);
  const DWORD second = Register(REGCLS_MULTIPLEUSE, &hr);
  EXPECT_EQ(hr, S_OK);
  ConnectFailure why;
  const int fd = Connect(&why);
  EXPECT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(CoRevokeClassObject(second), S_OK);
}

}  // namespace
}  // namespace qv::local_server::testing
