// The flat API's call log as its settings make it: which settings write
// nothing, the file names and line forms, the lines per file and two files
// named within the same second.
#include <gtest/gtest.h>

#include <time.h>

#include <filesystem>
#include <memory>
#include <string>

#include "flatapi/call_log/call_log.h"
#include "platform/system/environment.h"
#include "platform/system/fake_clock.h"
#include "platform/text/utf.h"
#include "shared/settings/transport_registry.h"
#include "tests/client/support/registry_sandbox.h"
#include "tests/shared/log/log_files.h"
#include "tests/shared/temp_folder.h"

namespace qv::flatapi {
namespace {

class CallLogTest : public ::testing::Test {
 protected:
  CallLogTest() : use_clock_(clock_) {
    // 13 December 2026, 04:05:06 local time.
    struct tm local {};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 13;
    local.tm_hour = 4;
    local.tm_min = 5;
    local.tm_sec = 6;
    local.tm_isdst = -1;
    clock_.SetWallTime(std::chrono::system_clock::from_time_t(mktime(&local)));
  }
  void Set(const char16_t* name, const std::string& value) {
    ASSERT_TRUE(qv::shared::WriteProductRegValue(u"QV_CLNT_DEBUG", name, qv::text::Utf8ToUtf16(value)));
  }
  std::unique_ptr<qv::shared::TQvLoger> MakeLog() { return CreateCallLog("QvAPIClient"); }

  qv::testing::RegistrySandbox registry_;
  qv::sys::FakeClock clock_;
  qv::sys::ScopedSystemClock use_clock_;
  TempFolder dir_;
};

TEST_F(CallLogTest, MaskOtherThanAllCreatesNoFile) {
  for (const char* mask : {"", "None", "everything"}) {
    if (*mask) Set(u"MASK", mask);
    Set(u"PATH", dir_.path());
    auto log = MakeLog();
    log->LogStarted(u"QvAPI_Connect");
    log->Log("argument");
    EXPECT_FALSE(log->Enabled()) << mask;
  }
  EXPECT_TRUE(LogFiles(dir_.path()).empty());
}

TEST_F(CallLogTest, FirstFileIsNamedAfterTheFolderAndTheStartTime) {
  Set(u"MASK", "all");
  Set(u"PATH", dir_.path());
  auto log = MakeLog();
  EXPECT_TRUE(log->HtmlMode());
  log->LogStarted(u"QvAPI_Connect");
  log->Log("Server: s");
  log->LogEnded(u"QvAPI_Connect");
  EXPECT_EQ(log->CurrentFileName(), dir_.path() + "/QvAPIClient_1312_040506.html");
  const auto lines = LinesOf(log->CurrentFileName());
  const std::string stamp = "13.12.26-04:05:06:0>> ";
  const std::vector<std::string> expected = {
      stamp + "Start of Logfile:<br>",
      "<B>",
      stamp + "QvAPI_Connect Started:<br>",
      "</B>",
      "</B>",
      stamp + "Server: s<br>",
      "</B>",
      "<B>",
      stamp + "QvAPI_Connect Ended:<br>",
      "</B><br><br><br>",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(CallLogTest, MaxLinesSetting) {
  const struct {
    const char* setting;
    int lines;
  } cases[] = {{"50", 100}, {"abc", 10000}, {"250", 250}};
  for (const auto& c : cases) {
    Set(u"MASK", "ALL");
    Set(u"PATH", dir_.path());
    Set(u"MAX LINES", c.setting);
    EXPECT_EQ(MakeLog()->MaxLines(), c.lines) << c.setting;
  }
}

// MAX LINES "50" gives files of 100 lines; the second file, started within
// the same second, takes "_2" and leaves the first one whole.
TEST_F(CallLogTest, RollOverWithinOneSecondKeepsTheFirstFile) {
  Set(u"MASK", "ALL");
  Set(u"PATH", dir_.path());
  Set(u"MAX LINES", "50");
  std::string first;
  std::string second;
  {
    auto log = MakeLog();
    // "Start of Logfile:" and three lines for each message: 100 lines.
    for (int i = 0; i < 33; ++i) log->Log("line " + std::to_string(i));
    first = log->CurrentFileName();
    log->Log("line 33");
    second = log->CurrentFileName();
  }
  EXPECT_EQ(first, dir_.path() + "/QvAPIClient_1312_040506.html");
  EXPECT_EQ(second, dir_.path() + "/QvAPIClient_1312_040506_2.html");
  const auto lines = LinesOf(first);
  ASSERT_EQ(lines.size(), 101u);  // 100 counted lines and the link to the next file
  EXPECT_NE(lines[0].find("Start of Logfile:"), std::string::npos);
  EXPECT_NE(lines[98].find("line 32"), std::string::npos);
  EXPECT_EQ(lines[100], "continue in next file: <a href=\"file://" + second + "\">" + second + "</a>");
  const auto next = LinesOf(second);
  ASSERT_GE(next.size(), 3u);
  EXPECT_NE(next[0].find("Start of Logfile:"), std::string::npos);
  EXPECT_NE(next[2].find("line 33"), std::string::npos);
}

TEST_F(CallLogTest, MissingFolderTurnsTheLogOff) {
  Set(u"MASK", "ALL");
  Set(u"PATH", dir_ / "missing");
  auto log = MakeLog();
  log->Log("x");
  EXPECT_FALSE(log->Enabled());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// Without a folder of its own the log goes to this user's state folder,
// never to a folder every user shares.
TEST_F(CallLogTest, DefaultFolderIsThisUsersStateFolder) {
  qv::sys::ScopedEnv state("XDG_STATE_HOME", dir_.path());
  Set(u"MASK", "ALL");
  auto log = MakeLog();
  log->Log("x");
  EXPECT_EQ(log->CurrentFileName(), dir_.path() + "/quorvane/log/QvAPIClient_1312_040506.html");
  EXPECT_EQ(std::filesystem::status(dir_.path() + "/quorvane/log").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST(CallLogFileName, FolderOfTheLibraryAndTheMarkOfJ) {
  EXPECT_EQ(CallLogFileNamePart("/opt/QvAPIClient/libqvclient.so"), "QvAPIClient");
  EXPECT_EQ(CallLogFileNamePart("/opt/QvAPIClient/Jqvclient.so"), "MP_QvAPIClient");
}

}  // namespace
}  // namespace qv::flatapi
