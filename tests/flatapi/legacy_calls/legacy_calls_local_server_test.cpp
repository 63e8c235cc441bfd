// Every family's table again, against the scripted server as a program of
// its own, so that every parameter type crosses the process boundary.
#include <fstream>
#include <string>

#include "platform/com/activation.h"
#include "platform/system/fake_clock.h"
#include "tests/flatapi/legacy_calls/legacy_call_rows.h"
#include "tests/platform/local_server/support/local_server_fixture.h"
#include "tests/test_paths.h"

namespace qv::flatapi::testing {

class LegacyCallsLocalServerTest : public LegacyCallsTest {
 protected:
  LegacyCallsLocalServerTest() : LegacyCallsTest(false) {
    using qv::local_server::testing::Quoted;
    qv::local_server::testing::SetClassText(
        qv::local_server::testing::ClassKey(CLSID_RemApiLink) + u"\\LocalServer32",
        Quoted(QV_SCRIPTED_LEGACY_SERVER) + u" " + Quoted(script_path_) + u" " + Quoted(calls_path_));
    SaveScript(*script_, script_path_, ++generation_);
  }

  void Script(const Row& row) override {
    LegacyCallsTest::Script(row);
    std::ofstream(calls_path_, std::ios::trunc).flush();
    SaveScript(*script_, script_path_, ++generation_);
  }

  std::vector<std::string> Calls() const override {
    std::vector<std::string> calls;
    std::ifstream in(calls_path_);
    for (std::string line; std::getline(in, line);) calls.push_back(qv::testing::Unhex(line));
    return calls;
  }

  // The flags of a script set before the server starts.
  void Offer(bool link55, bool link60) {
    script_->link55 = link55;
    script_->link60 = link60;
    SaveScript(*script_, script_path_, ++generation_);
  }

  // The activation waits for each program on the process clock; a fake one
  // never runs out, so only the program's own report ends the wait.
  qv::sys::FakeClock clock_;
  qv::sys::ScopedSystemClock use_clock_{clock_};
  std::string script_path_ = (keys_.path() / "script").string();
  std::string calls_path_ = (keys_.path() / "calls").string();
  int generation_ = 0;
};

TEST_F(LegacyCallsLocalServerTest, EveryFamilyAcrossTheProcessBoundary) {
  for (const auto& rows : {TestRows(), RunAndStepRows(), QueryRows(), VcsRows(), TreeRows(), ServerRows(),
                           AttachmentRows()}) {
    RunRows(rows);
  }
}

TEST_F(LegacyCallsLocalServerTest, RunHistoryByQueryAcrossTheProcessBoundary) {
  Offer(true, false);
  RunRows(HistoryByQueryRows());
}

}  // namespace qv::flatapi::testing
