// The plain C host program run as a testing tool runs it, with qvclient
// linked and loaded by dlopen, in a registry and settings folder of its
// own with the call log on.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shared/settings/transport_registry.h"
#include "platform/text/utf.h"
#include "tests/client/support/registry_sandbox.h"

namespace qv::flatapi {
namespace {

struct HostRun {
  int status = -1;
  std::string output;
};

std::string FilesIn(const std::filesystem::path& folder) {
  std::string text;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::ifstream file(entry.path(), std::ios::binary);
    text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return text;
}

class CHostTest : public ::testing::TestWithParam<const char*> {
 protected:
  CHostTest() {
    for (const char* sub : {"windows", "keys", "log", "state"}) std::filesystem::create_directories(folder() / sub);
    qv::shared::WriteProductRegValue(u"QV_CLNT_DEBUG", u"MASK", u"ALL");
    qv::shared::WriteProductRegValue(u"QV_CLNT_DEBUG", u"PATH", qv::text::Utf8ToUtf16((folder() / "log").string()));
  }
  const std::filesystem::path& folder() const { return registry_.folder(); }

  HostRun RunHost(const std::string& program) {
    const std::string command = "QV_REGISTRY_ROOT='" + registry_.folder().string() + "' QV_WINDOWS_DIR='" +
                                (folder() / "windows").string() + "' QV_PROTECT_KEY_DIR='" +
                                (folder() / "keys").string() + "' XDG_STATE_HOME='" + (folder() / "state").string() +
                                "' '" + program + "' 2>&1";
    HostRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  qv::testing::RegistrySandbox registry_;
};

TEST_P(CHostTest, AnswersWithoutAConnectionAndLeavesNothingRunning) {
  const HostRun run = RunHost(GetParam());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("version -1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("check server 1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("threads 1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("default test set result 1\n"), std::string::npos) << run.output;
  const std::string log = FilesIn(folder() / "log");
  EXPECT_NE(log.find("Initialization Started:"), std::string::npos) << log;
  EXPECT_NE(log.find("Initialization Ended:"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Loaded, CHostTest, ::testing::Values(QV_C_HOST_LINKED_PATH, QV_C_HOST_DLOPEN_PATH),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? std::string("Linked") : std::string("ByDlopen");
                         });

}  // namespace
}  // namespace qv::flatapi
