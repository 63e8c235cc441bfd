// The client as a machine gets it: `cmake --install` into a prefix of the
// test's own, a consumer project built against the installed package, the
// installed QvConnectivity run on a fresh registry and settings folder, and
// the flat API's C host running a session at the loopback gateway from
// the installed files alone, with the transport in a process of its own;
// and README.md's first program in C built through the installed package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "client/core/module/module_settings.h"
#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "platform/text/utf.h"
#include "shared/files/file_version.h"
#include "shared/settings/product_settings.h"
#include "shared/settings/transport_registry.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/client/support/shell_run.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/sample_project/sample_defects.h"
#include "tests/gateway/sample_project/sample_project.h"
#include "tests/test_paths.h"

namespace qv::setup {
namespace {

namespace fs = std::filesystem;

using qv::testing::Shell;
using qv::testing::ShellRun;

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// One installation and one consumer build for every test.
class InstalledTreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new qv::testing::ScratchFolder;
    install_ = Shell("cmake --install " + Quote(QV_BUILD_DIR) + " --prefix " + Quote(Prefix()));
    if (install_.status != 0) return;
    // The project's list is kept under another name here, so that the
    // client's own build does not take it for one of its folders.
    const fs::path source = folder_->path() / "consumer_source";
    fs::copy(QV_CONSUMER_SOURCE, source, fs::copy_options::recursive);
    fs::rename(source / "CMakeLists.txt.in", source / "CMakeLists.txt");
    const std::string configure =
        "cmake -S " + Quote(source) + " -B " + Quote(Consumer()) + " -G Ninja -DCMAKE_BUILD_TYPE=Debug" +
        " -DCMAKE_PREFIX_PATH=" + Quote(Prefix()) + " -DCMAKE_C_COMPILER=" + Quote(QV_C_COMPILER) +
        " '-DCMAKE_C_FLAGS=" + QV_CONSUMER_C_FLAGS + "' -DQV_C_HOST_SOURCE=" + Quote(QV_C_HOST_SOURCE) +
        " -DQV_FILE_VERSION_MAJOR=" + std::to_string(QV_FILE_VERSION_MAJOR) +
        " -DQV_FILE_VERSION_MINOR=" + std::to_string(QV_FILE_VERSION_MINOR);
    consumer_ = Shell(configure);
    if (consumer_.status == 0) consumer_ = Shell("cmake --build " + Quote(Consumer()));
    // The first program in C of README.md, a project of its own as it
    // stands in the sources.
    first_program_ = Shell("cmake -S " + Quote(QV_FIRST_PROGRAM_SOURCE) + " -B " + Quote(FirstProgram()) +
                           " -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_PREFIX_PATH=" + Quote(Prefix()) +
                           " -DCMAKE_C_COMPILER=" + Quote(QV_C_COMPILER) + " '-DCMAKE_C_FLAGS=" +
                           QV_CONSUMER_C_FLAGS + "'");
    if (first_program_.status == 0) first_program_ = Shell("cmake --build " + Quote(FirstProgram()));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(install_.status, 0) << install_.output;
    ASSERT_EQ(consumer_.status, 0) << consumer_.output;
    for (const char* sub : {"registry", "windows", "data", "keys", "state", "runtime", "log"})
      fs::create_directories(Machine() / sub);
    fs::permissions(Machine() / "runtime", fs::perms::owner_all);
    qv::registry::ResetForTesting();
  }
  void TearDown() override {
    qv::registry::ResetForTesting();
    fs::remove_all(Machine());
  }

  static fs::path Prefix() { return folder_->path() / "prefix"; }
  static fs::path Consumer() { return folder_->path() / "consumer"; }
  static fs::path FirstProgram() { return folder_->path() / "first_program"; }
  static fs::path Machine() { return folder_->path() / "machine"; }
  static fs::path Installed() { return Prefix() / QV_INSTALL_LIBDIR; }
  static fs::path Shared() { return Machine() / "data" / "quorvane"; }

  // The environment of a user of this machine: its registry, settings and
  // data folders, no proxy, no display.
  static std::string Environment() {
    return "env QV_REGISTRY_ROOT=" + Quote(Machine() / "registry") + " QV_WINDOWS_DIR=" + Quote(Machine() / "windows") +
           " QV_PROTECT_KEY_DIR=" + Quote(Machine() / "keys") + " XDG_STATE_HOME=" + Quote(Machine() / "state") +
           " XDG_DATA_HOME=" + Quote(Machine() / "data") + " XDG_RUNTIME_DIR=" + Quote(Machine() / "runtime") +
           " QT_QPA_PLATFORM=offscreen http_proxy= https_proxy= HTTP_PROXY= HTTPS_PROXY= ALL_PROXY= all_proxy= ";
  }
  static ShellRun SetUpThisMachine() {
    return Shell(Environment() + Quote(Installed() / "QvConnectivity") + " silence");
  }

  static std::string Registered(const char* class_id) {
    std::string value;
    qv::shared::RegReadString(HKEY_CLASSES_ROOT, std::string("CLSID\\") + class_id + "\\InprocServer32", "", value);
    return value;
  }

  qv::sys::ScopedEnv registry_env_{"QV_REGISTRY_ROOT", (Machine() / "registry").string()};
  qv::sys::ScopedEnv windows_env_{"QV_WINDOWS_DIR", (Machine() / "windows").string()};

  static qv::testing::ScratchFolder* folder_;
  static ShellRun install_;
  static ShellRun consumer_;
  static ShellRun first_program_;
};

qv::testing::ScratchFolder* InstalledTreeTest::folder_ = nullptr;
ShellRun InstalledTreeTest::install_;
ShellRun InstalledTreeTest::consumer_;
ShellRun InstalledTreeTest::first_program_;

TEST_F(InstalledTreeTest, TheLayoutFindsItsLibrariesBesideItself) {
  for (const char* file :
       {"libZephClient.so", "libWirespan.so", "libqvclient.so", "libqv_platform_com_state.so", "qv_link_server",
        "qv_com_surrogate", "QvConnectivity", "cmake/Quorvane/QuorvaneConfig.cmake",
        "cmake/Quorvane/QuorvaneConfigVersion.cmake", "cmake/Quorvane/QuorvaneTargets.cmake"})
    EXPECT_TRUE(fs::is_regular_file(Installed() / file)) << file;
  EXPECT_TRUE(fs::is_regular_file(Prefix() / "include" / "quorvane" / "qvclient.h"));
  // The set-up program carries the version stamp every deliverable does.
  EXPECT_FALSE(qv::shared::GetFileVersionText((Installed() / "QvConnectivity").string()).empty());
  for (const char* file :
       {"libZephClient.so", "libWirespan.so", "libqvclient.so", "qv_link_server", "QvConnectivity"}) {
    const ShellRun dynamic = Shell("readelf -d " + Quote(Installed() / file));
    EXPECT_NE(dynamic.output.find("[$ORIGIN]"), std::string::npos) << file << "\n" << dynamic.output;
    EXPECT_EQ(dynamic.output.find(QV_BUILD_DIR), std::string::npos) << file;
  }
}

TEST_F(InstalledTreeTest, AConsumerProjectLinksTheFlatApi) {
  const ShellRun run = Shell(Environment() + Quote(Consumer() / "consumer"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("version -1\n"), std::string::npos) << run.output;
}

TEST_F(InstalledTreeTest, QvConnectivityInstallsAndRegistersOnAFreshMachine) {
  const ShellRun run = SetUpThisMachine();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Registered("{C5CBD7B2-490C-45F5-8C40-B8C3D108E6D7}"),
            (Shared() / "QvAPIClient" / "libZephClient.so").string());
  EXPECT_EQ(Registered("{52596835-C6ED-41A1-8713-E2F7CD2EBE8B}"), (Shared() / "Nimbrel" / "libWirespan.so").string());
  EXPECT_EQ(Registered("{013E3ACF-E362-4B08-9526-08CC67B04011}"),
            (Shared() / "QvAPIClient" / "libqvclient.so").string());
  EXPECT_TRUE(fs::is_regular_file(Shared() / "Nimbrel" / "qv_link_server"));
  EXPECT_TRUE(fs::is_regular_file(Shared() / "QvAPIClient" / "qv_com_surrogate"));
}

// Every object a process loads is reported by the loader; none may come
// from the build tree, in the host or in the transport's own process.
TEST_F(InstalledTreeTest, TheCHostRunsASessionFromTheInstalledFilesAlone) {
  ASSERT_EQ(SetUpThisMachine().status, 0);
  std::ofstream(Shared() / "QvAPIClient" / "Orvalis-Platform-Client.ini")
      << "[Orvalis-Platform-Configuration]\nOutProcVuvAzad=1\n";
  for (const char16_t* name : {u"UseIEProxy", u"UseBRProxy"}) qv::shared::WriteProductRegValue(u"WEB", name, u"N");
  qv::shared::WriteProductRegValue(u"WEB", u"ByPathProxy", u"Y");
  qv::shared::WriteProductRegValue(u"WEB", u"PING_ENABLE", u"N");
  qv::shared::WriteProductRegValue(u"QV_CLNT_DEBUG", u"MASK", u"ALL");
  qv::shared::WriteProductRegValue(u"QV_CLNT_DEBUG", u"PATH", qv::text::Utf8ToUtf16((Machine() / "log").string()));

  gateway::Gateway gateway;
  gateway::SampleProject project{gateway, std::string(qv::core::ModuleSettings::kDefaultObfuscationKey)};
  const gateway::SampleAccount account = gateway::SampleProject::Account();
  const std::string password = qv::text::Utf16ToUtf8(account.password);
  const ShellRun run =
      Shell(Environment() + "LD_DEBUG=libs QV_C_HOST_PASSWORD='" + password + "' " + Quote(Consumer() / "c_host") +
            " '" + gateway.BaseUrl() + "' '" + qv::text::Utf16ToUtf8(account.user) + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("this version supported 1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("properties {"), std::string::npos) << run.output;
  // The loader's lines start with the process id; the host's come first.
  std::string loaded, host, nimbrel_process;
  bool transport_in_host = false;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("calling init: ");
    if (at == std::string::npos) continue;
    loaded += line + "\n";
    EXPECT_EQ(line.find(QV_BUILD_DIR), std::string::npos) << line;
    const std::string process = line.substr(0, line.find(':'));
    const std::string file = line.substr(at + 14);
    if (host.empty()) host = process;
    if (process == host && file.ends_with("libWirespan.so")) transport_in_host = true;
    if (process != host && file.starts_with((Shared() / "Nimbrel").string() + "/")) nimbrel_process = process;
  }
  // The object model from the folder the set-up put it in; the transport
  // not in the host but in the link server started from beside it.
  EXPECT_NE(loaded.find("calling init: " + (Shared() / "QvAPIClient" / "libZephClient.so").string()), std::string::npos)
      << loaded;
  EXPECT_FALSE(transport_in_host) << loaded;
  EXPECT_FALSE(nimbrel_process.empty()) << loaded;
  bool login = false;
  for (const gateway::GatewayRequest& r : gateway.Log().Requests()) login |= r.call && r.call->function == u"Login";
  EXPECT_TRUE(login);
}

// The first program in C of README.md, built through the installed package
// as a reader builds it, lists the sample project's open defects from the
// installed files once the set-up has run.
TEST_F(InstalledTreeTest, TheFirstProgramInCListsOpenDefectsThroughThePackage) {
  ASSERT_EQ(first_program_.status, 0) << first_program_.output;
  ASSERT_EQ(SetUpThisMachine().status, 0);
  gateway::Gateway gateway;
  gateway::SampleProject project{gateway, std::string(qv::core::ModuleSettings::kDefaultObfuscationKey)};
  gateway::SampleDefects defects{gateway};
  // Its statement takes the command grant of the query account.
  defects.Requests().ServeQueries(gateway);
  const gateway::SampleAccount account = gateway::SampleProject::QueryAccount();
  const ShellRun run = Shell(Environment() + "QV_PASSWORD='" + qv::text::Utf16ToUtf8(account.password) + "' " +
                             Quote(FirstProgram() / "first_program") + " '" + gateway.BaseUrl() + "' '" +
                             qv::text::Utf16ToUtf8(account.user) + "' DEMO Sample");
  EXPECT_EQ(run.status, 0) << run.output;
  for (const gateway::SampleDefect& defect : gateway::SampleDefects::Rows()) {
    if (defect.status != u"Open") continue;
    EXPECT_NE(run.output.find("open defect " + std::to_string(defect.id) + " " +
                              qv::text::Utf16ToUtf8(defect.summary) + "\n"),
              std::string::npos)
        << run.output;
  }
}

}  // namespace
}  // namespace qv::setup
