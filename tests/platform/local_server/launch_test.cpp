// Programs a process launches for itself: started in the folder asked for,
// waited for until they report, reached through the class they offer
// although the registry names no server for it, and ended with their
// owner; a program that cannot start starts nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/automation/winerror.h"
#include "platform/com/activation.h"
#include "platform/local_server/program_start.h"
#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "platform/system/fake_clock.h"
#include "platform/text/utf.h"
#include "tests/platform/local_server/support/local_server_fixture.h"
#include "tests/platform/local_server/support/thing.h"
#include "tests/test_paths.h"

namespace qv::local_server::testing {
namespace {

using LaunchTest = LocalServerTest;

std::string ThingLine() { return text::Utf16ToUtf8(qv::GuidToU16String(CLSID_Thing)); }

TEST_F(LaunchTest, ALaunchedProgramIsReachedThroughTheClassItOffersAndEndsWithItsOwner) {
  const std::string log = FreshPath("server.log");
  const std::string folder = std::filesystem::path(log).parent_path().string();
  // A rendezvous of this test's own, for this process and the program: no
  // server an earlier test started offers the class there.
  qv::sys::ScopedEnv runtime("XDG_RUNTIME_DIR", folder);
  servers_ = std::make_unique<LocalServers>(LocalServerOptions{.transport = &transport_});
  servers_->Install();
  // Earlier tests register the class with a program; here it has none.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(CLSID_Thing).c_str());
  // Nothing offers the class, and the registry names no program for it:
  // activation starts nothing.
  IThing* thing = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_LOCAL_SERVER, IThing::kIid, reinterpret_cast<void**>(&thing)),
            REGDB_E_CLASSNOTREG);
  EXPECT_TRUE(LoggedPids(log, "start").empty());

  std::unique_ptr<LaunchedProgram> program;
  ASSERT_EQ(LaunchProgram(ServerCommand{{QV_TEST_LOCAL_SERVER, "serve", log}}, folder, ThingLine(), 30000, &program),
            S_OK);
  ASSERT_TRUE(program);
  // Back once the class was offered: the first activation reaches it.
  ASSERT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_LOCAL_SERVER, IThing::kIid, reinterpret_cast<void**>(&thing)),
            S_OK);
  LONG pid = 0;
  thing->ServerPid(&pid);
  EXPECT_EQ(pid, program->pid());
  EXPECT_FALSE(program->Ended());
  thing->Release();
  // Whether or not it has ended by itself meanwhile, End leaves it reaped.
  program->End();
  EXPECT_TRUE(program->Ended());
  EXPECT_TRUE(AwaitProcessEnd(program->pid()));
}

TEST_F(LaunchTest, AProgramThatNeverReportsIsWaitedForOnTheProcessClockAndKilledAtItsEnd) {
  qv::sys::FakeClock clock;
  qv::sys::ScopedSystemClock use(clock);
  const std::string log = FreshPath("server.log");
  std::unique_ptr<LaunchedProgram> program;
  HRESULT launched = E_FAIL;
  std::thread launch([&] {
    launched = LaunchProgram(ServerCommand{{QV_TEST_LOCAL_SERVER, "never", log}}, {}, ThingLine(), 60000, &program);
  });
  ASSERT_TRUE(clock.AwaitBlockedWaiters(1));
  clock.Advance(std::chrono::milliseconds(60000));
  launch.join();
  // Not ready is no failure: the owner finds out whether it serves.
  ASSERT_EQ(launched, S_OK);
  ASSERT_TRUE(program);
  EXPECT_FALSE(program->Ended());
  const int pid = program->pid();
  program.reset();  // ends it: a "never" program only waits for signals
  EXPECT_TRUE(AwaitProcessEnd(pid));
}

TEST_F(LaunchTest, AProgramThatCannotStartStartsNothing) {
  std::unique_ptr<LaunchedProgram> program;
  EXPECT_EQ(LaunchProgram(ServerCommand{{FreshPath("missing-program")}}, {}, ThingLine(), 30000, &program),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(program);
  EXPECT_EQ(LaunchProgram(ServerCommand{{QV_TEST_LOCAL_SERVER, "serve", FreshPath("server.log")}},
                          FreshPath("no-such-folder"), ThingLine(), 30000, &program),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(program);
}

}  // namespace
}  // namespace qv::local_server::testing
