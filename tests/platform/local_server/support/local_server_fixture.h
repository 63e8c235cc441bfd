#pragma once
// What the local-server tests share: a rendezvous below a private
// XDG_RUNTIME_DIR (set before any test, inherited by the programs they
// start), registry helpers, the start logs of the test programs and a
// bounded wait for a program's end.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/local_server/local_servers.h"
#include "platform/text/utf.h"
#include "tests/platform/local_server/support/fake_transport.h"

namespace qv::local_server::testing {

// A program path as one quoted piece of a registered command line.
inline std::u16string Quoted(const std::string& path) { return u"\"" + text::Utf8ToUtf16(path) + u"\""; }

void SetClassText(const std::u16string& key, const std::u16string& value, const char16_t* name = u"");
std::u16string ClassKey(REFCLSID clsid);

// A fresh file name in a fresh temporary folder.
std::string FreshPath(const std::string& leaf);
// The pids of the lines "<what> <pid>" of a start log.
std::vector<pid_t> LoggedPids(const std::string& log, const std::string& what);
// Waits for the process to end; false after a generous real-time guard,
// which only a hanging program reaches.
bool AwaitProcessEnd(pid_t pid);
// The threads of this process that still watch a started program. A joined
// thread may linger in /proc for a moment while the kernel tears it down,
// so those already exiting are not counted.
int LiveProgramWatchers();

class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  FakeTransport transport_;
  std::unique_ptr<LocalServers> servers_;
};

}  // namespace qv::local_server::testing
