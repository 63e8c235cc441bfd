/*
 * Starts the controller program for one test set execution and returns a scheduler bound to the
 * controller it offers. Each start makes up a fresh class identifier that serves as the program's
 * argument, the line it reports when ready and the class to create. The program passes to the
 * scheduler before the first creation attempt, so a later failure ends it with the scheduler.
 * Launching and creating go through a replaceable road object, which is not owned here and must
 * outlive the starts that use it.
 */
#include "client/entities/test_lab/scheduler/controller_road.h"

#include <atomic>
#include <filesystem>

#include "client/core/errors/global_errors.h"
#include "client/core/module/module_settings.h"
#include "client/entities/test_lab/controller/execution_controller.h"
#include "client/entities/test_lab/scheduler/ts_scheduler.h"
#include "client/entities/test_lab/test_sets/execution_start.h"
#include "platform/com/activation.h"
#include "platform/local_server/local_servers.h"
#include "platform/system/clock.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace qv::test_lab {
namespace {

class RealRoad final : public IControllerRoad {
 public:
  HRESULT Launch(const std::vector<std::string>& arguments, const std::string& folder, const std::string& readyLine,
                 std::unique_ptr<qv::local_server::LaunchedProgram>* program) override {
    return qv::local_server::LaunchProgram(qv::local_server::ServerCommand{arguments}, folder, readyLine,
                                           kLaunchReadyLimitMs, program);
  }
  HRESULT Create(REFCLSID clsid, IUnknown** controller) override {
    // A process that runs local servers of its own keeps its activation.
    qv::local_server::InstallLocalServersIfNone();
    return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IExecutionController::kIid,
                            reinterpret_cast<void**>(controller));
  }
};

// A function static, so that it exists whenever it is first asked for, even while the program is
// still loading.
std::atomic<IControllerRoad*>& Installed() {
  static std::atomic<IControllerRoad*> road{nullptr};
  return road;
}

IControllerRoad& Road() {
  // Read once, so a road swapped in between cannot yield null after the test.
  IControllerRoad* road = Installed().load();
  return road ? *road : ProcessRoad();
}

// Whole seconds of the process clock.
LONGLONG Seconds() { return static_cast<LONGLONG>(GetTickCount64() / 1000); }

// The attempts of the local road after the first: every 100 ms (also after
// the one that succeeds) until more than the window has passed or the
// program has ended. The last attempt's result stands.
HRESULT RetryCreate(IControllerRoad& road, REFCLSID clsid, const qv::local_server::LaunchedProgram* program,
                    HRESULT first, CComPtr<IUnknown>& made) {
  HRESULT hr = first;
  const LONGLONG start = Seconds();
  // Whole seconds are compared: started at 100.9 s, `start` is 100 and turns begin until the clock
  // shows 161, about 60.1 s later.
  while (Seconds() - start <= kRetryWindowSeconds) {
    if (program && program->Ended()) break;
    // The pointer has to be empty before its address is handed out again.
    made.Release();
    hr = road.Create(clsid, &made);
    Sleep(kRetryPauseMs);
    if (SUCCEEDED(hr)) break;
  }
  return hr;
}

HRESULT Fail(HRESULT hr, const char16_t* text) {
  return Global::MakeError(hr, text, CLSID_TSScheduler, ITSScheduler::kIid);
}

}  // namespace

IControllerRoad& ProcessRoad() {
  static RealRoad road;
  return road;
}

void SetControllerRoad(IControllerRoad* road) { Installed().store(road); }

HRESULT StartTestSetExecution(const CBstr& host, LONG testExecutionId, const CRemApiLinkXPtr& link,
                              ITestSet* testSet, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComObject<CTSScheduler>* made = nullptr;
  HRESULT hr = CComObject<CTSScheduler>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // A new CComObject starts with no references; this pointer holds it, so each early return below
  // destroys the scheduler.
  CComPtr<ITSScheduler3> scheduler(made);

  const bool local = host.IsEmpty() || qv::text::EqualsNoCase(host.View(), u"localhost");
  if (!local) {
    return Fail(CO_E_SERVER_EXEC_FAILURE,
                u"An execution controller on another computer cannot be reached: there is no authenticated "
                u"channel to hand it the session's credentials.");
  }
  GUID launchId{};
  if (FAILED(hr = CoCreateGuid(&launchId))) return hr;
  const std::string launchText = qv::text::Utf16ToUtf8(qv::GuidToU16String(launchId));
  const std::string folder = qv::text::Utf16ToUtf8(qv::core::Settings().moduleFolder);
  const std::string program = (std::filesystem::path(folder) / kControllerProgram).string();
  IControllerRoad& road = Road();
  std::unique_ptr<qv::local_server::LaunchedProgram> launched;
  if (FAILED(road.Launch({program, launchText}, folder, launchText, &launched))) {
    return Global::MakeQvError(1002, 683u, CLSID_TSScheduler, ITSScheduler::kIid);
  }
  // `launched` is empty after the move below; this plain pointer stays good because `scheduler`
  // keeps the owner alive through the retries.
  const qv::local_server::LaunchedProgram* watched = launched.get();
  // From here the program is the scheduler's: whichever way the start
  // ends, letting the scheduler go ends the program.
  made->AdoptProgram(std::move(launched));

  CComPtr<IUnknown> created;
  hr = road.Create(launchId, &created);
  if (FAILED(hr)) hr = RetryCreate(road, launchId, watched, hr, created);
  if (FAILED(hr)) return Fail(hr, u"The execution controller did not offer its class.");
  CComPtr<IExecutionController> controller;
  if (FAILED(hr = created->QueryInterface(IExecutionController::kIid, reinterpret_cast<void**>(&controller)))) {
    return Fail(hr, u"The execution controller does not answer its interface.");
  }
  // Initialize stores the controller only once the project is found, and the scheduler's
  // destructor ends a program that was never bound.
  if (FAILED(hr = made->Initialize(link, controller.get(), testSet, testExecutionId))) return hr;
  // The caller's reference is taken before `scheduler` lets go of its own.
  return scheduler->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
}

void InstallExecutionStart() { SetExecutionStarter(&StartTestSetExecution); }

}  // namespace qv::test_lab
