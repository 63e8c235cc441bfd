// The first programs of README.md, which a newcomer copies before reading
// anything else: each one runs against the sample project and lists its
// open defects, and the code README.md shows is the code of these files.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "client/core/module/module_settings.h"
#include "platform/text/utf.h"
#include "tests/client/support/registry_sandbox.h"
#include "tests/client/support/shell_run.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/sample_project/sample_defects.h"
#include "tests/gateway/sample_project/sample_project.h"
#include "tests/test_paths.h"

namespace qv::gateway {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines between a file's "[readme]" and "[end readme]" marks (the whole
// file when it has none), as README.md is to show them.
std::string Shown(const std::string& file) {
  const std::string text = FileText(fs::path(QV_SOURCE_DIR) / file);
  const std::size_t mark = text.find("[readme]");
  if (mark == std::string::npos) return text;
  const std::size_t start = text.find('\n', mark) + 1;
  const std::size_t end = text.rfind('\n', text.find("[end readme]")) + 1;
  return text.substr(start, end - start);
}

// The code blocks of README.md, each without its fences.
std::vector<std::string> ReadmeBlocks() {
  std::istringstream in(FileText(fs::path(QV_SOURCE_DIR) / "README.md"));
  std::vector<std::string> blocks;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      if (!inside) blocks.emplace_back();
      inside = !inside;
    } else if (inside) {
      blocks.back() += line + "\n";
    }
  }
  return blocks;
}

TEST(FirstProgramReadme, ShowsEachProgramAsItsFileHoldsIt) {
  const std::vector<std::string> blocks = ReadmeBlocks();
  for (const char* file : {"samples/first_program/early_bound.cpp", "samples/first_program/late_bound.cpp",
                           "samples/first_program/c/first_program.c", "samples/first_program/c/CMakeLists.txt"}) {
    const std::string shown = Shown(file);
    ASSERT_FALSE(shown.empty()) << file;
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), shown), blocks.end())
        << "README.md has no code block that is " << file << " as it shows it:\n"
        << shown;
  }
}

struct Program {
  const char* name;
  const char* path;
  // The flat API lists through the host's own statement, which takes the
  // command grant of the sample project's query account.
  SampleAccount (*account)();
};

class FirstProgram : public ::testing::TestWithParam<Program> {
 protected:
  FirstProgram() {
    // Statements are answered, as the standalone sample gateway answers them.
    defects_.Requests().ServeQueries(gateway_);
    for (const char* sub : {"windows", "keys", "cache", "state"}) fs::create_directories(registry_.folder() / sub);
    for (const char* path : {QV_WIRESPAN_PATH, QV_ZEPH_CLIENT_PATH}) Register(path);
  }

  // What the set-up program does on a workstation: each library writes its
  // classes into the registry the program reads.
  static void Register(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<long (*)()>(dlsym(library, "DllRegisterServer"));
    ASSERT_NE(entry, nullptr) << path;
    ASSERT_EQ(entry(), 0) << path;
  }

  qv::testing::ShellRun RunProgram(const std::string& password) {
    const fs::path& folder = registry_.folder();
    const SampleAccount account = GetParam().account();
    const std::string command =
        "QV_WINDOWS_DIR='" + (folder / "windows").string() + "' QV_PROTECT_KEY_DIR='" + (folder / "keys").string() +
        "' XDG_CACHE_HOME='" + (folder / "cache").string() + "' XDG_STATE_HOME='" + (folder / "state").string() +
        "' http_proxy= https_proxy= HTTP_PROXY= HTTPS_PROXY= ALL_PROXY= all_proxy= QV_PASSWORD='" + password +
        "' '" + GetParam().path + "' '" + gateway_.BaseUrl() + "' '" + text::Utf16ToUtf8(account.user) +
        "' DEMO Sample </dev/null";
    return qv::testing::Shell(command);
  }

  qv::testing::RegistrySandbox registry_;
  Gateway gateway_;
  SampleProject project_{gateway_, std::string(qv::core::ModuleSettings::kDefaultObfuscationKey)};
  SampleDefects defects_{gateway_};
};

// The lines the program printed that start so.
std::vector<std::string> Lines(const std::string& output, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  return lines;
}

TEST_P(FirstProgram, ListsTheOpenDefectsOfTheSampleProject) {
  const qv::testing::ShellRun run = RunProgram(text::Utf16ToUtf8(GetParam().account().password));
  EXPECT_EQ(run.status, 0) << run.output;
  std::vector<std::string> expected;
  for (const SampleDefect& defect : SampleDefects::Rows())
    if (defect.status == u"Open")
      expected.push_back("open defect " + std::to_string(defect.id) + " " + text::Utf16ToUtf8(defect.summary));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Lines(run.output, "open defect "), expected) << run.output;
}

// A refused login ends the program with a failure that names the step.
TEST_P(FirstProgram, ARefusedLoginFailsAndSaysWhere) {
  const qv::testing::ShellRun run = RunProgram("not-the-password");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_TRUE(Lines(run.output, "open defect ").empty()) << run.output;
  EXPECT_NE(run.output.find("failed"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(EachBinding, FirstProgram,
                         ::testing::Values(Program{"EarlyBound", QV_FIRST_PROGRAM_EARLY, &SampleProject::Account},
                                           Program{"LateBound", QV_FIRST_PROGRAM_LATE, &SampleProject::Account},
                                           Program{"FlatApi", QV_FIRST_PROGRAM_C, &SampleProject::QueryAccount}),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::gateway
