#pragma once
// The start of a test set's execution. The scheduler and the execution
// controller it reaches live above the test sets (the scheduler reads test
// instances), so their library installs the start here when the module
// loads; test programs install it themselves. Until then a start fails
// with REGDB_E_CLASSNOTREG.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/test_sets.h"
#include "platform/automation/dispatch.h"

// Starts or reaches the controller for `host` ("" or "localhost" for this
// machine) and hands out a scheduler bound to it, the test set and the
// link; *scheduler is null on every failure.
using ExecutionStarter = HRESULT (*)(const CBstr& host, LONG testExecutionId, const CRemApiLinkXPtr& link,
                                     ITestSet* testSet, IDispatch** scheduler);

// Null takes the start out again.
void SetExecutionStarter(ExecutionStarter starter);
ExecutionStarter GetExecutionStarter();
