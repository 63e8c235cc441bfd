#pragma once
// The server's conversion of tests chosen by a filter into a new test-set
// folder under a test-lab folder: what the business-process models and
// release cycles answer their ConvertEntityToTestSet with.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

// FATHERID and Name, TestFilter and GroupBy only when given. The new
// folder's id goes to the output (0 on failure); the server's failure is
// returned with its error information, as is an answer without the id.
HRESULT ConvertEntityToTestSetImpl(LONG fatherId, const CBstr& name, const CBstr& testFilter, const CBstr& groupBy,
                                   LONG* testSetFolderId, const CRemApiLinkXPtr& link);
