#pragma once
// The state of one asynchronous query. The worker that runs the query and
// the command share it; a later query gets a state of its own, so a worker
// never writes into, nor reads from, a state it was not started with.
#include <mutex>

#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/errorinfo.h"
#include "platform/locks/ranked.h"

struct CAsyncQueryState {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "asynchronous query state"};
  bool Finished = false;
  LONG Limit = 0;
  LONG TruncationStatus = -1;
  CComPtr<IDispatch> Recordset;
  HRESULT Result = S_OK;
  CComPtr<IErrorInfo> ErrorInfo;

  // Keeps a worker's answer and marks the run finished, unless it is
  // finished already (cancelled): a late answer then goes nowhere.
  void Store(HRESULT result, IDispatch* recordset, LONG truncationStatus, IErrorInfo* errorInfo) {
    const std::lock_guard<qv::locks::Mutex> guard(lock);
    if (Finished) return;
    Result = result;
    Recordset = recordset;
    TruncationStatus = truncationStatus;
    ErrorInfo = errorInfo;
    Finished = true;
  }
};
