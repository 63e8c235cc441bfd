#pragma once
// Starting test set 7 ("Smoke") of the test-instance fixture at the
// loopback gateway, with the start installed as the module installs it.
// FakeRoad stands in for the program and its activation: it notes what it
// would start and serves an in-process controller once the process clock
// reaches a given time; RecordingController notes every call.
#include <chrono>
#include <string>
#include <vector>

#include "client/core/module/module_settings.h"
#include "client/entities/test_lab/scheduler/controller_road.h"
#include "client/entities/test_lab/scheduler/scheduler_stream.h"
#include "client/entities/test_lab/scheduler/ts_scheduler.h"
#include "client/entities/test_lab/test_sets/execution_start.h"
#include "platform/automation/bstr.h"
#include "platform/automation/winerror.h"
#include "platform/system/clock.h"
#include "platform/system/fake_clock.h"
#include "tests/client/entities/test_lab/test_instances/test_instances_fixture.h"

namespace qv::testing {

// The process clock of the tests that need a fake one: never destroyed,
// since threads of the project (its cache cleaners) that began a wait on it
// may still wait on it once the test is over. Its time and its sleeps only
// grow: tests look at differences.
inline qv::sys::FakeClock& TestClock() {
  static qv::sys::FakeClock& clock = qv::sys::LastingFakeClock();
  return clock;
}

class RecordingController final : public IExecutionController {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && (riid != IExecutionController::kIid || !answersInterface)) return E_NOINTERFACE;
    *ppv = static_cast<IExecutionController*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT SetExecutionData(BSTR data, LONG* status) override {
    calls.push_back(u"SetExecutionData");
    this->data = qv::BstrView(data);
    *status = dataStatus;
    return S_OK;
  }
  HRESULT RunTests(BSTR tests, LONG* status) override {
    calls.push_back(u"RunTests " + std::u16string(qv::BstrView(tests)));
    *status = runStatus;
    return S_OK;
  }
  HRESULT StopTests(BSTR tests, LONG* status) override {
    calls.push_back(u"StopTests " + std::u16string(qv::BstrView(tests)));
    *status = 0;
    return S_OK;
  }
  HRESULT QueryExecutionStatus(BSTR request, LONG, BSTR* answer) override {
    calls.push_back(u"QueryExecutionStatus " + std::u16string(qv::BstrView(request)));
    *answer = SysAllocString(u"finish");
    return S_OK;
  }
  HRESULT GetExecutionLog(BSTR* log) override {
    calls.push_back(u"GetExecutionLog");
    *log = SysAllocString(u"ran 2 tests");
    return S_OK;
  }

  ULONG refs = 1;
  bool answersInterface = true;
  LONG dataStatus = 0;
  LONG runStatus = 0;
  std::u16string data;
  std::vector<std::u16string> calls;
};

class FakeRoad final : public qv::test_lab::IControllerRoad {
 public:
  HRESULT Launch(const std::vector<std::string>& arguments, const std::string& folder, const std::string& readyLine,
                 std::unique_ptr<qv::local_server::LaunchedProgram>* program) override {
    launched.push_back({arguments, folder, readyLine});
    program->reset();
    if (launchFails) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    launchedAt = GetTickCount64();
    return S_OK;
  }
  HRESULT Create(REFCLSID clsid, IUnknown** made) override {
    created.push_back(clsid);
    *made = nullptr;
    if (GetTickCount64() < launchedAt + registersAfter.count()) return REGDB_E_CLASSNOTREG;
    controller.AddRef();
    *made = &controller;
    return S_OK;
  }

  struct Launched {
    std::vector<std::string> arguments;
    std::string folder;
    std::string readyLine;
  };
  std::vector<Launched> launched;
  std::vector<CLSID> created;
  bool launchFails = false;
  std::chrono::milliseconds registersAfter{0};
  ULONGLONG launchedAt = 0;
  RecordingController controller;
};

// Appends one record per part, named after it; `failing` fails with
// E_ABORT.
class PartsBuilder final : public ISchedulerStreamBuilder {
 public:
  HRESULT AddHeaderRecord(CTSScheduler& scheduler, CFrec& stream) override {
    settings = scheduler.CurrentSettings();
    return Part(u"Header", stream);
  }
  HRESULT AddTestRecords(CTSScheduler&, const VARIANT&, CFrec& stream) override { return Part(u"Test", stream); }
  HRESULT AddTestTypeRecords(CTSScheduler&, CFrec& stream) override { return Part(u"Test Type", stream); }
  HRESULT AddHostGroupRecords(CTSScheduler&, CFrec& stream) override { return Part(u"Host Group", stream); }

  std::u16string failing;
  CTSScheduler::Settings settings;

 private:
  HRESULT Part(const char16_t* name, CFrec& stream) {
    if (failing == name) return E_ABORT;
    stream.Add(u"Record_Type", name);
    stream.EndRecord();
    return S_OK;
  }
};

class SchedulerAtTheGateway : public TestInstancesAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TestInstancesAtTheGateway::SetUp());
    qv::test_lab::InstallExecutionStart();
  }
  void TearDown() override {
    SetExecutionStarter(nullptr);
    SetSchedulerStreamBuilder(nullptr);
    qv::test_lab::SetControllerRoad(nullptr);
    TestInstancesAtTheGateway::TearDown();
  }
  CComPtr<ITestSet4> Smoke() {
    CComPtr<IBaseFactory3> factory = Bound(u"CTestSetFactory");
    CComPtr<IBaseFactory> base;
    if (factory) factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&base));
    CComPtr<IDispatch> item;
    if (base) {
      EXPECT_EQ(base->get_Item(Key(7), &item), S_OK);
    }
    CComPtr<ITestSet4> testSet;
    if (item) item->QueryInterface(ITestSet4::kIid, reinterpret_cast<void**>(&testSet));
    return testSet;
  }
  HRESULT Start(const char16_t* host, CComPtr<ITSScheduler3>& scheduler, LONG executionId = -1, bool ex = false) {
    CComPtr<ITestSet4> testSet = Smoke();
    if (!testSet) return E_FAIL;
    BSTR name = SysAllocString(host);
    CComPtr<IDispatch> made;
    const HRESULT hr =
        ex ? testSet->StartExecutionEx(name, executionId, &made) : testSet->StartExecution(name, &made);
    SysFreeString(name);
    if (made) made->QueryInterface(ITSScheduler3::kIid, reinterpret_cast<void**>(&scheduler));
    return hr;
  }
};

}  // namespace qv::testing
