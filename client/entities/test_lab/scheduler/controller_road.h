#pragma once
// How StartExecution reaches the execution controller, and the start
// itself (installed as the test sets' ExecutionStarter).
//
// Local road (host "" or "localhost" in any case): "tolvarin.exe" beside
// the client module is started with a class identifier made up for this
// start as its only argument, in the module's folder; it offers the
// controller as a local server under that class. The start waits up to
// 60 s of the process clock for the program to report that class, then
// creates it, retrying every 100 ms while fewer than 60 whole seconds have
// passed since the first retry (or until the program has ended: nothing
// else can offer its class). The program belongs to the scheduler: ended
// with it when the start fails, left to end on its own once the scheduler
// was bound (its tests keep running).
//
// Remote road (any other host): refused at once with
// CO_E_SERVER_EXEC_FAILURE. The controller is handed the user's session
// credentials in the record stream, and this client has no authenticated
// channel to another machine to hand them over.
#include <memory>
#include <string>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/test_sets.h"
#include "platform/automation/guid.h"
#include "platform/local_server/program_start.h"

namespace qv::test_lab {

// The program's name and where the controller is created; tests replace it.
class IControllerRoad {
 public:
  virtual ~IControllerRoad() = default;
  // Starts the program of `arguments` in `folder`, waiting for it to report
  // `readyLine` (ready or not, the start goes on). *program may stay null
  // where the road keeps no process.
  virtual HRESULT Launch(const std::vector<std::string>& arguments, const std::string& folder,
                         const std::string& readyLine,
                         std::unique_ptr<qv::local_server::LaunchedProgram>* program) = 0;
  // One attempt to create the controller class as a local server.
  virtual HRESULT Create(REFCLSID clsid, IUnknown** controller) = 0;
};

inline constexpr DWORD kLaunchReadyLimitMs = 60000;
inline constexpr LONGLONG kRetryWindowSeconds = 60;
inline constexpr DWORD kRetryPauseMs = 100;
inline constexpr const char* kControllerProgram = "tolvarin.exe";

// The real road: LaunchProgram and CoCreateInstance with
// CLSCTX_LOCAL_SERVER (the process's local-server activation installed
// first when it has none).
IControllerRoad& ProcessRoad();
// Null puts the real road back. For tests.
void SetControllerRoad(IControllerRoad* road);

// The start: see above. Errors: E_POINTER; 1002 "Failed to start
// tolvarin.exe process." when the program cannot be started; the
// creation's HRESULT when the controller cannot be created or does not
// answer IExecutionController; 5010 when the link's project is not open.
HRESULT StartTestSetExecution(const CBstr& host, LONG testExecutionId, const CRemApiLinkXPtr& link,
                              ITestSet* testSet, IDispatch** scheduler);

// Installs StartTestSetExecution as the test sets' start.
void InstallExecutionStart();

}  // namespace qv::test_lab
