// The legacy server as a program of its own: its process is killed between
// two calls, and the next probing call finds it gone, starts a new one and
// connects it as the last connect did.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flatapi/legacy/legacy_back_end.h"
#include "platform/com/activation.h"
#include "platform/system/fake_clock.h"
#include "tests/client/support/registry_sandbox.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/platform/local_server/support/local_server_fixture.h"
#include "tests/test_paths.h"

namespace qv::flatapi {
namespace {

// The log's lines of one kind: "<kind> <pid> [rest]".
std::vector<std::pair<pid_t, std::string>> Logged(const std::string& log, const std::string& kind) {
  std::vector<std::pair<pid_t, std::string>> found;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word;
    pid_t pid = 0;
    std::string rest;
    words >> word >> pid;
    std::getline(words, rest);
    if (word == kind) found.emplace_back(pid, rest.empty() ? rest : rest.substr(1));
  }
  return found;
}

// Whether the process has an out-of-process activation installed; the probe
// used to find out takes itself out again.
bool AnyActivationInstalled() {
  struct Probe final : qv::com::OutOfProcessActivation {
    HRESULT GetClassObject(REFCLSID, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT Publish(REFCLSID, IUnknown*, DWORD, DWORD) override { return E_NOTIMPL; }
    void Withdraw(DWORD) override {}
  } probe;
  if (!qv::com::InstallOutOfProcessActivationIfNone(&probe)) return true;
  qv::com::UninstallOutOfProcessActivation(&probe);
  return false;
}

class LegacyLocalServer : public ::testing::Test {
 protected:
  LegacyLocalServer() {
    using qv::local_server::testing::Quoted;
    qv::local_server::testing::SetClassText(
        qv::local_server::testing::ClassKey(CLSID_RemApiLink) + u"\\LocalServer32",
        Quoted(QV_LEGACY_SERVER_DOUBLE) + u" " + Quoted(log_));
  }
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
  void TearDown() override { CoUninitialize(); }

  // The activation waits for each program on the process clock; a fake one
  // never runs out, so only the program's own report ends the wait.
  qv::sys::FakeClock clock_;
  qv::sys::ScopedSystemClock use_clock_{clock_};
  qv::testing::RegistrySandbox registry_;
  qv::testing::ScratchFolder scratch_;
  const std::string log_ = (scratch_.path() / "server.log").string();
};

TEST_F(LegacyLocalServer, AKilledServerIsStartedAgainAndConnectedAgain) {
  LegacyBackEnd back_end;
  ASSERT_EQ(back_end.InitInstance("", ""), 0) << back_end.LastError();
  ASSERT_EQ(back_end.Connect("QA.Project", "repo", "alice", "Legacy-pa55"), 0) << back_end.LastError();
  const auto first = Logged(log_, "start");
  ASSERT_EQ(first.size(), 1u);
  const pid_t dead = first[0].first;
  ASSERT_EQ(kill(dead, SIGKILL), 0);
  ASSERT_TRUE(qv::local_server::testing::AwaitProcessEnd(dead));

  EXPECT_EQ(back_end.CheckServer(), 0) << back_end.LastError();
  const auto started = Logged(log_, "start");
  ASSERT_EQ(started.size(), 2u);
  const pid_t second = started[1].first;
  EXPECT_NE(second, dead);
  const auto connects = Logged(log_, "connect");
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(connects[0], std::make_pair(dead, std::string("QA.Project|repo|alice|Legacy-pa55")));
  EXPECT_EQ(connects[1], std::make_pair(second, std::string("QA.Project|repo|alice|Legacy-pa55")));
  EXPECT_EQ(Logged(log_, "init").size(), 2u);
  back_end.ReleaseServer();
  back_end.Unload();
  EXPECT_TRUE(qv::local_server::testing::AwaitProcessEnd(second));
}

// Unloading leaves no code of the library reachable: the activation it
// installed is taken out and the watcher of the program it started is
// joined, while the program (which other processes may use) ends by itself.
// Loaded again, the back end installs the activation again.
TEST_F(LegacyLocalServer, UnloadTakesOutTheActivationAndJoinsTheWatchers) {
  ASSERT_FALSE(AnyActivationInstalled());
  LegacyBackEnd back_end;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(back_end.InitInstance("", ""), 0) << back_end.LastError();
    ASSERT_EQ(back_end.Connect("QA.Project", "repo", "alice", "Legacy-pa55"), 0) << back_end.LastError();
    const auto started = Logged(log_, "start");
    ASSERT_EQ(started.size(), static_cast<std::size_t>(round + 1));
    EXPECT_TRUE(AnyActivationInstalled());
    EXPECT_EQ(qv::local_server::testing::LiveProgramWatchers(), 1);

    back_end.Unload();
    EXPECT_FALSE(AnyActivationInstalled());
    EXPECT_EQ(qv::local_server::testing::LiveProgramWatchers(), 0);
    EXPECT_EQ(back_end.CheckServer(), 1);
    const pid_t server = started.back().first;
    EXPECT_TRUE(qv::local_server::testing::AwaitProcessEnd(server));
    waitpid(server, nullptr, 0);  // no longer watched: reaped here
  }
}

}  // namespace
}  // namespace qv::flatapi
