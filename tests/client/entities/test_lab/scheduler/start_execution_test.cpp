// Starting an execution through a road that stands in for the controller
// program: which road a host takes, what the program would be started
// with, the wait for the controller on the process clock, the failures,
// and the scheduler handed out: its defaults, its members and Run over an
// in-process controller.
#include <gtest/gtest.h>

#include "client/core/errors/global_errors.h"
#include "client/framework/fields/system_field_columns.h"
#include "platform/com/dispatch_driver.h"
#include "platform/errors/errorinfo.h"
#include "platform/system/fake_clock.h"
#include "platform/system/machine.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_lab/scheduler/scheduler_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

using qv::core::ProductHResult;

class StartThroughAFakeRoad : public SchedulerAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SchedulerAtTheGateway::SetUp());
    qv::test_lab::SetControllerRoad(&road_);
    folder_ = qv::core::Settings().moduleFolder;
    qv::core::Settings().moduleFolder = u"/opt/qv/client";
  }
  void TearDown() override {
    qv::core::Settings().moduleFolder = folder_;
    SchedulerAtTheGateway::TearDown();
  }
  std::u16string ErrorText() {
    CComPtr<IErrorInfo> info;
    BSTR text = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) info->GetDescription(&text);
    std::u16string copy(qv::BstrView(text));
    SysFreeString(text);
    return copy;
  }

  FakeRoad road_;
  std::u16string folder_;
};

TEST_F(StartThroughAFakeRoad, OnlyThisMachinesNamesTakeTheLocalRoad) {
  const struct {
    const char16_t* host;
    bool local;
  } cases[] = {{u"", true}, {u"LOCALHOST", true}, {u"localhost", true}, {u"localhost2", false}, {u"lab-01", false}};
  for (const auto& c : cases) {
    road_.launched.clear();
    CComPtr<ITSScheduler3> scheduler;
    const HRESULT hr = Start(c.host, scheduler);
    if (c.local) {
      EXPECT_EQ(hr, S_OK) << text::Utf16ToUtf8(c.host);
      ASSERT_EQ(road_.launched.size(), 1u);
      // The program beside the module, the launch class its one argument,
      // the module's folder its current one; the start waits for that class.
      const FakeRoad::Launched& launched = road_.launched.front();
      ASSERT_EQ(launched.arguments.size(), 2u);
      EXPECT_EQ(launched.arguments[0], "/opt/qv/client/tolvarin.exe");
      EXPECT_EQ(launched.arguments[1].size(), 38u);
      EXPECT_EQ(launched.arguments[1].front(), '{');
      EXPECT_EQ(launched.folder, "/opt/qv/client");
      EXPECT_EQ(launched.readyLine, launched.arguments[1]);
      EXPECT_EQ(text::Utf8ToUtf16(launched.arguments[1]), qv::GuidToU16String(road_.created.back()));
      EXPECT_TRUE(scheduler);
    } else {
      // No credentials go to a machine reached without authentication.
      EXPECT_EQ(hr, CO_E_SERVER_EXEC_FAILURE) << text::Utf16ToUtf8(c.host);
      EXPECT_NE(ErrorText().find(u"another computer"), std::u16string::npos);
      EXPECT_TRUE(road_.launched.empty());
      EXPECT_FALSE(scheduler);
    }
  }
  // Each start has a launch class of its own.
  road_.created.clear();
  CComPtr<ITSScheduler3> first, second;
  ASSERT_EQ(Start(u"", first), S_OK);
  ASSERT_EQ(Start(u"", second), S_OK);
  ASSERT_EQ(road_.created.size(), 2u);
  EXPECT_NE(road_.created[0], road_.created[1]);
}

TEST_F(StartThroughAFakeRoad, AProgramThatCannotStartFailsAtOnce) {
  road_.launchFails = true;
  CComPtr<ITSScheduler3> scheduler;
  EXPECT_EQ(Start(u"", scheduler), ProductHResult(1002));
  EXPECT_EQ(ErrorText(), u"Failed to start tolvarin.exe process.");
  EXPECT_TRUE(road_.created.empty());
  EXPECT_FALSE(scheduler);
}

TEST_F(StartThroughAFakeRoad, TheControllerIsReachedThroughRetriesOnTheProcessClock) {
  ASSERT_TRUE(Smoke());  // the project's threads started on the real clock
  qv::sys::FakeClock& clock = TestClock();
  qv::sys::ScopedSystemClock use(clock);
  const auto slept = clock.TotalSlept();
  road_.registersAfter = std::chrono::seconds(3);
  CComPtr<ITSScheduler3> scheduler;
  ASSERT_EQ(Start(u"", scheduler), S_OK);
  EXPECT_TRUE(scheduler);
  // The first attempt, then one every 100 ms until 3 s have passed; the
  // pause follows the attempt that succeeds too.
  EXPECT_EQ(road_.created.size(), 32u);
  EXPECT_EQ(clock.TotalSlept() - slept, std::chrono::milliseconds(3100));
}

TEST_F(StartThroughAFakeRoad, AControllerThatNeverRegistersFailsAfterTheWindow) {
  ASSERT_TRUE(Smoke());
  qv::sys::FakeClock& clock = TestClock();
  qv::sys::ScopedSystemClock use(clock);
  const auto slept = clock.TotalSlept();
  road_.registersAfter = std::chrono::hours(1);
  CComPtr<ITSScheduler3> scheduler;
  EXPECT_EQ(Start(u"", scheduler), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(scheduler);
  // More than 60 whole seconds after the first retry, and no more.
  EXPECT_GT(clock.TotalSlept() - slept, std::chrono::seconds(60));
  EXPECT_LE(clock.TotalSlept() - slept, std::chrono::seconds(62));
  EXPECT_EQ(road_.controller.refs, 1u);
}

TEST_F(StartThroughAFakeRoad, AnObjectWithoutTheControllerInterfaceGivesNoScheduler) {
  road_.controller.answersInterface = false;
  CComPtr<ITSScheduler3> scheduler;
  EXPECT_EQ(Start(u"", scheduler), E_NOINTERFACE);
  EXPECT_FALSE(scheduler);
  EXPECT_EQ(road_.controller.refs, 1u);
}

TEST_F(StartThroughAFakeRoad, ASchedulerIsBoundOnlyToAnOpenProject) {
  // The start over a link without a session: the project is not open.
  CComPtr<ITestSet4> testSet = Smoke();
  ASSERT_TRUE(testSet);
  CComPtr<IDispatch> made;
  EXPECT_EQ(qv::test_lab::StartTestSetExecution(CBstr(), -1, CRemApiLinkXPtr(), testSet.get(), &made),
            ProductHResult(5010));
  EXPECT_EQ(ErrorText(), u"Invalid project data pointer.");
  EXPECT_FALSE(made);
  EXPECT_EQ(road_.controller.refs, 1u);
  EXPECT_EQ(qv::test_lab::StartTestSetExecution(CBstr(), -1, connectionObject_->Link(), testSet.get(), nullptr),
            E_POINTER);
}

TEST_F(StartThroughAFakeRoad, TheSchedulerStartsWithItsDefaults) {
  CComPtr<ITSScheduler3> scheduler;
  ASSERT_EQ(Start(u"", scheduler), S_OK);
  for (const IID* face : {&ITSScheduler::kIid, &ITSScheduler2::kIid, &ITSScheduler3::kIid, &IID_IDispatch}) {
    CComPtr<IUnknown> asked;
    EXPECT_EQ(scheduler->QueryInterface(*face, reinterpret_cast<void**>(&asked)), S_OK);
  }
  const struct {
    HRESULT (ITSScheduler3::*get)(VARIANT_BOOL*);
    VARIANT_BOOL expected;
  } flags[] = {{&ITSScheduler3::get_LogEnabled, VARIANT_TRUE},
               {&ITSScheduler3::get_RunAllLocally, VARIANT_TRUE},
               {&ITSScheduler3::get_ChangeDetectEnabled, VARIANT_FALSE},
               {&ITSScheduler3::get_SkipNonChangeDetectableComponentsEnabled, VARIANT_FALSE},
               {&ITSScheduler3::get_OfflineExecution, VARIANT_FALSE}};
  for (const auto& flag : flags) {
    VARIANT_BOOL value = 7;
    EXPECT_EQ((scheduler.get()->*flag.get)(&value), S_OK);
    EXPECT_EQ(value, flag.expected);
    EXPECT_EQ((scheduler.get()->*flag.get)(nullptr), E_POINTER);
  }
  LONG timeOut = 7;
  EXPECT_EQ(scheduler->get_HostTimeOut(&timeOut), S_OK);
  EXPECT_EQ(timeOut, 0);
  EXPECT_EQ(scheduler->put_HostTimeOut(-5), S_OK);
  EXPECT_EQ(scheduler->get_HostTimeOut(&timeOut), S_OK);
  EXPECT_EQ(timeOut, -5);
  BSTR host = nullptr;
  ASSERT_EQ(scheduler->get_QvHostName(&host), S_OK);
  EXPECT_EQ(text::Utf16ToUtf8(qv::BstrView(host)), qv::sys::ComputerName());
  EXPECT_LE(qv::BstrView(host).size(), 15u);
  SysFreeString(host);
  EXPECT_EQ(scheduler->put_LogEnabled(2), S_OK);
  VARIANT_BOOL log = VARIANT_FALSE;
  scheduler->get_LogEnabled(&log);
  EXPECT_EQ(log, VARIANT_TRUE);
}

TEST_F(StartThroughAFakeRoad, StopHandsOnAllATextOrNothing) {
  CComPtr<ITSScheduler3> scheduler;
  ASSERT_EQ(Start(u"", scheduler), S_OK);
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(scheduler->Stop(empty), S_OK);
  VARIANT tests = TextArg(u"40,41");
  EXPECT_EQ(scheduler->Stop(tests), S_OK);
  VariantClear(&tests);
  // A call without the argument: the optional argument arrives missing.
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  EXPECT_EQ(scheduler->Stop(missing), E_INVALIDARG);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 40;
  EXPECT_EQ(scheduler->Stop(number), E_INVALIDARG);
  EXPECT_EQ(road_.controller.calls, (std::vector<std::u16string>{u"StopTests all", u"StopTests 40,41"}));
  BSTR log = nullptr;
  ASSERT_EQ(scheduler->get_ExecutionLog(&log), S_OK);
  EXPECT_EQ(std::u16string(qv::BstrView(log)), u"ran 2 tests");
  SysFreeString(log);
}

TEST_F(StartThroughAFakeRoad, RunHandsTheBuiltStreamToTheController) {
  CComPtr<ITSScheduler3> scheduler;
  ASSERT_EQ(Start(u"", scheduler, 7, true), S_OK);
  VARIANT all;
  VariantInit(&all);
  // Nothing builds the stream yet: nothing is sent.
  EXPECT_EQ(scheduler->Run(all), REGDB_E_CLASSNOTREG);
  EXPECT_TRUE(road_.controller.calls.empty());

  auto builder = std::make_shared<PartsBuilder>();
  SetSchedulerStreamBuilder(builder);
  ASSERT_EQ(scheduler->put_HostTimeOut(-5), S_OK);
  road_.controller.runStatus = 3;
  EXPECT_EQ(scheduler->Run(all), static_cast<HRESULT>(3));
  EXPECT_EQ(road_.controller.calls, (std::vector<std::u16string>{u"SetExecutionData", u"RunTests all"}));
  EXPECT_EQ(builder->settings.testExecutionId, 7);
  EXPECT_EQ(builder->settings.hostTimeOut, CBstr(u"-5"));
  std::vector<std::u16string> parts;
  CFrec sent{CBstr(road_.controller.data)};
  while (sent.ReadRecord() == 1) parts.push_back(sent.Get(u"Record_Type").Str());
  EXPECT_EQ(parts, (std::vector<std::u16string>{u"Header", u"Test", u"Test Type", u"Host Group"}));

  // A negative status of the data ends the run; a positive one does not.
  const struct {
    LONG dataStatus;
    HRESULT result;
    std::size_t calls;
  } statuses[] = {{-1, static_cast<HRESULT>(-1), 1}, {1, S_OK, 2}};
  for (const auto& s : statuses) {
    road_.controller.calls.clear();
    road_.controller.dataStatus = s.dataStatus;
    road_.controller.runStatus = 0;
    EXPECT_EQ(scheduler->Run(all), s.result);
    EXPECT_EQ(road_.controller.calls.size(), s.calls);
  }
  // A part that fails is the result, and nothing is sent.
  road_.controller.calls.clear();
  builder->failing = u"Test Type";
  EXPECT_EQ(scheduler->Run(all), E_ABORT);
  EXPECT_TRUE(road_.controller.calls.empty());
}

TEST_F(StartThroughAFakeRoad, TheExecutionStatusAsksTheSchedulersController) {
  CComPtr<ITSScheduler3> scheduler;
  ASSERT_EQ(Start(u"", scheduler), S_OK);
  CComPtr<IDispatch> made;
  ASSERT_EQ(scheduler->get_ExecutionStatus(&made), S_OK);
  CComPtr<IExecutionStatus> status;
  ASSERT_EQ(made->QueryInterface(IExecutionStatus::kIid, reinterpret_cast<void**>(&status)), S_OK);
  VARIANT all;
  VariantInit(&all);
  ASSERT_EQ(status->RefreshExecStatusInfo(all, VARIANT_FALSE), S_OK);
  VARIANT_BOOL finished = VARIANT_FALSE;
  status->get_Finished(&finished);
  EXPECT_EQ(finished, VARIANT_TRUE);
  EXPECT_EQ(road_.controller.calls, (std::vector<std::u16string>{u"QueryExecutionStatus all"}));
}

TEST_F(StartThroughAFakeRoad, AnInstancesHostIsReadOnceAndAPutStands) {
  requests_->Update([](gateway::ProjectStore& store) {
    store.Update(u"TESTCYCL", 40, u"TC_HOST_NAME", u"lab-02");
  });
  CComPtr<ITSScheduler3> scheduler;
  ASSERT_EQ(Start(u"", scheduler), S_OK);
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = 40;
  const std::size_t before = Sent(u"GetTSTestValue").size();
  BSTR host = nullptr;
  ASSERT_EQ(scheduler->get_RunOnHost(id, &host), S_OK);
  EXPECT_EQ(std::u16string(qv::BstrView(host)), u"lab-02");
  SysFreeString(host);
  const std::size_t afterFirst = Sent(u"GetTSTestValue").size();
  EXPECT_GT(afterFirst, before);
  // The same id as a text is the same entry: no second read.
  VARIANT text = TextArg(u"40");
  ASSERT_EQ(scheduler->get_RunOnHost(text, &host), S_OK);
  EXPECT_EQ(std::u16string(qv::BstrView(host)), u"lab-02");
  SysFreeString(host);
  BSTR other = SysAllocString(u"lab-09");
  ASSERT_EQ(scheduler->put_RunOnHost(id, other), S_OK);
  ASSERT_EQ(scheduler->get_RunOnHost(text, &host), S_OK);
  EXPECT_EQ(std::u16string(qv::BstrView(host)), u"lab-09");
  SysFreeString(host);
  EXPECT_EQ(Sent(u"GetTSTestValue").size(), afterFirst);

  // A configuration nobody put: S_FALSE and no text.
  host = SysAllocString(u"left over");
  BSTR kept = host;
  EXPECT_EQ(scheduler->get_VM_Config(text, &host), S_FALSE);
  EXPECT_EQ(host, nullptr);
  SysFreeString(kept);
  ASSERT_EQ(scheduler->put_VM_Config(id, other), S_OK);
  ASSERT_EQ(scheduler->get_VM_Config(text, &host), S_OK);
  EXPECT_EQ(std::u16string(qv::BstrView(host)), u"lab-09");
  SysFreeString(host);
  SysFreeString(other);
  VariantClear(&text);
}

// The project of the sample session declared no host column for test
// instances: reading an instance's planned host failed there, and the
// scheduler handed on the bare DISP_E_EXCEPTION of the read, which tells a
// client called by name nothing. Here too the column is missing.
class SchedulerWithoutTheHostColumn : public StartThroughAFakeRoad {
 protected:
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = StartThroughAFakeRoad::FieldRows();
    const int column = qv::fields::SystemFieldColumnPosition(CBstr(u"SF_COLUMN_NAME"));
    std::erase_if(rows, [column](const std::vector<CBstr>& row) {
      return column < static_cast<int>(row.size()) && row[column].View() == u"TC_HOST_NAME";
    });
    return rows;
  }
};

TEST_F(SchedulerWithoutTheHostColumn, AnUnreadableHostGivesTheReadsOwnFailureToCallersByNameAndByFace) {
  CComPtr<ITSScheduler3> scheduler;
  ASSERT_EQ(Start(u"", scheduler), S_OK);
  CComPtr<IDispatch> byName;
  ASSERT_EQ(scheduler->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&byName)), S_OK);
  const struct {
    LONG id;
    const char16_t* text;  // a part of the failure's description
  } cases[] = {{40, u"TC_HOST_NAME"}, {99, u""}};  // 99: no such instance
  for (const auto& c : cases) {
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = c.id;
    BSTR host = SysAllocString(u"left over");
    BSTR kept = host;
    const HRESULT own = scheduler->get_RunOnHost(id, &host);
    SysFreeString(kept);
    EXPECT_TRUE(FAILED(own)) << c.id;
    EXPECT_NE(own, DISP_E_EXCEPTION) << c.id;
    EXPECT_EQ(host, nullptr);
    const std::u16string ownText = ErrorText();
    EXPECT_NE(ownText.find(c.text), std::u16string::npos) << text::Utf16ToUtf8(ownText);
    EXPECT_FALSE(ownText.empty()) << c.id;

    // By name, as the sample session calls it: the exception record holds
    // the same code and text.
    com::DispatchError error;
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(com::GetProperty(byName.get(), u"RunOnHost", &value, {&id, 1}, &error), DISP_E_EXCEPTION) << c.id;
    EXPECT_EQ(error.scode, own) << c.id;
    EXPECT_EQ(error.description, ownText) << c.id;
    EXPECT_EQ(value.vt, VT_EMPTY);
  }
}

}  // namespace
}  // namespace qv::testing
