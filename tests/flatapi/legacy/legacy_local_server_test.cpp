// The legacy server as a program of its own: its process is killed between
// two calls, and the next probing call finds it gone, starts a new one and
// connects it as the last connect did.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flatapi/legacy/legacy_back_end.h"
#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "platform/system/fake_clock.h"
#include "tests/client/support/registry_sandbox.h"
#include "tests/client/support/scratch_folder.h"

namespace qv::flatapi {
namespace {

// The rendezvous of local servers below a folder of this program's own,
// named before any test (and inherited by the servers it starts), so that
// no other program's servers meet ours.
std::string PrivateRuntimeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-flatapi-runtime-XXXXXX").string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}
[[maybe_unused]] const bool kRuntimeFolderSet = [] {
  static const std::string folder = PrivateRuntimeFolder();
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  return true;
}();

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

// Waits for the process to end; false only after a guard against a hang.
bool AwaitEnd(pid_t pid) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return true;
  pollfd p{fd, POLLIN, 0};
  const int ready = poll(&p, 1, 20000);
  close(fd);
  return ready == 1;
}

TEST(LegacyLocalServer, AKilledServerIsStartedAgainAndConnectedAgain) {
  // The activation waits for each program on the process clock; a fake one
  // never runs out, so only the program's own report ends the wait.
  qv::sys::FakeClock clock;
  qv::sys::ScopedSystemClock use_clock(clock);
  qv::testing::RegistrySandbox registry;
  qv::testing::ScratchFolder scratch;
  const std::string log = (scratch.path() / "server.log").string();
  const std::string command = "\"" + std::string(QV_LEGACY_SERVER_DOUBLE) + "\" \"" + log + "\"";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{E7DDD222-F156-11D0-9398-0080C837F11F}\\LocalServer32", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                 static_cast<DWORD>(command.size() + 1));
  RegCloseKey(key);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  {
    LegacyBackEnd back_end;
    ASSERT_EQ(back_end.InitInstance("", ""), 0) << back_end.LastError();
    ASSERT_EQ(back_end.Connect("QA.Project", "repo", "alice", "Legacy-pa55"), 0) << back_end.LastError();
    const auto first = Logged(log, "start");
    ASSERT_EQ(first.size(), 1u);
    const pid_t dead = first[0].first;
    ASSERT_EQ(kill(dead, SIGKILL), 0);
    ASSERT_TRUE(AwaitEnd(dead));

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
    EXPECT_TRUE(AwaitEnd(second));
  }
  CoUninitialize();
}

}  // namespace
}  // namespace qv::flatapi
