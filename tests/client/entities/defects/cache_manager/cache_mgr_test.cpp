/*
 * Drives the cache manager from a run request to the folders that are gone afterwards, with a real
 * worker thread, a scratch cache tree and a clock the test sets. A test first loads the ini text,
 * then makes a manager and calls Run, which weighs the last run's stamp against the clock. If a
 * sweep is due the worker does it, AwaitHandled polls until the running flag drops, and only then
 * may the tree and the new stamp be read. The ini object and the configured cache folder belong to
 * the process, so each test sets them anew.
 */
#include "client/entities/defects/cache_manager/cache_mgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "client/core/module/cache_folder.h"
#include "client/core/module/ini_file.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/system/fake_clock.h"
#include "platform/text/utf.h"
#include "tests/client/entities/defects/cache_manager/cache_tree.h"

namespace {

using qv::testing::CacheTree;

using qv::testing::kCacheTestNow;
using qv::testing::kMiB;


// The process's client ini, read from a file of the test's, and the cache
// folder the manager looks up; the calendar at kCacheTestNow.
class CacheManagerTest : public ::testing::Test {
 protected:
  // The fake clock supplies both the steady and the wall time, and the tree is given the same
  // moment as the clock, so the ages of its entries are exact.
  CacheManagerTest()
      : clock_(std::chrono::steady_clock::time_point(std::chrono::hours(1)),
               std::chrono::system_clock::time_point(std::chrono::seconds(kCacheTestNow))),
        useClock_(clock_),
        tree_(kCacheTestNow) {
    qv::core::SetConfiguredCacheFolder(qv::text::Utf8ToUtf16(tree_.Cache()));
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  ~CacheManagerTest() override { CoUninitialize(); }

  void UseIni(const std::string& lines) {
    const std::string path = settings_.Write("client.ini", lines).string();
    ClientIni().ReadIniFile(qv::text::Utf8ToUtf16(path));
  }
  std::u16string LastRunTime() const {
    return std::u16string(ClientIni().GetValue(u"Qv-Cache-Manager", u"LastRunTime").View());
  }

  // An object of its own (not the process's), so that cases do not share
  // a worker.
  static CComPtr<ICacheMgr> Make() {
    CComPtr<ICacheMgr> manager;
    EXPECT_EQ(qv::com::CreateObject<CCacheMgr>(nullptr, IID_ICacheMgr, reinterpret_cast<void**>(&manager)), S_OK);
    return manager;
  }
  // The worker has handled the request once the running flag is down
  // again; each wait ends with the request handled, whenever that is.
  static void AwaitHandled(ICacheMgr* manager) {
    // The limit uses the real steady clock, not the fake one, which moves only when a test
    // advances it. After 60 seconds the loop gives up and the expectation below reports the flag
    // that is still up.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    LONG running = 1;
    while (manager->get_IsRunning(&running) == S_OK && running != 0 && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(running, 0) << "the worker never finished the request";
  }

  // The clock is declared before the object that puts it in use. Members are destroyed in reverse
  // order, so it is out of use again before it goes away.
  qv::sys::FakeClock clock_;
  qv::sys::ScopedSystemClock useClock_;
  qv::testing::ScratchFolder settings_;
  CacheTree tree_;
};

TEST_F(CacheManagerTest, TheProcessHasOneManagerAndOnlyWhenTheSectionEnablesIt) {
  IUnknown* made = nullptr;
  // A missing section and Enable=0 are both refused, and the out pointer stays null.
  for (const char* ini : {"[Other]\nKey=1\n", "[Qv-Cache-Manager]\nEnable=0\n"}) {
    UseIni(ini);
    EXPECT_EQ(CCacheMgr::CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&made)), E_FAIL) << ini;
    EXPECT_EQ(made, nullptr);
  }
  UseIni("[Qv-Cache-Manager]\nEnable=1\nLastRunTime=6b49d1ff\n");
  CComPtr<ICacheMgr> first;
  ASSERT_EQ(CCacheMgr::CreateInstance(nullptr, IID_ICacheMgr, reinterpret_cast<void**>(&first)), S_OK);
  CComPtr<ICacheMgr> second;
  ASSERT_EQ(CCacheMgr::CreateInstance(nullptr, IID_ICacheMgr, reinterpret_cast<void**>(&second)), S_OK);
  // The second request has to give the very same object, not one that merely behaves alike.
  EXPECT_EQ(first.get(), second.get());
  IUnknown* outer = first.get();
  EXPECT_EQ(CCacheMgr::CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&made)), CLASS_E_NOAGGREGATION);

  // The module's unload ends the worker; later requests are refused.
  UseIni("[Qv-Cache-Manager]\nEnable=1\nLastRunTime=0\n");
  CCacheMgr::StopProcessWorker();
  // The ini now holds a last run of 0, which makes a sweep due. S_FALSE can therefore only mean
  // that the worker is stopped, not that it is too early.
  EXPECT_EQ(first->Run(), S_FALSE);
  LONG running = 1;
  EXPECT_EQ(first->get_IsRunning(&running), S_OK);
  EXPECT_EQ(running, 0);
}

TEST_F(CacheManagerTest, ADueRunSweepsOnItsWorkerAndStampsTheTime) {
  UseIni("[Qv-Cache-Manager]\nEnable=1\nCleanupPeriod=3600\nMaxSizeInMega=100\n");
  // The three folders add up to 120 MiB against a limit of 100, so more than 20 has to go. This
  // one is the oldest at 40 days but holds the current test; the 30 MiB of the next oldest are
  // enough, and the youngest stays.
  tree_.Folder("proj/Other/current", 10 * kMiB, 40);
  tree_.Folder("proj/Other/stale", 30 * kMiB, 30);
  tree_.Folder("proj/Other/young", 80 * kMiB, 1);
  // The mark allows the sweep: in a folder without it nothing is removed and no stamp is written.
  ASSERT_TRUE(qv::core::MarkCacheFolder(qv::text::Utf8ToUtf16(tree_.Cache())));
  CComPtr<ICacheMgr> manager = Make();
  ASSERT_TRUE(manager);
  // The oldest entry is the current test's folder (as the client names it,
  // with backslashes).
  std::u16string current = qv::text::Utf8ToUtf16(tree_.Path("proj/Other/current/run"));
  // The name handed over lies one level below the folder that must be kept and uses backslashes,
  // so the manager has to match both the separators and the parent folder.
  for (char16_t& c : current) c = c == u'/' ? u'\\' : c;
  BSTR currentText = qv::AllocBstr(current);
  EXPECT_EQ(manager->SetCurrentTest(currentText), S_OK);
  SysFreeString(currentText);

  ASSERT_EQ(manager->Run(), S_OK);
  // Under way or already done: either way not requested again.
  EXPECT_EQ(manager->Run(), S_FALSE);
  AwaitHandled(manager.get());
  EXPECT_TRUE(tree_.Exists("proj/Other/current"));
  EXPECT_FALSE(tree_.Exists("proj/Other/stale"));
  EXPECT_TRUE(tree_.Exists("proj/Other/young"));
  // The stamp is the fake clock's time in seconds, written in hex.
  EXPECT_EQ(LastRunTime(), u"6b49d200");

  EXPECT_EQ(manager->Run(), S_FALSE) << "within the hour";
  clock_.Advance(std::chrono::seconds(3600));
  EXPECT_EQ(manager->Run(), S_OK);
  AwaitHandled(manager.get());
  // 3600 seconds are e10 in hex, and 6b49d200 plus e10 is 6b49e010.
  EXPECT_EQ(LastRunTime(), u"6b49e010");
}

TEST_F(CacheManagerTest, AStampOf5f0a1b2cKeepsRunQuietForTheHourAfterIt) {
  UseIni("[Qv-Cache-Manager]\nEnable=1\nLastRunTime=5f0a1b2c\nCleanupPeriod=3600\n");
  CComPtr<ICacheMgr> manager = Make();
  ASSERT_TRUE(manager);
  const auto stamp = std::chrono::system_clock::time_point(std::chrono::seconds(0x5f0a1b2c));
  // One second short of the period the request is turned down; at exactly 3600 seconds it is
  // accepted, so the end of the period counts as due.
  clock_.SetWallTime(stamp + std::chrono::seconds(3599));
  EXPECT_EQ(manager->Run(), S_FALSE);
  clock_.SetWallTime(stamp + std::chrono::seconds(3600));
  EXPECT_EQ(manager->Run(), S_OK);
  AwaitHandled(manager.get());
}

// A request that ends without a finished sweep leaves the stamp as it was,
// so the next request sweeps.
TEST_F(CacheManagerTest, ARequestWithoutAFinishedSweepLeavesTheSweepDue) {
  const struct {
    const char* name;
    const char* ini;
    bool marked;
  } cases[] = {
      {"a limit below 50 MiB", "[Qv-Cache-Manager]\nEnable=1\nMaxSizeInMega=49\n", true},
      {"a folder the client did not mark", "[Qv-Cache-Manager]\nEnable=1\nMaxSizeInMega=50\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a tree of its own, marked or not, and the process's cache folder is pointed at
    // it before the manager is made.
    CacheTree tree(kCacheTestNow, c.marked);
    qv::core::SetConfiguredCacheFolder(qv::text::Utf8ToUtf16(tree.Cache()));
    UseIni(c.ini);
    // 60 MiB lie above both limits, 49 and 50, and a stray file goes at every finished sweep. If
    // either is gone afterwards, a sweep has taken place.
    tree.Folder("proj/Other/old", 60 * kMiB, 30);
    tree.File("proj/stray.bin", kMiB);
    CComPtr<ICacheMgr> manager = Make();
    ASSERT_TRUE(manager);
    // The second round is the proof: Run answers S_OK again only because the first round left no
    // stamp.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(manager->Run(), S_OK) << "round " << round;
      AwaitHandled(manager.get());
      EXPECT_EQ(LastRunTime(), u"");
      EXPECT_TRUE(tree.Exists("proj/Other/old"));
      EXPECT_TRUE(tree.Exists("proj/stray.bin"));
    }
  }
}

TEST_F(CacheManagerTest, MembersAnswerAsTheirFaceSays) {
  UseIni("[Qv-Cache-Manager]\nEnable=1\nLastRunTime=6b49d1ff\n");
  CComPtr<ICacheMgr> manager = Make();
  ASSERT_TRUE(manager);
  // A null out pointer is refused, while a null test name further down is accepted.
  EXPECT_EQ(manager->get_IsRunning(nullptr), E_POINTER);
  EXPECT_EQ(manager->SetFileTime(nullptr), E_NOTIMPL);
  EXPECT_EQ(manager->SetUpdateRegistry(1), S_OK);
  EXPECT_EQ(manager->SetCurrentTest(nullptr), S_OK);
  // The stamp is one second older than the test clock, so no sweep is due and the worker has had
  // nothing to do when it is ended.
  EXPECT_EQ(manager->Run(), S_FALSE);
  // Releasing the last reference ends the idle worker.
  manager.Release();
}

}  // namespace
