// The plain C host program run as a testing tool runs it, with qvclient
// linked and loaded by dlopen, in a registry and settings folder of its
// own with the call log on.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "client/core/module/module_settings.h"
#include "platform/ini/profile.h"
#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "platform/text/utf.h"
#include "shared/settings/transport_registry.h"
#include "tests/client/support/registry_sandbox.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/client/support/shell_run.h"
#include "tests/gateway/lib/answer.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/sample_project/sample_defects.h"
#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/sample_project/sample_permissions.h"
#include "tests/gateway/sample_project/sample_project.h"
#include "tests/gateway/sample_project/sample_tests.h"
#include "tests/test_paths.h"

namespace qv::flatapi {
namespace {

using HostRun = qv::testing::ShellRun;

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

  std::string Command(const std::string& program, const std::string& arguments, const std::string& environment) {
    return "QV_REGISTRY_ROOT='" + registry_.folder().string() + "' QV_WINDOWS_DIR='" +
           (folder() / "windows").string() + "' QV_PROTECT_KEY_DIR='" + (folder() / "keys").string() +
           "' XDG_STATE_HOME='" + (folder() / "state").string() + "' " + environment + " '" + program + "' " +
           arguments + " 2>&1";
  }

  HostRun RunHost(const std::string& program, const std::string& arguments = {},
                  const std::string& environment = {}) {
    return qv::testing::Shell(Command(program, arguments, environment) + " </dev/null");
  }

  // The host run with its standard input from here: at each line "step
  // <name> <key>" it waits while onStep looks at the server, then goes on
  // with the line onStep put in answer_ (an empty one unless it did).
  HostRun DriveHost(const std::string& program, const std::string& arguments, const std::string& environment,
                    const std::function<void(const std::string& step, long long key)>& onStep) {
    HostRun run;
    int toHost[2], fromHost[2];
    if (pipe(toHost) != 0) return run;
    if (pipe(fromHost) != 0) {
      close(toHost[0]);
      close(toHost[1]);
      return run;
    }
    const std::string command = Command(program, arguments, environment);
    const pid_t child = fork();
    if (child == 0) {
      dup2(toHost[0], STDIN_FILENO);
      dup2(fromHost[1], STDOUT_FILENO);
      for (int fd : {toHost[0], toHost[1], fromHost[0], fromHost[1]}) close(fd);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toHost[0]);
    close(fromHost[1]);
    FILE* output = fdopen(fromHost[0], "r");
    char line[4096];
    while (output && fgets(line, sizeof line, output)) {
      run.output += line;
      const std::string text(line);
      if (text.rfind("step ", 0) != 0) continue;
      const std::size_t blank = text.find(' ', 5);
      if (blank != std::string::npos) onStep(text.substr(5, blank - 5), std::stoll(text.substr(blank + 1)));
      // What onStep left to answer goes back as the host's line.
      const std::string answer = std::exchange(answer_, {}) + "\n";
      if (write(toHost[1], answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) break;
    }
    close(toHost[1]);
    if (output) fclose(output);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  qv::testing::RegistrySandbox registry_;
  std::string answer_;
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

// A session tried before the set-up program registered anything: the
// failure names each class and its reason after the add-in hint, so the
// host can see that nothing is registered.
TEST_P(CHostTest, ASessionBeforeTheSetUpNamesEachClassItTried) {
  const HostRun run = RunHost(GetParam(), "'http://127.0.0.1:9/qcbin' 'alice'");
  EXPECT_NE(run.status, 0) << run.output;
  const std::size_t error = run.output.find("init instance error Your connection to the Nimbrel server failed.");
  ASSERT_NE(error, std::string::npos) << run.output;
  std::size_t at = error;
  for (const char* reason : {"\r\n\r\nQv8.0: ", "\r\n\r\nQv7.6: ", "\r\n\r\nQv7.2: ", "\r\n\r\nQv6.*: "}) {
    const std::size_t found = run.output.find(reason, at);
    EXPECT_NE(found, std::string::npos) << reason << run.output;
    if (found != std::string::npos) at = found;
  }
}

// A session end to end against the sample server: the object model and
// the transport registered in the host's registry, the call log and the
// debug log on.
class CHostSessionTest : public CHostTest {
 protected:
  CHostSessionTest() {
    for (const char* sub : {"runtime"}) std::filesystem::create_directories(folder() / sub);
    chmod((folder() / "runtime").c_str(), 0700);
    qv::shared::WriteProductRegValue(u"WIRE_SPN_DEBUG", u"MASK", u"ALL");
    qv::shared::WriteProductRegValue(u"WIRE_SPN_DEBUG", u"PATH", qv::text::Utf8ToUtf16((folder() / "log").string()));
    for (const char16_t* name : {u"UseIEProxy", u"UseBRProxy"}) qv::shared::WriteProductRegValue(u"WEB", name, u"N");
    qv::shared::WriteProductRegValue(u"WEB", u"ByPathProxy", u"Y");
    qv::shared::WriteProductRegValue(u"WEB", u"PING_ENABLE", u"N");
    Register(QV_WIRESPAN_PATH);
    Register(QV_ZEPH_CLIENT_PATH);
  }
  static void Register(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<long (*)()>(dlsym(library, "DllRegisterServer"));
    ASSERT_NE(entry, nullptr) << path;
    ASSERT_EQ(entry(), 0) << path;
  }
  HostRun RunSession(const std::string& mode = {}) { return RunSessionOf(GetParam(), mode); }
  // The same with the host program at another place (under another name).
  HostRun RunSessionOf(const std::string& program, const std::string& mode) {
    const gateway::SampleAccount account = gateway::SampleProject::Account();
    return RunHost(program, "'" + gateway_.BaseUrl() + "' '" + qv::text::Utf16ToUtf8(account.user) + "' " + mode,
                   "QV_C_HOST_PASSWORD='" + Password() + "' XDG_RUNTIME_DIR='" + (folder() / "runtime").string() +
                       "' http_proxy= https_proxy= HTTP_PROXY= HTTPS_PROXY= ALL_PROXY= all_proxy=");
  }
  static std::string Password() { return qv::text::Utf16ToUtf8(gateway::SampleProject::Account().password); }
  std::vector<std::u16string> Functions() {
    std::vector<std::u16string> names;
    for (const gateway::GatewayRequest& r : gateway_.Log().Requests())
      if (r.call) names.push_back(r.call->function);
    return names;
  }
  void ExpectTheSessionsRequests() {
    const std::vector<std::u16string> functions = Functions();
    std::size_t at = 0;
    for (const char16_t* expected : {u"Login", u"ConnectProject", u"DisconnectProject", u"Logout"}) {
      while (at < functions.size() && functions[at] != expected) ++at;
      EXPECT_LT(at, functions.size()) << qv::text::Utf16ToUtf8(expected) << " not in order";
    }
  }
  void ExpectNoPasswordLogged() {
    const std::string logs = FilesIn(folder() / "log");
    EXPECT_FALSE(logs.empty());
    EXPECT_EQ(logs.find(Password()), std::string::npos);
  }

  gateway::Gateway gateway_;
  gateway::SampleProject project_{gateway_, std::string(qv::core::ModuleSettings::kDefaultObfuscationKey)};
  // The project's tests and their subject tree.
  gateway::SampleDefects entities_{gateway_};
};

TEST_P(CHostSessionTest, RunsASessionAndLogsNoPassword) {
  const HostRun run = RunSession();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("this version supported 1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("properties {"), std::string::npos) << run.output;
  ExpectTheSessionsRequests();
  ExpectNoPasswordLogged();
  const std::string log = FilesIn(folder() / "log");
  EXPECT_NE(log.find("QvAPI_Connect Started:"), std::string::npos) << log;
}

// "Enable" = "1": the connection lives in a surrogate process, which ends
// once the session is released.
TEST_P(CHostSessionTest, RunsTheConnectionInAProcessOfItsOwn) {
  const std::string ini = (folder() / "windows" / "pellanor.ini").string();
  ASSERT_TRUE(WritePrivateProfileStringA("?zeph_surrogateprocess?", "Enable", "1", ini.c_str()));
  const HostRun run = RunSession("own-process");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("ZephClient mapped here 0\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("surrogate ended 1\n"), std::string::npos) << run.output;
  ExpectTheSessionsRequests();
  ExpectNoPasswordLogged();
}

// "Enable" = "1" also puts the library's second connection, which hands
// out test-set tests, into the surrogate: the object comes back while
// ZephClient is still not loaded into the host, from a session of its own
// that the disconnect ends; after the release the surrogate ends.
TEST_P(CHostSessionTest, MakesTheCurrentObjectsConnectionInTheSurrogate) {
  const std::string ini = (folder() / "windows" / "pellanor.ini").string();
  ASSERT_TRUE(WritePrivateProfileStringA("?zeph_surrogateprocess?", "Enable", "1", ini.c_str()));
  entities_.Update([](gateway::ProjectStore& store) {
    store.Insert(u"TESTCYCL", 9,
                 {{u"TC_CYCLE_ID", u"0"}, {u"TC_TEST_ID", u"1"}, {u"TC_TEST_INSTANCE", u"1"},
                  {u"TC_STATUS", u"No Run"}, {u"TC_TESTCYCLE_VER_STAMP", u"1"}});
  });
  // The server's calls as each step found them: the function and the
  // session it came in.
  using Calls = std::vector<std::pair<std::u16string, long long>>;
  std::vector<std::pair<std::string, Calls>> steps;
  const gateway::SampleAccount account = gateway::SampleProject::Account();
  const HostRun run = DriveHost(
      GetParam(), "'" + gateway_.BaseUrl() + "' '" + qv::text::Utf16ToUtf8(account.user) + "' current-objects",
      "QV_C_HOST_PASSWORD='" + Password() + "' XDG_RUNTIME_DIR='" + (folder() / "runtime").string() +
          "' http_proxy= https_proxy= HTTP_PROXY= HTTPS_PROXY= ALL_PROXY= all_proxy=",
      [&](const std::string& step, long long) {
        Calls calls;
        for (const gateway::GatewayRequest& r : gateway_.Log().Requests()) {
          if (r.call) calls.emplace_back(r.call->function, r.call->sessionId);
        }
        steps.emplace_back(step, std::move(calls));
      });
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("ZephClient mapped here 0\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("current test-set test type 9\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("ZephClient mapped after the second connection 0\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("surrogate ended 1\n"), std::string::npos) << run.output;
  ASSERT_EQ(steps.size(), 2u) << run.output;
  ASSERT_EQ(steps[0].first, "current-objects");
  ASSERT_EQ(steps[1].first, "disconnected");
  const auto sessionOf = [](const Calls& calls, std::u16string_view function) {
    for (const auto& [name, session] : calls) {
      if (name == function) return session;
    }
    return -1LL;
  };
  const auto asked = [](const Calls& calls, std::u16string_view function, long long session) {
    return std::find(calls.begin(), calls.end(), std::pair<std::u16string, long long>(function, session)) !=
           calls.end();
  };
  const long long host = sessionOf(steps[0].second, u"ConnectProject");
  const long long objects = sessionOf(steps[0].second, u"GetTSTestValue");
  ASSERT_NE(host, -1);
  EXPECT_NE(objects, host) << "the test-set test comes from a session of its own";
  EXPECT_TRUE(asked(steps[0].second, u"ConnectProject", objects));
  EXPECT_FALSE(asked(steps[0].second, u"Logout", objects));
  EXPECT_TRUE(asked(steps[1].second, u"Logout", objects)) << "the second connection let go at the disconnect";
  ExpectNoPasswordLogged();
}

// A test's life through the test exports, the server's store looked at
// while the host waits after each step: created in Subject\Account, its
// status set, moved to Subject\Catalog by the folder's node id, loaded
// (nothing changed, no lock left), deleted.
TEST_P(CHostSessionTest, WalksATestsLife) {
  // Removing tests is the administrators' right in the sample project; so
  // is the command the host lists a folder's tests with.
  project_.SetAccountGroupMask(u"8");
  entities_.Requests().ServeQueries(gateway_);
  const auto stored = [&](long long key, const char16_t* column) {
    return qv::text::Utf16ToUtf8(entities_.Requests().Stored(u"TEST", key, column));
  };
  struct Seen {
    std::string name, subject, status;
    bool locked = false;
  };
  std::vector<std::pair<std::string, Seen>> steps;
  long long key = -1;
  const gateway::SampleAccount account = gateway::SampleProject::Account();
  const HostRun run = DriveHost(
      GetParam(), "'" + gateway_.BaseUrl() + "' '" + qv::text::Utf16ToUtf8(account.user) + "' tests",
      "QV_C_HOST_PASSWORD='" + Password() + "' XDG_RUNTIME_DIR='" + (folder() / "runtime").string() +
          "' http_proxy= https_proxy= HTTP_PROXY= HTTPS_PROXY= ALL_PROXY= all_proxy=",
      [&](const std::string& step, long long at) {
        key = at;
        Seen seen{stored(at, u"TS_NAME"), stored(at, u"TS_SUBJECT"), stored(at, u"TS_STATUS")};
        entities_.Update([&](gateway::ProjectStore& store) { seen.locked = store.LockOf(u"TEST", at).has_value(); });
        steps.emplace_back(step, seen);
      });
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_GT(key, 3) << run.output;
  EXPECT_NE(run.output.find("status read back 1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("found the new test 1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("found the moved test 1\n"), std::string::npos) << run.output;
  // Its new folder read as an array and listed by the host's own statement,
  // with the installed headers only.
  EXPECT_NE(run.output.find("test in its folder 1\ncontent cleared 0\ncontent empty 0\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("folder 4 holds"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("query lists the test 1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("load finished 1\n"), std::string::npos) << run.output;

  const struct {
    const char* step;
    const char* name;
    const char* subject;
    const char* status;
  } expected[] = {
      {"created", "Flat host test", "3", "Design"},
      {"status", "Flat host test", "3", "Ready"},
      {"subject", "Flat host test", "4", "Ready"},
      {"loaded", "Flat host test", "4", "Ready"},
      {"deleted", "(no row)", "(no row)", "(no row)"},
  };
  ASSERT_EQ(steps.size(), std::size(expected)) << run.output;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& [step, seen] = steps[i];
    EXPECT_EQ(step, expected[i].step);
    EXPECT_EQ(seen.name, expected[i].name) << step;
    EXPECT_EQ(seen.subject, expected[i].subject) << step;
    EXPECT_EQ(seen.status, expected[i].status) << step;
    EXPECT_FALSE(seen.locked) << step;
  }
  ExpectNoPasswordLogged();
}

// The sample project's query account holds the command grant without any
// change to the project: a C host signed in with it walks the same test
// life, listing the folder's tests by its own statement.
TEST_P(CHostSessionTest, TheQueryAccountListsTestsByQuery) {
  entities_.Requests().ServeQueries(gateway_);
  const gateway::SampleAccount account = gateway::SampleProject::QueryAccount();
  const HostRun run = DriveHost(
      GetParam(), "'" + gateway_.BaseUrl() + "' '" + qv::text::Utf16ToUtf8(account.user) + "' tests",
      "QV_C_HOST_PASSWORD='" + qv::text::Utf16ToUtf8(account.password) + "' XDG_RUNTIME_DIR='" +
          (folder() / "runtime").string() + "' http_proxy= https_proxy= HTTP_PROXY= HTTPS_PROXY= ALL_PROXY= all_proxy=",
      [](const std::string&, long long) {});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("tests by query 0\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("query lists the test 1\n"), std::string::npos) << run.output;
  EXPECT_EQ(FilesIn(folder() / "log").find(qv::text::Utf16ToUtf8(account.password)), std::string::npos);
}

// The test lab and a defect through the exports: the store holds the new
// test set, the test's two instances (the second one passed) and the
// defect with its summary.
TEST_P(CHostSessionTest, PlacesATestTwiceAndFilesADefect) {
  // Defects are filed by the administrators in the sample project.
  project_.SetAccountGroupMask(u"8");
  const HostRun run = RunSession("test-lab");
  EXPECT_EQ(run.status, 0) << run.output;
  const auto key_after = [&](const std::string& label) -> long long {
    const std::size_t at = run.output.find(label);
    if (at == std::string::npos) return -1;
    return std::stoll(run.output.substr(at + label.size()));
  };
  const long long test = key_after("lab test key ");
  const long long set = key_after("test set key ");
  const long long defect = key_after("defect key ");
  ASSERT_GT(test, 0) << run.output;
  ASSERT_GT(set, 0) << run.output;
  ASSERT_GT(defect, 0) << run.output;

  gateway::EntityRequests& store = entities_.Requests();
  EXPECT_EQ(store.Stored(u"CYCLE", set, u"CY_CYCLE"), u"Sprint 1");
  std::vector<std::pair<std::u16string, std::u16string>> instances;
  entities_.Update([&](gateway::ProjectStore& rows) {
    for (const auto& row : rows.RunStatement(u"SELECT TC_TEST_INSTANCE, TC_STATUS FROM TESTCYCL WHERE TC_CYCLE_ID = " +
                                             qv::text::Utf8ToUtf16(std::to_string(set)) + u" AND TC_TEST_ID = " +
                                             qv::text::Utf8ToUtf16(std::to_string(test)) + u" ORDER BY TC_TEST_INSTANCE")
                              .rows) {
      instances.emplace_back(row.at(0), row.at(1));
    }
  });
  ASSERT_EQ(instances.size(), 2u) << run.output;
  EXPECT_EQ(instances[0].first, u"1");
  EXPECT_NE(instances[0].second, u"Passed");
  EXPECT_EQ(instances[1].first, u"2");
  EXPECT_EQ(instances[1].second, u"Passed");
  EXPECT_EQ(store.Stored(u"BUG", defect, u"BG_SUMMARY"), u"Flat host defect");
  ExpectNoPasswordLogged();
}

// A file attached to a defect by table and key, seen in the store and gone
// after its removal; a test locked by the host, held in the store under
// its user, and met by a second user's host in another process (72, the
// holder named) while the first waits.
TEST_P(CHostSessionTest, AttachesByKeyAndLocksATestAnotherUserMeets) {
  project_.SetAccountGroupMask(u"8");
  gateway::EntityRequests& store = entities_.Requests();
  store.SetLockUserOfSession([this](long long session) -> std::optional<gateway::RowLock> {
    const std::optional<std::u16string> user = project_.UserOfSession(session);
    if (!user) return std::nullopt;
    return gateway::RowLock{*user, *user + u"-pc"};
  });
  std::u16string owner, owner_key, holder = u"<none>";
  bool gone = false;
  HostRun other;
  const gateway::SampleAccount account = gateway::SampleProject::Account();
  const gateway::SampleAccount second = gateway::SampleProject::SecondAccount();
  const std::string environment = "XDG_RUNTIME_DIR='" + (folder() / "runtime").string() +
                                  "' http_proxy= https_proxy= HTTP_PROXY= HTTPS_PROXY= ALL_PROXY= all_proxy=";
  const HostRun run = DriveHost(
      GetParam(), "'" + gateway_.BaseUrl() + "' '" + qv::text::Utf16ToUtf8(account.user) + "' attachments",
      "QV_C_HOST_PASSWORD='" + Password() + "' " + environment, [&](const std::string& step, long long at) {
        if (step == "attached") {
          owner = store.Stored(u"CROS_REF", at, u"CR_ENTITY");
          owner_key = store.Stored(u"CROS_REF", at, u"CR_KEY_1");
        } else if (step == "locked") {
          entities_.Update([&](gateway::ProjectStore& rows) {
            if (const auto lock = rows.LockOf(u"TEST", at)) holder = lock->user;
          });
          other = RunHost(GetParam(),
                          "'" + gateway_.BaseUrl() + "' '" + qv::text::Utf16ToUtf8(second.user) + "' meet-lock " +
                              std::to_string(at),
                          "QV_C_HOST_PASSWORD='" + qv::text::Utf16ToUtf8(second.password) + "' " + environment);
        } else if (step == "detached") {
          gone = store.Stored(u"CROS_REF", at, u"CR_ENTITY") == u"(no row)";
        }
      });
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string label = "attached to defect ";
  const std::size_t defect_at = run.output.find(label);
  ASSERT_NE(defect_at, std::string::npos) << run.output;
  const std::size_t from = defect_at + label.size();
  const std::string defect = run.output.substr(from, run.output.find('\n', from) - from);
  EXPECT_EQ(owner, u"BUG");
  EXPECT_EQ(qv::text::Utf16ToUtf8(owner_key), defect) << run.output;
  EXPECT_EQ(holder, account.user);
  EXPECT_TRUE(gone) << run.output;
  EXPECT_EQ(other.status, 0) << other.output;
  EXPECT_NE(other.output.find("lock held by another 72\n"), std::string::npos) << other.output;
  EXPECT_NE(other.output.find("holder The Object is locked by : " + qv::text::Utf16ToUtf8(account.user)),
            std::string::npos)
      << other.output;
  ExpectNoPasswordLogged();
  EXPECT_EQ(FilesIn(folder() / "log").find(qv::text::Utf16ToUtf8(second.password)), std::string::npos);
}

// A run with three steps through the exports: before the first flush the
// server is made to refuse the steps' post, so the flush fails and nothing
// is stored; the second flush stores the run's three steps, the second
// one failed.
TEST_P(CHostSessionTest, RecordsARunWhoseFirstFlushIsRefused) {
  project_.SetAccountGroupMask(u"8");
  gateway::EntityRequests& store = entities_.Requests();
  // The host lists the test's runs by a statement.
  store.ServeQueries(gateway_);
  std::vector<std::pair<std::u16string, std::u16string>> at_refusal, at_end;
  const auto steps_of = [&](long long run) {
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    entities_.Update([&](gateway::ProjectStore& stored) {
      for (const auto& row : stored.RunStatement(u"SELECT ST_STEP_NAME, ST_STATUS FROM STEP WHERE ST_RUN_ID = " +
                                                 qv::text::Utf8ToUtf16(std::to_string(run)) + u" ORDER BY ST_ID")
                                 .rows) {
        rows.emplace_back(row.at(0), row.at(1));
      }
    });
    return rows;
  };
  long long run_key = -1;
  const gateway::SampleAccount account = gateway::SampleProject::Account();
  const HostRun run = DriveHost(
      GetParam(), "'" + gateway_.BaseUrl() + "' '" + qv::text::Utf16ToUtf8(account.user) + "' runs",
      "QV_C_HOST_PASSWORD='" + Password() + "' XDG_RUNTIME_DIR='" + (folder() / "runtime").string() +
          "' http_proxy= https_proxy= HTTP_PROXY= HTTPS_PROXY= ALL_PROXY= all_proxy=",
      [&](const std::string& step, long long at) {
        run_key = at;
        if (step == "steps") {
          gateway_.Serve(u"PostStep", gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040000u + 1055)),
                                                             u"The run is being purged."));
          answer_ = "refuse";
        } else if (step == "refused") {
          at_refusal = steps_of(at);
          store.ServeRunSteps(gateway_);
        } else if (step == "flushed") {
          at_end = steps_of(at);
        }
      });
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_GT(run_key, 0) << run.output;
  EXPECT_EQ(store.Stored(u"RUN", run_key, u"RN_RUN_NAME"), u"Flat host run");
  EXPECT_EQ(store.Stored(u"RUN", run_key, u"RN_STATUS"), u"No Run");
  EXPECT_TRUE(at_refusal.empty()) << run.output;
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"Open the form", u"Passed"}, {u"Type the name", u"Failed"}, {u"Save", u"Passed"}};
  EXPECT_EQ(at_end, expected) << run.output;
  // The sample project's top folders, in the tree's order.
  const std::size_t top = run.output.find("subject child Account\n");
  EXPECT_NE(top, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("subject child Catalog\n", top), std::string::npos) << run.output;
  ExpectNoPasswordLogged();
}

// Two hosts share a test's files through the server: host A loads the
// sample test "Sign in", changes its script, keeps a run's results beside
// it in "3_17" and saves; host B, another process, loads the test into a
// folder of its own and gets the changed script without the run results.
TEST_P(CHostSessionTest, TwoHostsShareATestsFilesWithoutItsRunResults) {
  project_.SetAccountGroupMask(u"8");
  entities_.Update([](gateway::ProjectStore& store) { store.Update(u"TEST", 1, u"TS_PATH", u"t1"); });
  const std::filesystem::path server = project_.Repository().FolderOf(u"\\\\sample\\repository\\tests\\t1");
  std::ofstream(server / "script.txt") << "as the server has it";
  qv::testing::ScratchFolder hosts;
  const std::filesystem::path a = hosts.path() / "a";
  const std::filesystem::path b = hosts.path() / "b";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);

  const HostRun writer = RunSession("storage-a '" + a.string() + "'");
  EXPECT_EQ(writer.status, 0) << writer.output;
  const HostRun reader = RunSession("storage-b '" + b.string() + "'");
  EXPECT_EQ(reader.status, 0) << reader.output;
  EXPECT_NE(reader.output.find("script changed by host A\n"), std::string::npos) << reader.output;
  EXPECT_NE(reader.output.find("run results loaded 0\n"), std::string::npos) << reader.output;
  std::ifstream stored(server / "script.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), std::istreambuf_iterator<char>()), "changed by host A");
  EXPECT_FALSE(std::filesystem::exists(server / "3_17"));
  EXPECT_FALSE(std::filesystem::exists(b / "3_17"));
  ExpectNoPasswordLogged();
}

// A project that keeps versions: the C host checks the sample test out,
// changes it and checks it in as the version after its current one, which
// the server then keeps under that name; the server's clock the host is
// told is the one the gateway gave at the log-in, moved on by the time
// since (far less than an hour).
TEST_P(CHostSessionTest, ChecksATestOutAndInAsItsNextVersion) {
  project_.SetVersionControl(true);
  project_.SetProjectParameter(u"VCS", u"Y");
  project_.SetProjectParameter(u"TypesUnderVcs", u"MANUAL");
  entities_.Requests().AddVersion(
      {u"TEST", 1, 1, u"Created", gateway::SampleProject::Account().user, {}, {}, {}, u"1.1.1"});
  const HostRun run = RunSession("versions");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("version control supported 1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("current version 1.1.1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("checked-in version 1.1.2\n"), std::string::npos) << run.output;
  const std::vector<gateway::KeptVersion> kept = entities_.Requests().VersionsOf(u"TEST", 1);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept.back().name, u"1.1.2");
  EXPECT_EQ(kept.back().version, 2);
  std::u16string description;
  entities_.Update([&](gateway::ProjectStore& store) {
    gateway::ListRequest row;
    row.table = u"TEST";
    row.ids = u"1";
    row.fields = u"TS_DESCRIPTION";
    const gateway::ListAnswer found = store.List(row);
    if (!found.rows.empty() && !found.rows[0].fields.empty()) description = found.rows[0].fields[0].second;
  });
  EXPECT_NE(description.find(u"changed in C"), std::u16string::npos);
  const std::size_t at = run.output.find("server clock ");
  ASSERT_NE(at, std::string::npos) << run.output;
  const double told = std::stod(run.output.substr(at + std::strlen("server clock ")));
  // 2026-12-14 09:30:00, the sample server's clock, in days since the
  // start of 30 December 1899.
  constexpr double kLogin = 46370.0 + 9.5 / 24;
  EXPECT_GE(told, kLogin - 1e-6);
  EXPECT_LT(told, kLogin + 1.0 / 24);
  ExpectNoPasswordLogged();
}

// The same host program under the name of a tool that keeps its own
// versions is told the project has none, though the project has it on, and
// checks nothing out.
TEST_P(CHostSessionTest, AHostNamedBrightflcIsToldThereIsNoVersionControl) {
  project_.SetVersionControl(true);
  project_.SetProjectParameter(u"VCS", u"Y");
  const std::filesystem::path renamed = folder() / "brightflc.exe";
  std::filesystem::copy_file(GetParam(), renamed, std::filesystem::copy_options::overwrite_existing);
  const HostRun run = RunSessionOf(renamed.string(), "versions");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("version control supported 0\n"), std::string::npos) << run.output;
  for (const std::u16string& function : Functions()) EXPECT_NE(function, u"CheckOut");
  ExpectNoPasswordLogged();
}

// The attachment dialog opened by the plain C host: the dialogs library
// loaded from a folder where qvclient lies beside it, as a host installs
// them, so both share the host's session; a script library the host loads
// first picks "notes.txt" of the sample test "Sign in" and presses OK. The
// file comes down into the host's attachment folder, the dialog answers 0
// and hands back the test's path and the file's name.
TEST_P(CHostSessionTest, PicksAnAttachmentInTheDialogAndGetsTheFile) {
  // The dialog's tree reads the folders' tests by a statement, which the
  // administrators may run in the sample project.
  project_.SetAccountGroupMask(u"8");
  entities_.Requests().ServeQueries(gateway_);
  entities_.Update([](gateway::ProjectStore& store) { gateway::SeedSampleCategoryFields(store); });
  std::vector<customization::SectionRow> fields = gateway::SampleFieldRowsWithRights();
  for (auto& row : gateway::SampleAttachmentFieldRows()) fields.push_back(std::move(row));
  gateway::ServeSampleFields(project_.Customization(), fields, u"f1e9d2-host-attach");
  const std::filesystem::path attach = project_.Repository().FolderOf(u"\\\\sample\\repository\\attach");
  std::filesystem::create_directories(attach);
  const struct {
    long long id;
    const char16_t* reference;
    std::size_t size;
  } files[] = {{401, u"TEST_1_notes.txt", 1536}, {402, u"TEST_1_run.log", 1537}, {403, u"TEST_1_shot.png", 7}};
  entities_.Update([&](gateway::ProjectStore& store) {
    for (const auto& f : files) {
      store.Insert(u"CROS_REF", f.id,
                   {{u"CR_REF_TYPE", u"File"}, {u"CR_REF_SUBTYPE", u"0"}, {u"CR_REFERENCE", f.reference},
                    {u"CR_ENTITY", u"TEST"}, {u"CR_KEY_1", u"1"},
                    {u"CR_FILE_SIZE", qv::text::Utf8ToUtf16(std::to_string(f.size))}});
    }
  });
  // The server names an attachment's file after its owner (the test's
  // table and id, not the attachment's own id) and keeps it under that
  // name; each holds its own letter, so a wrong file is told apart from the
  // right one.
  for (const auto& f : files) {
    const std::string reference = qv::text::Utf16ToUtf8(f.reference);
    const std::string name = reference.substr(reference.find('_', 5) + 1);
    std::ofstream(attach / reference, std::ios::binary) << std::string(f.size, name[0]);
  }
  // The version the dialog checks (attachments from 750 on) is one the
  // test names, not the build's own: the forwarding connection's server
  // library stands in the registry as the connection class.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{C5CBD7B2-490C-45F5-8C40-B8C3D108E6D7}\\InprocServer32", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string forwarding = QV_FORWARDING_SERVER_PATH;
  RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(forwarding.c_str()),
                 static_cast<DWORD>(forwarding.size() + 1));
  RegCloseKey(key);
  const std::filesystem::path host = folder() / "host";
  std::filesystem::create_directories(host);
  // The dialogs library finds qvclient in its own folder (as the system
  // names it, links resolved), so it is copied there; qvclient is linked,
  // which the loader knows for the file the host has already loaded.
  std::filesystem::copy_file(QV_DIALOGS_PATH, host / "libqvclntui.so");
  std::filesystem::create_symlink(QV_QVCLIENT_PATH, host / "libqvclient.so");

  const gateway::SampleAccount account = gateway::SampleProject::Account();
  const HostRun run = RunHost(
      GetParam(),
      "'" + gateway_.BaseUrl() + "' '" + qv::text::Utf16ToUtf8(account.user) + "' attachment-dialog '" +
          (host / "libqvclntui.so").string() + "' '" + QV_DIALOG_SCRIPT_PATH + "'",
      "QV_C_HOST_PASSWORD='" + Password() + "' XDG_RUNTIME_DIR='" + (folder() / "runtime").string() +
          "' QV_TEST_NBVERSION=9.2 XDG_CACHE_HOME='" + (folder() / "cache").string() +
          "' QT_QPA_PLATFORM=offscreen QV_TEST_OUTPUT_DIR='" + QV_C_HOST_OUTPUT_DIR +
          "' LSAN_OPTIONS='suppressions=" + QV_UI_LSAN_SUPPRESSIONS +
          ":print_suppressions=0' http_proxy= https_proxy= HTTP_PROXY= HTTPS_PROXY= ALL_PROXY= all_proxy=");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("server version 920\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("script picked notes.txt ok enabled 1\n"), std::string::npos) << run.output;
  // Opening the preselected path passes folders, which list their own
  // attachments: no other dialog is shown on the way.
  EXPECT_EQ(run.output.find("script met another dialog"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("dialog path Subject\\Account\\Sign in\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("dialog kind 1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("dialog name notes.txt\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("dialog name size 10\n"), std::string::npos) << run.output;
  const std::string label = "downloaded to ";
  const std::size_t at = run.output.find(label);
  ASSERT_NE(at, std::string::npos) << run.output;
  std::string local = run.output.substr(at + label.size(), run.output.find('\n', at) - at - label.size());
  std::replace(local.begin(), local.end(), '\\', '/');
  // The host's own attachment folder (named after the program) under its
  // cache, holding the notes as the server keeps them, and nothing else.
  const std::filesystem::path local_folder = std::filesystem::path(local).parent_path();
  EXPECT_EQ(local_folder.filename(), std::filesystem::path(GetParam()).filename());
  EXPECT_EQ(local_folder.string().rfind((folder() / "cache").string(), 0), 0u) << local;
  std::vector<std::string> downloaded;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(local_folder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::ifstream in(it->path(), std::ios::binary);
    downloaded.push_back(it->path().filename().string() + ":" +
                         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  EXPECT_EQ(downloaded, (std::vector<std::string>{"TEST_1_notes.txt:" + std::string(1536, 'n')})) << local;
  // The path the host is told is that very file.
  EXPECT_EQ(std::filesystem::path(local).filename(), "TEST_1_notes.txt") << local;
  ExpectNoPasswordLogged();
}

INSTANTIATE_TEST_SUITE_P(Loaded, CHostSessionTest, ::testing::Values(QV_C_HOST_LINKED_PATH, QV_C_HOST_DLOPEN_PATH),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? std::string("Linked") : std::string("ByDlopen");
                         });

INSTANTIATE_TEST_SUITE_P(Loaded, CHostTest, ::testing::Values(QV_C_HOST_LINKED_PATH, QV_C_HOST_DLOPEN_PATH),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? std::string("Linked") : std::string("ByDlopen");
                         });

}  // namespace
}  // namespace qv::flatapi
