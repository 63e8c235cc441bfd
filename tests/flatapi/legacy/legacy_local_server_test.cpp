// The legacy server as a program of its own: its process is killed between
// two calls, and the next probing call finds it gone, starts a new one and
// connects it as the last connect did.
#include <gtest/gtest.h>
#include <signal.h>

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

TEST(LegacyLocalServer, AKilledServerIsStartedAgainAndConnectedAgain) {
  // The activation waits for each program on the process clock; a fake one
  // never runs out, so only the program's own report ends the wait.
  qv::sys::FakeClock clock;
  qv::sys::ScopedSystemClock use_clock(clock);
  qv::testing::RegistrySandbox registry;
  qv::testing::ScratchFolder scratch;
  const std::string log = (scratch.path() / "server.log").string();
  using qv::local_server::testing::Quoted;
  qv::local_server::testing::SetClassText(qv::local_server::testing::ClassKey(CLSID_RemApiLink) + u"\\LocalServer32",
                                          Quoted(QV_LEGACY_SERVER_DOUBLE) + u" " + Quoted(log));
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  {
    LegacyBackEnd back_end;
    ASSERT_EQ(back_end.InitInstance("", ""), 0) << back_end.LastError();
    ASSERT_EQ(back_end.Connect("QA.Project", "repo", "alice", "Legacy-pa55"), 0) << back_end.LastError();
    const auto first = Logged(log, "start");
    ASSERT_EQ(first.size(), 1u);
    const pid_t dead = first[0].first;
    ASSERT_EQ(kill(dead, SIGKILL), 0);
    ASSERT_TRUE(qv::local_server::testing::AwaitProcessEnd(dead));

    EXPECT_EQ(back_end.CheckServer(), 0) << back_end.LastError();
    const auto started = Logged(log, "start");
    ASSERT_EQ(started.size(), 2u);
    const pid_t second = started[1].first;
    EXPECT_NE(second, dead);
    const auto connects = Logged(log, "connect");
    ASSERT_EQ(connects.size(), 2u);
    EXPECT_EQ(connects[0], std::make_pair(dead, std::string("QA.Project|repo|alice|Legacy-pa55")));
    EXPECT_EQ(connects[1], std::make_pair(second, std::string("QA.Project|repo|alice|Legacy-pa55")));
    EXPECT_EQ(Logged(log, "init").size(), 2u);
    back_end.ReleaseServer();
    back_end.Unload();
    EXPECT_TRUE(qv::local_server::testing::AwaitProcessEnd(second));
  }
  CoUninitialize();
}

}  // namespace
}  // namespace qv::flatapi
