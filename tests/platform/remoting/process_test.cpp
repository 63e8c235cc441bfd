// The two sides in two processes: a forked child serves or imports, and the
// test ends it at a point it has observed (never after a delay), then checks
// that nothing hangs and nothing stays held.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/remoting/channel.h"
#include "platform/remoting/rpc_errors.h"
#include "tests/platform/remoting/service_object.h"

namespace qv::remoting::testing {
namespace {

struct Fds {
  Fds() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
  int fd[2];
};

// Forks a child that serves a service on fd until the peer goes; the
// service tells `entered` (a pipe) when Park is entered. The child ends
// without running the parent's destructors.
pid_t ForkServer(int fd, int other, int entered) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(other);
  CComObject<CService>* object = nullptr;
  IRemoteService* service = CService::Make(&object);
  object->on_parked = [entered] {
    const char c = 'p';
    (void)!::write(entered, &c, 1);
  };
  ServeConnection(fd, service);
  service->Release();
  ::_exit(0);
}

TEST(RemotingProcess, WhenTheServerDiesPendingAndLaterCallsFailAtOnce) {
  Fds fds;
  int entered[2];
  ASSERT_EQ(::pipe(entered), 0);
  const pid_t child = ForkServer(fds.fd[0], fds.fd[1], entered[1]);
  ASSERT_GT(child, 0);
  ::close(fds.fd[0]);
  {
    auto client = Channel::Create(fds.fd[1]);
    CComPtr<IRemoteService> service;
    ASSERT_EQ(client->ImportRoot(IID_IRemoteService, reinterpret_cast<void**>(&service)), S_OK);
    LONG sum = 0;
    CComPtr<IRemoteCounter> counter;
    ASSERT_EQ(service->NewCounter(3, &counter), S_OK);
    ASSERT_EQ(counter->get_Count(&sum), S_OK);
    EXPECT_EQ(sum, 3);

    HRESULT pending = S_OK;
    std::thread caller([&] {
      LONG value = 0;
      pending = service->Park(&value);
    });
    char c = 0;
    ASSERT_EQ(::read(entered[0], &c, 1), 1);  // the call is inside the server now
    ::kill(child, SIGKILL);
    caller.join();
    EXPECT_EQ(pending, RPC_E_DISCONNECTED);
    EXPECT_EQ(counter->get_Count(&sum), RPC_E_DISCONNECTED);
    EXPECT_FALSE(client->Connected());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(entered[0]);
  ::close(entered[1]);
}

TEST(RemotingProcess, WhenTheClientDiesTheServerReleasesEverythingItHeld) {
  Fds fds;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const int before = g_live_objects.Count();
  CComObject<CService>* object = nullptr;
  IRemoteService* root = CService::Make(&object);
  auto server = Channel::Create(fds.fd[0], root);
  root->Release();

  const pid_t child = ::fork();
  if (child == 0) {
    // The client: takes counters, then dies holding them.
    ::close(fds.fd[0]);
    auto client = Channel::Create(fds.fd[1]);
    CComPtr<IRemoteService> service;
    if (FAILED(client->ImportRoot(IID_IRemoteService, reinterpret_cast<void**>(&service)))) ::_exit(1);
    CComPtr<IRemoteCounter> counters[2];
    for (auto& c : counters)
      if (FAILED(service->NewCounter(1, &c))) ::_exit(1);
    const char c = 'r';
    (void)!::write(ready[1], &c, 1);
    ::pause();  // until killed
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  ::close(fds.fd[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(g_live_objects.Count(), before + 3);  // the service and the two counters the child holds
  ::kill(child, SIGKILL);
  server->WaitForPeer();
  EXPECT_EQ(server->ExportedObjects(), 0u);
  g_live_objects.WaitFor(before);  // the counters and the service itself
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace qv::remoting::testing
