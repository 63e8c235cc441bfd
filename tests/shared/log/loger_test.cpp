#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/system/fake_clock.h"
#include "platform/system/local_time.h"
#include "platform/system/process.h"
#include "platform/system/thread.h"
#include "shared/files/file_methods.h"
#include "shared/log/loger.h"
#include "tests/shared/log/log_files.h"
#include "tests/shared/temp_folder.h"

namespace qv::shared {
namespace {

std::string Two(unsigned v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02u", v % 100);
  return b;
}

class LogerTest : public ::testing::Test {
 protected:
  LogerTest() : use_clock_(clock_) {}

  // "DD.MM.YY-HH:MM:SS" of the fake clock, local time.
  std::string Stamp() const {
    const SYSTEMTIME t = qv::sys::LocalTime(clock_);
    return Two(t.wDay) + "." + Two(t.wMonth) + "." + Two(t.wYear) + "-" + Two(t.wHour) + ":" + Two(t.wMinute) + ":" +
           Two(t.wSecond);
  }
  std::string FileStamp() const {
    const SYSTEMTIME t = qv::sys::LocalTime(clock_);
    return Two(t.wDay) + Two(t.wMonth) + "_" + Two(t.wHour) + Two(t.wMinute) + Two(t.wSecond);
  }
  std::unique_ptr<TQvLoger> MakeLog(TQvLoger::Layout layout, const char* format, int max_lines) {
    auto log = std::make_unique<TQvLoger>(layout);
    log->SetMask("aLl");
    log->SetOutputFormat(format);
    log->SetMaxLines(max_lines);
    log->SetPath(dir_.path());
    return log;
  }

  qv::sys::FakeClock clock_;
  qv::sys::ScopedSystemClock use_clock_;
  TempFolder dir_;
};

TEST_F(LogerTest, MaskOtherThanAllWritesNothing) {
  for (const char* mask : {"NONE", "", "everything", "ALL "}) {
    TQvLoger log;
    log.SetMask(mask);
    log.SetPath(dir_.path());
    log.Log("hello");
    EXPECT_FALSE(log.Enabled()) << mask;
  }
  EXPECT_TRUE(LogFiles(dir_.path()).empty());
}

// The name the next log file would take, and what someone could plant
// there first: a link to a file of the user's, or a file anybody may write.
TEST_F(LogerTest, FilesAreNewPrivateAndNeverPlanted) {
  const std::string folder_name =
      std::filesystem::path(GetModuleDir().substr(0, GetModuleDir().size() - 1)).filename().string();
  const std::string planned =
      dir_.path() + "/" + folder_name + "_" + std::to_string(GetCurrentProcessId()) + "_" + FileStamp() + ".txt";
  const std::string victim = dir_.path() + "/victim";
  { std::ofstream(victim) << "keep me"; }
  ASSERT_EQ(::symlink(victim.c_str(), planned.c_str()), 0);
  const std::string planted_too = planned.substr(0, planned.size() - 4) + "_2.txt";
  { std::ofstream(planted_too) << "planted"; }
  ASSERT_EQ(::chmod(planted_too.c_str(), 0666), 0);
  {
    auto log = MakeLog(TQvLoger::Layout::kShared, "text", 10000);
    log->Log("secret-free line");
    EXPECT_EQ(log->CurrentFileName(), planned.substr(0, planned.size() - 4) + "_3.txt");
  }
  std::ifstream in(victim);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "keep me");
  EXPECT_EQ(LinesOf(planted_too), std::vector<std::string>{"planted<no line end>"});
  struct stat st {};
  ASSERT_EQ(::stat((planned.substr(0, planned.size() - 4) + "_3.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogerTest, ANewFolderTakesEffectWithTheNextLine) {
  TempFolder other;
  auto log = MakeLog(TQvLoger::Layout::kShared, "text", 10000);
  log->Log("in the first folder");
  log->SetPath(other.path());
  log->Log("in the second folder");
  ASSERT_EQ(LogFiles(other.path()).size(), 1u);
  const auto lines = LinesOf(LogFiles(other.path())[0]);
  EXPECT_NE(lines.back().find("in the second folder"), std::string::npos);
}

TEST_F(LogerTest, TextLinesCarryTheStampAndThreadId) {
  const std::string id = std::to_string(GetCurrentThreadId());
  {
    auto log = MakeLog(TQvLoger::Layout::kShared, "text", 10000);
    log->Log("first");
    log->Log(u"second");
    const std::string name = log->CurrentFileName();
    const std::string folder_name = std::filesystem::path(qv::shared::GetModuleDir().substr(0, qv::shared::GetModuleDir().size() - 1)).filename().string();
    EXPECT_EQ(std::filesystem::path(name).filename().string(),
              folder_name + "_" + std::to_string(GetCurrentProcessId()) + "_" + FileStamp() + ".txt");
  }
  const auto files = LogFiles(dir_.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string prefix = Stamp() + ">" + id + "> ";
  EXPECT_EQ(LinesOf(files[0]), (std::vector<std::string>{prefix + "Start of Logfile:", prefix + "first",
                                                          prefix + "second", prefix + "End of logfile."}));
}

TEST_F(LogerTest, HtmlLinesEndWithBreaksAndServerTextIsEscaped) {
  {
    auto log = MakeLog(TQvLoger::Layout::kShared, "HTML", 10000);
    log->Log("<script>alert(\"x\")</script> & Password=hunter2");
  }
  const auto files = LogFiles(dir_.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].substr(files[0].size() - 5), ".html");
  const auto lines = LinesOf(files[0]);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(lines[1].find("> ") + 2),
            "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; Password=******<br>");
}

// A caller may put a secret's name in the message and the secret itself in
// the second text of the same line; masking must see the line whole.
TEST_F(LogerTest, SecretsSplitBetweenMessageAndSecondTextAreMasked) {
  const std::pair<std::u16string, std::u16string> calls[] = {
      {u"Password=", u"hunter2"},
      {u"Cookie: ", u"JSESSIONID=c00k1e"},
      {u"Authorization: ", u"Basic dXNlcjpwYXNz"},
  };
  {
    auto log = MakeLog(TQvLoger::Layout::kTransport, "text", 10000);
    for (const auto& [message, second] : calls) log->Log(message, second);
  }
  const auto files = LogFiles(dir_.path());
  ASSERT_EQ(files.size(), 1u);
  const auto lines = LinesOf(files[0]);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2].substr(lines[2].find("> ") + 2), "Password=******");
  EXPECT_EQ(lines[3].substr(lines[3].find("> ") + 2), "Cookie: JSESSIONID=******");
  EXPECT_EQ(lines[4].substr(lines[4].find("> ") + 2), "Authorization: Basic ******");
}

TEST_F(LogerTest, RollsOverAfterTheMaximumWithAContinuationLine) {
  std::string first_name;
  {
    auto log = MakeLog(TQvLoger::Layout::kShared, "text", 100);
    log->Log("line 2");
    first_name = log->CurrentFileName();
    for (int i = 3; i <= 101; ++i) log->Log("line " + std::to_string(i));
    // Both files were started within the same second: the second one gets
    // a name of its own instead of overwriting the first.
    EXPECT_NE(log->CurrentFileName(), first_name);
  }
  const auto files = LogFiles(dir_.path());
  ASSERT_EQ(files.size(), 2u);
  const std::string second_name = files[0] == first_name ? files[1] : files[0];
  const auto first = LinesOf(first_name);
  ASSERT_EQ(first.size(), 101u);
  EXPECT_NE(first[99].find("line 100"), std::string::npos);
  EXPECT_EQ(first[100], "continue in next file: " + second_name);
  const auto second = LinesOf(second_name);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_NE(second[0].find("Start of Logfile:"), std::string::npos);
  EXPECT_NE(second[1].find("line 101"), std::string::npos);
}

TEST_F(LogerTest, HtmlContinuationLinksTheNextFile) {
  {
    auto log = MakeLog(TQvLoger::Layout::kShared, "html", 100);
    for (int i = 0; i < 100; ++i) log->Log("x");
  }
  const auto files = LogFiles(dir_.path());
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& f : files) {
    const auto lines = LinesOf(f);
    if (lines.size() != 101) continue;
    std::string other = files[0] == f ? files[1] : files[0];
    EXPECT_EQ(lines[100], "continue in next file: <a href=\"file://" + other + "\">" + other + "</a>");
  }
}

TEST_F(LogerTest, SmallMaximumStillOpensOneFile) {
  {
    auto log = MakeLog(TQvLoger::Layout::kShared, "text", 10);
    for (int i = 0; i < 30; ++i) log->Log("x");
  }
  const auto files = LogFiles(dir_.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(LinesOf(files[0]).size(), 32u);
}

TEST_F(LogerTest, TransportLayoutHasHeadMillisecondsAndThreadNames) {
  const std::string ids =
      "[pid: " + std::to_string(GetCurrentProcessId()) + ", tid: " + std::to_string(GetCurrentThreadId()) + "]";
  {
    auto log = MakeLog(TQvLoger::Layout::kTransport, "HTML", 10000);
    log->Log(u"anonymous");
    SetThreadLogName("TGeneralHttpThr");
    SetThreadLogName("TOtherThread");  // only the first name counts
    log->LogBold(u"named");
    ClearThreadLogName();
    log->LogError(u"bad <thing>");
  }
  const SYSTEMTIME t = qv::sys::LocalTime(clock_);
  char ms[8];
  std::snprintf(ms, sizeof ms, ".%03u", static_cast<unsigned>(t.wMilliseconds));
  const std::string stamp = Stamp() + ms + ">";
  const auto files = LogFiles(dir_.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(LinesOf(files[0]),
            (std::vector<std::string>{
                "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\"><head>",
                stamp + ids + "> Start of Logfile:<br>",
                stamp + ids + "> anonymous<br>",
                "<B>",
                stamp + "GeneralHttp" + ids + "> named<br>",
                "</B>",
                "<B><FONT COLOR=\"Red\">",
                stamp + ids + "> bad &lt;thing&gt;<br>",
                "</B><br><br><br><br><FONT COLOR=\"BLACK\">",
                stamp + ids + "> End of logfile.<br>",
            }));
}

TEST(ThreadLogName, DropsEndingAndLeadingT) {
  struct Case {
    const char* class_name;
    const char* name;
  };
  const Case cases[] = {{"TGeneralHttpThr", "GeneralHttp"}, {"TPingThread", "Ping"},   {"TStatThrd", "Stat"},
                        {"Tthread", "T"},                   {"Thread", "Thread"},      {"TX", "X"},
                        {"Tx", "Tx"},                       {"MyWorkerTHREAD", "MyWorker"}};
  for (const Case& c : cases) {
    std::thread([&] {
      SetThreadLogName(c.class_name);
      const std::string name = ThreadLogName();
      EXPECT_EQ(name.substr(0, name.find('[')), c.name) << c.class_name;
    }).join();
  }
}

// A log kept in a static is closed at exit, after the main thread's own
// thread-local data is gone; its last line must not read that data.
TEST(ThreadLogName, AStaticLogClosesAfterTheMainThreadsNameIsGone) {
  TempFolder dir;
  EXPECT_EXIT(
      {
        static TQvLoger log(TQvLoger::Layout::kTransport);
        log.SetMask("ALL");
        log.SetOutputFormat("TEXT");
        log.SetPath(dir.path());
        SetThreadLogName("TMainApplicationThread");  // long enough to live on the heap
        log.Log("started");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::vector<std::string> files = LogFiles(dir.path());
  ASSERT_EQ(files.size(), 1u);
  const std::vector<std::string> lines = LinesOf(files[0]);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("> End of logfile."), std::string::npos) << lines.back();
}

TEST_F(LogerTest, ThreadsNeverMixLines) {
  {
    auto log = MakeLog(TQvLoger::Layout::kShared, "text", 100);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&log] {
        for (int i = 0; i < 100; ++i) log->Log(std::string(50, 'z'));
      });
    for (auto& th : threads) th.join();
  }
  std::size_t total = 0;
  for (const auto& f : LogFiles(dir_.path())) {
    for (const auto& line : LinesOf(f)) {
      if (line.find("zzzz") == std::string::npos) continue;
      EXPECT_EQ(line.substr(line.find("> ") + 2), std::string(50, 'z'));
      ++total;
    }
  }
  EXPECT_EQ(total, 400u);
}

}  // namespace
}  // namespace qv::shared
