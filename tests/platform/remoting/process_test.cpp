// The two sides in two processes: a fresh peer program serves or imports,
// and the test ends it at a point it has observed (never after a delay),
// then checks that nothing hangs and nothing stays held.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/remoting/channel.h"
#include "platform/remoting/rpc_errors.h"
#include "tests/platform/remoting/service_object.h"

namespace qv::remoting::testing {
namespace {

// The peer program on one end of a socket pair, with a pipe it signals on.
class Peer {
 public:
  explicit Peer(const char* mode) {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socket_), 0);
    EXPECT_EQ(::pipe2(signal_, O_CLOEXEC), 0);
    // Everything the child needs is made before the fork: between fork and
    // exec it only calls what is safe in a copy of a threaded process.
    const std::string fd = std::to_string(socket_[0]);
    const std::string signal = std::to_string(signal_[1]);
    const char* argv[] = {QV_REMOTING_PEER, mode, fd.c_str(), signal.c_str(), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::fcntl(socket_[0], F_SETFD, 0);
      ::fcntl(signal_[1], F_SETFD, 0);
      ::execv(argv[0], const_cast<char* const*>(argv));
      ::_exit(127);
    }
    EXPECT_GT(pid_, 0);
    ::close(socket_[0]);
    ::close(signal_[1]);
  }
  ~Peer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(signal_[0]);
  }

  // This side's end of the socket, to be taken over by a channel.
  int Socket() const { return socket_[1]; }
  // Blocks until the peer signals c.
  void Await(char c) {
    char got = 0;
    ASSERT_EQ(::read(signal_[0], &got, 1), 1);
    ASSERT_EQ(got, c);
  }
  void Kill() { ::kill(pid_, SIGKILL); }

 private:
  int socket_[2] = {-1, -1};
  int signal_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST(RemotingProcess, WhenTheServerDiesPendingAndLaterCallsFailAtOnce) {
  Peer peer("serve");
  auto client = Channel::Create(peer.Socket());
  CComPtr<IRemoteService> service;
  ASSERT_EQ(client->ImportRoot(IID_IRemoteService, reinterpret_cast<void**>(&service)), S_OK);
  CComPtr<IRemoteCounter> counter;
  ASSERT_EQ(service->NewCounter(3, &counter), S_OK);
  LONG count = 0;
  ASSERT_EQ(counter->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);

  HRESULT pending = S_OK;
  std::thread caller([&] {
    LONG value = 0;
    pending = service->Park(&value);
  });
  peer.Await('p');  // the call is inside the server now
  peer.Kill();
  caller.join();
  EXPECT_EQ(pending, RPC_E_DISCONNECTED);
  EXPECT_EQ(counter->get_Count(&count), RPC_E_DISCONNECTED);
  EXPECT_FALSE(client->Connected());
}

TEST(RemotingProcess, WhenTheClientDiesTheServerReleasesEverythingItHeld) {
  const int before = g_live_objects.Count();
  Peer peer("hold");
  IRemoteService* root = CService::Make();
  auto server = Channel::Create(peer.Socket(), root);
  root->Release();
  peer.Await('r');
  EXPECT_EQ(g_live_objects.Count(), before + 3);  // the service and the two counters the peer holds
  peer.Kill();
  server->WaitForPeer();
  EXPECT_EQ(server->ExportedObjects(), 0u);
  g_live_objects.WaitFor(before);  // the counters and the service itself
}

}  // namespace
}  // namespace qv::remoting::testing
