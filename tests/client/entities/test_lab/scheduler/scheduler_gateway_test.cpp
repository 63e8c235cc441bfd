// Starting an execution for real: the stand-in controller program started
// beside the client library, reached as a local server in a rendezvous
// folder of the test's own, run through its scheduler until the test set
// finishes, and ending by itself once its clients are gone (the run goes
// on for a status that outlives the scheduler); one that never offers its
// class fails the start after the window of the process clock and is
// ended; a missing program fails at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/core/errors/global_errors.h"
#include "platform/system/environment.h"
#include "platform/system/fake_clock.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_lab/scheduler/scheduler_fixture.h"
#include "tests/shared/temp_folder.h"
#include "tests/test_paths.h"

namespace qv::testing {
namespace {

using qv::core::ProductHResult;

// Writes a header and one test record per instance of Smoke.
class SmokeBuilder final : public ISchedulerStreamBuilder {
 public:
  HRESULT AddHeaderRecord(CTSScheduler&, CFrec& stream) override {
    stream.Add(u"Record_Type", u"Header");
    stream.EndRecord();
    return S_OK;
  }
  HRESULT AddTestRecords(CTSScheduler&, const VARIANT&, CFrec& stream) override {
    const char16_t* tests[][3] = {{u"12", u"40", u"3"}, {u"12", u"41", u"2"}};
    for (const auto& test : tests) {
      stream.Add(u"Record_Type", u"Test");
      stream.Add(u"test_id", test[0]);
      stream.Add(u"testcycle_id", test[1]);
      stream.Add(u"test_instance", test[2]);
      stream.EndRecord();
    }
    return S_OK;
  }
  HRESULT AddTestTypeRecords(CTSScheduler&, CFrec&) override { return S_OK; }
  HRESULT AddHostGroupRecords(CTSScheduler&, CFrec&) override { return S_OK; }
};

class StartTheControllerProgram : public SchedulerAtTheGateway {
 protected:
  // The process keeps one local-server activation, made with the
  // rendezvous folder of the first start: one folder for the whole program.
  static void SetUpTestSuite() {
    static TempFolder runtime;
    static qv::sys::ScopedEnv folder("XDG_RUNTIME_DIR", runtime.path());
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SchedulerAtTheGateway::SetUp());
    folder_ = qv::core::Settings().moduleFolder;
    qv::core::Settings().moduleFolder = text::Utf8ToUtf16(QV_FAKE_CONTROLLER_DIR);
  }
  void TearDown() override {
    qv::core::Settings().moduleFolder = folder_;
    SchedulerAtTheGateway::TearDown();
  }
  // The pid the program noted as it started; 0 when it did not.
  int ProgramPid() {
    std::ifstream file(log_);
    std::string word, clsid, argc, count, in, folder, pid, number;
    if (!(file >> word >> clsid >> argc >> count >> in >> folder >> pid >> number)) return 0;
    return std::atoi(number.c_str());
  }
  std::string StartLine() {
    std::ifstream file(log_);
    std::string line;
    std::getline(file, line);
    return line;
  }
  static bool Gone(int pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }
  // Returns once the program has ended: it ends by itself once its clients
  // are gone, on its own time. Its end is an event (the process descriptor
  // turns readable), not a poll of time.
  static bool AwaitEnd(int pid) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;  // ended and reaped already
    pollfd ended{fd, POLLIN, 0};
    const bool done = poll(&ended, 1, -1) == 1;
    close(fd);
    return done;
  }
  // The states of the tests of the last refresh, "status;" each.
  static std::u16string States(IExecutionStatus* status) {
    LONG count = 0;
    status->get_Count(&count);
    std::u16string states;
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      status->get_Item(i, &item);
      CComPtr<ITestExecStatus> test;
      if (item.vt == VT_DISPATCH) item.pdispVal->QueryInterface(ITestExecStatus::kIid, reinterpret_cast<void**>(&test));
      VariantClear(&item);
      BSTR text = nullptr;
      if (test) test->get_Status(&text);
      states += std::u16string(qv::BstrView(text)) + u";";
      SysFreeString(text);
    }
    return states;
  }
  // The controller programs still running that this test started (they
  // inherit its log variable, a path of its own).
  int ProgramsLeft() {
    int left = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      std::error_code unreadable;
      const auto exe = std::filesystem::read_symlink(entry.path() / "exe", unreadable);
      if (unreadable || exe.filename() != "tolvarin.exe") continue;
      std::ifstream file(entry.path() / "environ", std::ios::binary);
      const std::string environment((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (environment.find(log_) != std::string::npos) ++left;
    }
    return left;
  }

  TempFolder logs_;
  std::string log_ = logs_.path() + "/controller.log";
  qv::sys::ScopedEnv logVariable_{"QV_FAKE_CONTROLLER_LOG", log_};
  std::u16string folder_;
};

TEST_F(StartTheControllerProgram, RunsTheTestSetUntilItFinishesAndEndsOnceItsClientsAreGone) {
  // The process clock is a fake one: the start's waits end by the
  // program's report, never by time.
  ASSERT_TRUE(Smoke());  // the project's threads started on the real clock
  qv::sys::FakeClock& clock = TestClock();
  qv::sys::ScopedSystemClock use(clock);
  SetSchedulerStreamBuilder(std::make_shared<SmokeBuilder>());
  CComPtr<ITSScheduler3> scheduler;
  ASSERT_EQ(Start(u"localhost", scheduler), S_OK);
  ASSERT_TRUE(scheduler);
  // Started with its launch class alone, in the library's folder.
  const std::string start = StartLine();
  EXPECT_EQ(start.rfind("start {", 0), 0u) << start;
  EXPECT_NE(start.find("} argc 2 in " + std::filesystem::canonical(QV_FAKE_CONTROLLER_DIR).string() + " pid "),
            std::string::npos)
      << start;
  const int pid = ProgramPid();
  ASSERT_GT(pid, 0);

  VARIANT all;
  VariantInit(&all);
  ASSERT_EQ(scheduler->Run(all), S_OK);
  CComPtr<IDispatch> made;
  ASSERT_EQ(scheduler->get_ExecutionStatus(&made), S_OK);
  CComPtr<IExecutionStatus> status;
  ASSERT_EQ(made->QueryInterface(IExecutionStatus::kIid, reinterpret_cast<void**>(&status)), S_OK);
  // One step of the run per refresh: 40 runs, then 41, then both passed.
  std::vector<std::u16string> seen;
  VARIANT_BOOL finished = VARIANT_FALSE;
  for (int refresh = 0; refresh < 5 && !finished; ++refresh) {
    ASSERT_EQ(status->RefreshExecStatusInfo(all, VARIANT_FALSE), S_OK);
    status->get_Finished(&finished);
    seen.push_back(States(status.get()));
    clock.Advance(std::chrono::milliseconds(60));
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"Running;No Run;", u"Passed;Running;", u"Passed;Passed;"}));
  CComPtr<IList> events;
  ASSERT_EQ(status->EventsList(&events), S_OK);
  LONG count = 0;
  events->get_Count(&count);
  EXPECT_EQ(count, 1);
  VARIANT stopAll;
  VariantInit(&stopAll);
  EXPECT_EQ(scheduler->Stop(stopAll), S_OK);
  BSTR log = nullptr;
  ASSERT_EQ(scheduler->get_ExecutionLog(&log), S_OK);
  EXPECT_EQ(std::u16string(qv::BstrView(log)), u"data: 2 tests\nrun: all\nstop: all\n");
  SysFreeString(log);

  events.Release();
  status.Release();
  made.Release();
  EXPECT_FALSE(Gone(pid));
  scheduler.Release();
  // With its last client gone the program ends by itself.
  EXPECT_TRUE(AwaitEnd(pid));
  EXPECT_EQ(ProgramsLeft(), 0);
}

// Letting the scheduler go stops no test: the program goes on running
// them, and an execution status handed out before still follows the run
// to its end; the program ends once that status has gone too.
TEST_F(StartTheControllerProgram, TheRunOutlivesItsSchedulerForTheStatusHandedOut) {
  ASSERT_TRUE(Smoke());
  qv::sys::FakeClock& clock = TestClock();
  qv::sys::ScopedSystemClock use(clock);
  SetSchedulerStreamBuilder(std::make_shared<SmokeBuilder>());
  CComPtr<ITSScheduler3> scheduler;
  ASSERT_EQ(Start(u"", scheduler), S_OK);
  const int pid = ProgramPid();
  ASSERT_GT(pid, 0);
  VARIANT all;
  VariantInit(&all);
  ASSERT_EQ(scheduler->Run(all), S_OK);
  CComPtr<IDispatch> made;
  ASSERT_EQ(scheduler->get_ExecutionStatus(&made), S_OK);
  CComPtr<IExecutionStatus> status;
  ASSERT_EQ(made->QueryInterface(IExecutionStatus::kIid, reinterpret_cast<void**>(&status)), S_OK);
  made.Release();
  scheduler.Release();

  std::vector<std::u16string> seen;
  VARIANT_BOOL finished = VARIANT_FALSE;
  for (int refresh = 0; refresh < 5 && !finished; ++refresh) {
    ASSERT_EQ(status->RefreshExecStatusInfo(all, VARIANT_FALSE), S_OK) << text::Utf16ToUtf8(Description());
    status->get_Finished(&finished);
    seen.push_back(States(status.get()));
    clock.Advance(std::chrono::milliseconds(60));
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"Running;No Run;", u"Passed;Running;", u"Passed;Passed;"}));
  EXPECT_FALSE(Gone(pid));
  status.Release();
  EXPECT_TRUE(AwaitEnd(pid));
  EXPECT_EQ(ProgramsLeft(), 0);
}

TEST_F(StartTheControllerProgram, AProgramThatNeverOffersItsClassFailsAfterTheWindowAndIsEnded) {
  qv::sys::ScopedEnv silent("QV_FAKE_CONTROLLER_SILENT", "1");
  ASSERT_TRUE(Smoke());
  qv::sys::FakeClock& clock = TestClock();
  qv::sys::ScopedSystemClock use(clock);
  HRESULT result = S_OK;
  CComPtr<ITSScheduler3> scheduler;
  std::atomic<bool> done{false};
  std::thread start([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    result = Start(u"", scheduler);
    CoUninitialize();
    done = true;
  });
  // The start waits for the program's report, then retries: the test moves
  // the clock on until the start has given up (other threads wait on the
  // clock too, so no count of waiters tells where the start is).
  while (!done) {
    clock.Advance(std::chrono::milliseconds(qv::test_lab::kLaunchReadyLimitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  start.join();
  EXPECT_EQ(result, REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(scheduler);
  // Ended and reaped before the start returned, however far it had got.
  EXPECT_EQ(ProgramsLeft(), 0);
}

TEST_F(StartTheControllerProgram, AMissingProgramFailsAtOnce) {
  TempFolder empty;
  qv::core::Settings().moduleFolder = text::Utf8ToUtf16(empty.path());
  CComPtr<ITSScheduler3> scheduler;
  EXPECT_EQ(Start(u"", scheduler), ProductHResult(1002));
  EXPECT_FALSE(scheduler);
}

}  // namespace
}  // namespace qv::testing
