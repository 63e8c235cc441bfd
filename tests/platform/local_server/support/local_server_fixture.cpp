#include "tests/platform/local_server/support/local_server_fixture.h"
#include "tests/test_paths.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/local_server/server_process.h"
#include "platform/registry/registry.h"

namespace qv::local_server::testing {
namespace {

std::string MakeTempFolder() {
  // mkdtemp replaces the six X's in place, so the same string is the template and the result; on
  // failure the result is empty.
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-local-server-XXXXXX").string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

class RuntimeFolder {
 public:
  RuntimeFolder() : folder_(MakeTempFolder()) { setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1); }
  ~RuntimeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};

// Before main, so before any test and any program a test starts.
[[maybe_unused]] const RuntimeFolder kRuntimeFolder;

}  // namespace

void SetClassText(const std::u16string& key, const std::u16string& value, const char16_t* name) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and counts the terminator: "abc" is stored as (3 + 1) * 2 = 8 bytes.
  ASSERT_EQ(RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

std::u16string ClassKey(REFCLSID clsid) { return u"CLSID\\" + qv::GuidToU16String(clsid); }

std::string FreshPath(const std::string& leaf) {
  static const std::string folder = MakeTempFolder();
  static int counter = 0;
  // The counter keeps equal leaves apart: two calls with "a.log" give "1-a.log" and "2-a.log" in
  // one folder.
  return folder + "/" + std::to_string(++counter) + "-" + leaf;
}

std::vector<pid_t> LoggedPids(const std::string& log, const std::string& what) {
  std::vector<pid_t> pids;
  std::ifstream in(log);
  for (std::string word; in >> word;) {
    pid_t pid = 0;
    in >> pid;
    if (word == what) pids.push_back(pid);
  }
  return pids;
}

bool AwaitProcessEnd(pid_t pid) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return true;  // already gone and reaped
  pollfd p{fd, POLLIN, 0};
  // A pidfd turns readable when its process ends, and polling it does not reap the process. After
  // 20 seconds poll returns 0, and the answer is false.
  const int ready = poll(&p, 1, 20000);
  close(fd);
  return ready == 1;
}

int LiveProgramWatchers() {
  // The kernel marks a thread exiting before it wakes the joiner, and only
  // then takes the thread out of the process's task list.
  constexpr unsigned long kExiting = 0x4;
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string stat;
    std::getline(std::ifstream(task.path() / "stat"), stat);
    const auto open = stat.find('(');
    // A thread name may itself hold parentheses, so the last one ends it.
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;  // gone meanwhile
    if (stat.substr(open + 1, close - open - 1) != "qv-prog-watch") continue;
    // After the name: state, ppid, pgrp, session, tty, tpgid, flags.
    std::istringstream fields(stat.substr(close + 1));
    std::string skip;
    unsigned long flags = 0;
    for (int i = 0; i < 6; ++i) fields >> skip;
    fields >> flags;
    if (fields && (flags & kExiting) == 0) ++count;
  }
  return count;
}

void LocalServerTest::SetUp() {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  servers_ = std::make_unique<LocalServers>(
      LocalServerOptions{.transport = &transport_, .default_surrogate = QV_TEST_SURROGATE});
  servers_->Install();
}

void LocalServerTest::TearDown() {
  // Goes before CoUninitialize, while COM is still up and the transport it points to still exists.
  servers_.reset();
  CoUninitialize();
  ResetServerProcessForTesting();
}

}  // namespace qv::local_server::testing
