// The initialisation's fallback to the legacy server when that server is a
// program of its own, registered as a local server: no connection class
// can bind (no server is named), so QvServerInitInstance starts the
// program, the session's exports reach it across the process boundary, and
// the release lets it end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flatapi/legacy/legacy_back_end.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "platform/registry/registry.h"
#include "platform/system/fake_clock.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/flatapi/session/session_fixture.h"
#include "tests/platform/local_server/support/local_server_fixture.h"
#include "tests/test_paths.h"

namespace qv::flatapi {
namespace {

using qv::local_server::testing::ClassKey;

// The program's log lines of one kind, "<kind> <pid> [rest]", as pid and
// rest.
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

class LegacyServerProgramTest : public SessionExportsTest {
 protected:
  LegacyServerProgramTest() {
    using qv::local_server::testing::Quoted;
    qv::local_server::testing::SetClassText(ClassKey(CLSID_RemApiLink) + u"\\LocalServer32",
                                            Quoted(QV_LEGACY_SERVER_DOUBLE) + u" " + Quoted(log_));
  }
  ~LegacyServerProgramTest() override {
    // The registry serves the whole test program: later tests find no
    // legacy server.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(CLSID_RemApiLink).c_str());
  }

  qv::testing::ScratchFolder scratch_;
  // Outside the logs' folder: the program writes what it was given.
  const std::string log_ = (scratch_.path() / "legacy-server.log").string();
};

TEST_F(LegacyServerProgramTest, FallsBackToTheLegacyServerProgramAndEndsItOnRelease) {
  pid_t server = 0;
  {
    // The activation waits for the program on the process clock; a fake one
    // never runs out, so only the program's own report ends the wait.
    qv::sys::FakeClock& clock = qv::sys::LastingFakeClock();
    qv::sys::ScopedSystemClock use_clock(clock);
    ASSERT_EQ(QvServerInitInstance("", ""), 0) << LastError();
    EXPECT_TRUE(ProcessState::Instance().LegacyMode());
    EXPECT_EQ(GetQvVersion(), 600);
    const auto started = Logged(log_, "start");
    ASSERT_EQ(started.size(), 1u);
    server = started[0].first;
    EXPECT_NE(server, getpid());
    EXPECT_EQ(Logged(log_, "init"), (std::vector<std::pair<pid_t, std::string>>{{server, ""}}));

    ASSERT_EQ(QvAPI_Connect("QA.Project", "repo", "alice", Secret("Legacy-pa55")), 0) << LastError();
    EXPECT_EQ(Logged(log_, "connect"),
              (std::vector<std::pair<pid_t, std::string>>{{server, "QA.Project|repo|alice|Legacy-pa55"}}));
    ExpectNoPasswordLogged();
    EXPECT_EQ(QvAPI_Disconnect(), 0) << LastError();
    QvServerRelease();
  }
  // Its last object released, the program ends by itself.
  EXPECT_TRUE(qv::local_server::testing::AwaitProcessEnd(server));
  LegacyBackEnd::Instance().Unload();
  EXPECT_EQ(Logged(log_, "start").size(), 1u);
}

}  // namespace
}  // namespace qv::flatapi
