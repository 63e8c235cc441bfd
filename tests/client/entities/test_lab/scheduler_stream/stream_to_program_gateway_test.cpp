// A test set run end to end: started through StartExecution, which starts
// the stand-in controller program beside the client library; Run with the
// record stream builder the module installs as it loads (its own services,
// only the process clock a fake one); the program reads the stream as the
// controller does and runs the tests it names; the execution status is
// followed until the test set has finished.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/environment.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_lab/scheduler_stream/stream_fixture.h"
#include "tests/shared/temp_folder.h"
#include "tests/test_paths.h"

namespace qv::testing {
namespace {

class StreamToTheControllerProgram : public StreamAtTheGateway {
 protected:
  // The process keeps one local-server activation, made with the
  // rendezvous folder of the first start: one folder for the whole program.
  static void SetUpTestSuite() {
    static TempFolder runtime;
    static qv::sys::ScopedEnv folder("XDG_RUNTIME_DIR", runtime.path());
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StreamAtTheGateway::SetUp());
    qv::test_lab::SetControllerRoad(nullptr);
    qv::core::Settings().moduleFolder = text::Utf8ToUtf16(QV_FAKE_CONTROLLER_DIR);
    qv::test_lab::InstallSchedulerStream();
  }

  // "test id/instance id:status;" for every test of the last refresh.
  static std::u16string States(IExecutionStatus* status) {
    LONG count = 0;
    status->get_Count(&count);
    std::u16string states;
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      status->get_Item(i, &item);
      CComPtr<ITestExecStatus> test;
      if (item.vt == VT_DISPATCH && item.pdispVal) {
        item.pdispVal->QueryInterface(ITestExecStatus::kIid, reinterpret_cast<void**>(&test));
      }
      VariantClear(&item);
      if (!test) continue;
      LONG testId = 0;
      VARIANT instance;
      VariantInit(&instance);
      BSTR text = nullptr;
      test->get_TestId(&testId);
      test->get_TSTestId(&instance);
      test->get_Status(&text);
      states += CBstr(testId).Str() + u"/" + CBstr::FromVariant(instance) + u":" +
                std::u16string(qv::BstrView(text)) + u";";
      VariantClear(&instance);
      SysFreeString(text);
    }
    return states;
  }
};

TEST_F(StreamToTheControllerProgram, TwoTestsRunUntilTheTestSetHasFinished) {
  // The start's waits end by the program's report, the status's pacing by
  // the test's steps: never by time.
  ASSERT_TRUE(Smoke());
  qv::sys::FakeClock& clock = TestClock();
  qv::sys::ScopedSystemClock use(clock);
  CComPtr<ITSScheduler3> scheduler = Started();
  ASSERT_TRUE(scheduler);
  VARIANT all;
  VariantInit(&all);
  ASSERT_EQ(scheduler->Run(all), S_OK) << text::Utf16ToUtf8(Description());

  CComPtr<IDispatch> made;
  ASSERT_EQ(scheduler->get_ExecutionStatus(&made), S_OK);
  CComPtr<IExecutionStatus> status;
  ASSERT_EQ(made->QueryInterface(IExecutionStatus::kIid, reinterpret_cast<void**>(&status)), S_OK);
  // One step of the run per refresh: the first test runs, then the second,
  // then both have passed and the test set has finished.
  std::vector<std::u16string> seen;
  VARIANT_BOOL finished = VARIANT_FALSE;
  for (int refresh = 0; refresh < 5 && !finished; ++refresh) {
    ASSERT_EQ(status->RefreshExecStatusInfo(all, VARIANT_FALSE), S_OK) << text::Utf16ToUtf8(Description());
    status->get_Finished(&finished);
    seen.push_back(States(status.get()));
    clock.Advance(std::chrono::milliseconds(60));
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"12/40:Running;12/41:No Run;", u"12/40:Passed;12/41:Running;",
                                               u"12/40:Passed;12/41:Passed;"}));
  CComPtr<IList> events;
  ASSERT_EQ(status->EventsList(&events), S_OK);
  LONG count = 0;
  events->get_Count(&count);
  ASSERT_EQ(count, 1);
  VARIANT first;
  VariantInit(&first);
  ASSERT_EQ(events->get_Item(1, &first), S_OK);
  CComPtr<IExecEventInfo> event;
  if (first.vt == VT_DISPATCH && first.pdispVal) {
    first.pdispVal->QueryInterface(IExecEventInfo::kIid, reinterpret_cast<void**>(&event));
  }
  VariantClear(&first);
  ASSERT_TRUE(event);
  LONG type = 0;
  EXPECT_EQ(event->get_EventType(&type), S_OK);
  EXPECT_EQ(type, 2);  // the test set finished
  // The program took the whole stream: its header and both tests.
  BSTR log = nullptr;
  ASSERT_EQ(scheduler->get_ExecutionLog(&log), S_OK);
  EXPECT_EQ(std::u16string(qv::BstrView(log)), u"data: 2 tests\nrun: all\n");
  SysFreeString(log);
}

}  // namespace
}  // namespace qv::testing
