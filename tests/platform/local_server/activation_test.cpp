// Activation of a class registered only as a local server: its program is
// started once, serves later activations, ends after the last release; a
// program that cannot serve fails the activation without hanging it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <system_error>
#include <thread>

#include "platform/com/activation.h"
#include "platform/local_server/program_start.h"
#include "platform/local_server/rendezvous.h"
#include "platform/local_server/server_command.h"
#include "platform/system/fake_clock.h"
#include "platform/system/wait.h"
#include "platform/text/utf.h"
#include "tests/platform/local_server/support/local_server_fixture.h"
#include "tests/platform/local_server/support/thing.h"
#include "tests/test_paths.h"

namespace qv::local_server::testing {
namespace {

using ActivationTest = LocalServerTest;

TEST_F(ActivationTest, AProgramStartsOnceAndEndsAfterTheLastRelease) {
  const std::string log = FreshPath("server.log");
  const std::string marker = FreshPath("marker");
  // Text that a shell would take as a second command stays arguments.
  SetClassText(ClassKey(CLSID_Thing) + u"\\LocalServer32",
               Quoted(QV_TEST_LOCAL_SERVER) + u" serve " + Quoted(log) + u" ; touch " + Quoted(marker));

  IThing* first = nullptr;
  IThing* second = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_LOCAL_SERVER, IThing::kIid,
                             reinterpret_cast<void**>(&first)),
            S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_ALL, IThing::kIid, reinterpret_cast<void**>(&second)),
            S_OK);
  const std::vector<pid_t> started = LoggedPids(log, "start");
  ASSERT_EQ(started.size(), 1u);
  LONG first_pid = 0, second_pid = 0;
  first->ServerPid(&first_pid);
  second->ServerPid(&second_pid);
  EXPECT_EQ(first_pid, started[0]);
  EXPECT_EQ(second_pid, started[0]);
  EXPECT_NE(first_pid, getpid());
  EXPECT_FALSE(std::filesystem::exists(marker));

  first->Release();
  second->Release();
  ASSERT_TRUE(AwaitProcessEnd(started[0]));
  EXPECT_EQ(LoggedPids(log, "end"), started);  // ended by itself, cleanly
}

TEST_F(ActivationTest, GoingServersTakeOutTheirActivationAndJoinTheirWatchers) {
  const std::string log = FreshPath("server.log");
  SetClassText(ClassKey(CLSID_Thing) + u"\\LocalServer32", Quoted(QV_TEST_LOCAL_SERVER) + u" serve " + Quoted(log));
  IThing* thing = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_LOCAL_SERVER, IThing::kIid, reinterpret_cast<void**>(&thing)),
            S_OK);
  const std::vector<pid_t> started = LoggedPids(log, "start");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(LiveProgramWatchers(), 1);

  // The program cannot end while the object is held, so its watcher must
  // be woken for the join to return.
  servers_.reset();
  EXPECT_EQ(LiveProgramWatchers(), 0);
  void* none = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_LOCAL_SERVER, IThing::kIid, &none),
            CO_E_SERVER_EXEC_FAILURE);
  LONG pid = 0;
  EXPECT_EQ(thing->ServerPid(&pid), S_OK);  // still served
  EXPECT_EQ(pid, started[0]);

  thing->Release();
  ASSERT_TRUE(AwaitProcessEnd(started[0]));
  waitpid(started[0], nullptr, 0);  // no longer watched: reaped here
}

TEST_F(ActivationTest, AProgramThatNeverRegistersFailsAfterTheLimitAndIsStopped) {
  // The program notes its start into a pipe, so the test knows it runs
  // before the limit passes.
  const std::string log = FreshPath("never.fifo");
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  SetClassText(ClassKey(CLSID_Thing) + u"\\LocalServer32", Quoted(QV_TEST_LOCAL_SERVER) + u" never " + Quoted(log));
  sys::FakeClock clock;
  sys::ScopedSystemClock use(clock);

  auto activation = std::async(std::launch::async, [] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    void* object = reinterpret_cast<void*>(8);
    const HRESULT hr = CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_LOCAL_SERVER, IThing::kIid, &object);
    CoUninitialize();
    return std::make_pair(hr, object);
  });
  std::string word;
  pid_t started = 0;
  std::ifstream(log) >> word >> started;
  ASSERT_EQ(word, "start");
  ASSERT_TRUE(clock.AwaitBlockedWaiters(1));
  clock.Advance(std::chrono::milliseconds(29999));
  EXPECT_EQ(activation.wait_for(std::chrono::seconds(0)), std::future_status::timeout);  // still inside the limit
  clock.Advance(std::chrono::milliseconds(1));
  const auto [hr, object] = activation.get();
  EXPECT_EQ(hr, CO_E_SERVER_EXEC_FAILURE);
  EXPECT_EQ(object, nullptr);
  EXPECT_TRUE(AwaitProcessEnd(started));
}

TEST_F(ActivationTest, AProgramThatCannotServeFailsAtOnce) {
  const CLSID cls = qv::GuidFrom("5E7A0C11-0000-4000-8000-0000000000D1");
  // The clock never moves: only the program's end can finish these waits.
  sys::FakeClock clock;
  sys::ScopedSystemClock use(clock);
  const struct {
    const char* what;
    std::u16string command;
  } cases[] = {
      {"ends without registering", u"/bin/true"},
      {"exits with an error at once", u"/bin/false"},
      {"no such program", u"/nonexistent/server"},
      {"not a program", u"/etc/hostname"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetClassText(ClassKey(cls) + u"\\LocalServer32", c.command);
    void* object = reinterpret_cast<void*>(8);
    EXPECT_EQ(CoCreateInstance(cls, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(object, nullptr);
  }
}

// A server that takes connections (its backlog does) and never welcomes
// them: the activation, which holds the other activations of its class
// meanwhile, gives up at the start limit instead of waiting for ever, and
// starts no program of its own beside it.
TEST_F(ActivationTest, AServerThatNeverWelcomesFailsTheActivationAtTheLimit) {
  const std::string log = FreshPath("silent.log");
  SetClassText(ClassKey(CLSID_Thing) + u"\\LocalServer32", Quoted(QV_TEST_LOCAL_SERVER) + u" serve " + Quoted(log));
  servers_.reset();
  servers_ = std::make_unique<LocalServers>(LocalServerOptions{.transport = &transport_, .start_limit_ms = 50});
  servers_->Install();
  ASSERT_EQ(OpenRendezvousFolder(RendezvousFolderPath()), S_OK);
  const std::string path = ClassSocketPath(RendezvousFolderPath(), CLSID_Thing);
  const int silent = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent, 4), 0);

  void* object = reinterpret_cast<void*>(8);
  EXPECT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_LOCAL_SERVER, IThing::kIid, &object),
            CO_E_SERVER_EXEC_FAILURE);
  EXPECT_EQ(object, nullptr);
  EXPECT_FALSE(std::filesystem::exists(log));
  close(silent);
  unlink(path.c_str());
}

// While one activation waits for the welcome of its class's server, which
// takes the connection and says nothing, another class is activated: the
// first holds up only its own class. Once the silent server goes, the
// first ends refused.
TEST_F(ActivationTest, AnotherClassActivatesWhileOneWaitsOnASilentServer) {
  const std::string log = FreshPath("served.log");
  SetClassText(ClassKey(CLSID_Thing) + u"\\LocalServer32", Quoted(QV_TEST_LOCAL_SERVER) + u" serve " + Quoted(log));
  // Not registered: reached only at its socket, and nothing is started for it.
  const CLSID silentClass = qv::GuidFrom("5E7A0C11-0000-4000-8000-0000000000D2");
  ASSERT_EQ(OpenRendezvousFolder(RendezvousFolderPath()), S_OK);
  const std::string path = ClassSocketPath(RendezvousFolderPath(), silentClass);
  const int silent = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent, 4), 0);

  auto waiting = std::async(std::launch::async, [&silentClass] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    void* object = reinterpret_cast<void*>(8);
    const HRESULT hr = CoCreateInstance(silentClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object);
    CoUninitialize();
    return std::make_pair(hr, object);
  });
  // The first activation connects while it holds its class: from here on
  // it waits for a welcome that does not come, up to the start limit.
  const int taken = accept(silent, nullptr, nullptr);
  ASSERT_GE(taken, 0);

  IThing* thing = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_LOCAL_SERVER, IThing::kIid, reinterpret_cast<void**>(&thing)),
            S_OK);
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the other class was activated only once the silent server's wait was over";

  close(taken);
  const auto [hr, object] = waiting.get();
  EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  close(silent);
  unlink(path.c_str());
  if (thing) {
    const std::vector<pid_t> started = LoggedPids(log, "start");
    thing->Release();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(AwaitProcessEnd(started[0]));
  }
}

// A clock whose wait breaks on the starting thread, as a wait may fail for
// reasons of its own: it first reads the program's start from its pipe, so
// that the program surely runs when the wait gives up.
class BreakingClock final : public sys::Clock {
 public:
  explicit BreakingClock(std::string fifo) : fifo_(std::move(fifo)) {}
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
  WallTimePoint WallNow() const override { return std::chrono::system_clock::now(); }
  void Sleep(DWORD) override {}
  pid_t Started() const { return started_; }

 protected:
  void BlockUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, TimePoint deadline) override {
    if (std::this_thread::get_id() != starter_) {
      if (deadline == TimePoint::max()) wake.wait(lock);
      else wake.wait_until(lock, deadline);
      return;
    }
    lock.unlock();
    std::string word;
    std::ifstream(fifo_) >> word >> started_;
    lock.lock();
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "wait");
  }

 private:
  std::string fifo_;
  std::thread::id starter_ = std::this_thread::get_id();
  pid_t started_ = 0;
};

TEST_F(ActivationTest, AProgramWhoseStartWaitBreaksIsStopped) {
  const std::string log = FreshPath("broken-wait.fifo");
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  BreakingClock clock(log);
  {
    sys::ScopedSystemClock use(clock);
    const ServerCommand command{.arguments = {QV_TEST_LOCAL_SERVER, "never", log}};
    ProgramWatchers watchers;
    EXPECT_THROW(StartServerAndWait(command, CLSID_Thing, INFINITE, watchers), std::system_error);
  }
  ASSERT_GT(clock.Started(), 0);
  EXPECT_TRUE(AwaitProcessEnd(clock.Started()));
}

}  // namespace
}  // namespace qv::local_server::testing
