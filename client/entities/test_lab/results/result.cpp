/*
 * Runs a result's clean, upload and download either at once or from a queue, leaving the file work
 * to the entity. The immediate calls go through Guarded and hold the entity's transfers lock while
 * they run; those with a context go through Queue, which checks and then posts to the process's
 * notifier. ExecuteQueuedOperation later does the queued work: it subscribes to the link's
 * progress, stores the caller's context, runs the operation, unsubscribes and raises event 2 or 3.
 * OnProgress tags its reports with that stored context.
 */
#include "client/entities/test_lab/results/result.h"

#include <mutex>
#include <new>
#include <string_view>

#include "client/core/errors/global_errors.h"
#include "client/core/link/long_operation_mark.h"
#include "client/entities/test_lab/results/result_notifier.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"

namespace {

// The transfers of the server link whose progress a result passes on, with
// the kind of operation each belongs to.
LONG KindOfTransfer(std::u16string_view name) {
  // These numbers must stay equal to the kinds given to Queue and switched on in
  // ExecuteQueuedOperation, since sinks receive both. 0 marks a message that OnProgress drops.
  if (name == u"UploadRepositoryFiles") return 1;
  if (name == u"DownloadRepositoryFiles") return 2;
  if (name == u"DeleteRepositoryFiles") return 3;
  return 0;
}

VARIANT Number(LONG value) {
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = value;
  return number;
}

}  // namespace

CResult::CResult() {
  VariantInit(&runningContext_);
  AddConnectionPoint(&events_);
  RegisterDualFace(static_cast<IDispatchImpl<IResultStorage>*>(this));
  RegisterDualFace(static_cast<CAuditableEntityFace<CResult>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IAsyncResultStorage>*>(this));
  // Every result shares the process's operations: the first one makes them.
  qv::results::ResultOperationNotifier();
}

CResult::~CResult() {
  Unsubscribe();
  VariantClear(&runningContext_);
}

template <class Body>
HRESULT CResult::Guarded(const char* member, Body body) {
  const CLogRecord trace = WrapperTrace(member, this);
  // Checked before the body runs, so each body may use the entity reference without a test of its
  // own. The catches below keep exceptions from crossing the COM boundary.
  if (!InnerEntity()) return kNotAttached;
  try {
    return body(*InnerEntity());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, kResultClsid, IResultStorage::kIid);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return Global::MakeQvError(5000, 140, kResultClsid, IResultStorage::kIid);
  }
}

HRESULT CResult::get_Attachments(IDispatch** pVal) {
  if (pVal) *pVal = nullptr;
  return E_NOTIMPL;
}

HRESULT CResult::get_HasAttachment(VARIANT_BOOL* pVal) {
  if (pVal) *pVal = VARIANT_FALSE;
  return E_NOTIMPL;
}

HRESULT CResult::Clean() {
  return Guarded("Clean", [&](CResultBase& result) {
    // The lock is tried, not waited for, so the caller gets Busy's error at once instead of
    // blocking behind a running transfer.
    const std::unique_lock transfer(result.Transfers(), std::try_to_lock);
    if (!transfer.owns_lock()) return Busy();
    return result.CleanResultStorage(ServerLink(), CResultBase::kDeleteBoth, true);
  });
}

HRESULT CResult::UploadResult(BSTR resultLocalPath) {
  return Guarded("UploadResult", [&](CResultBase& result) {
    const std::unique_lock transfer(result.Transfers(), std::try_to_lock);
    if (!transfer.owns_lock()) return Busy();
    HRESULT hr = result.CheckNotBlocked();
    // The order matters: the local path is checked before EnsureResultAsset, so a refused path
    // leaves no new asset records on the server.
    if (FAILED(hr) || FAILED(hr = result.CheckUploadSource(resultLocalPath, ServerLink())) ||
        FAILED(hr = result.EnsureResultAsset(ServerLink()))) {
      return hr;
    }
    return result.UploadResultFiles(resultLocalPath, ServerLink());
  });
}

HRESULT CResult::DownloadResult(BSTR resultLocalPath) {
  return Guarded("DownloadResult", [&](CResultBase& result) {
    const std::unique_lock transfer(result.Transfers(), std::try_to_lock);
    if (!transfer.owns_lock()) return Busy();
    HRESULT hr = result.CheckNotBlocked();
    if (FAILED(hr) || FAILED(hr = result.CheckDownloadTarget(resultLocalPath))) return hr;
    return result.DownloadResultFiles(resultLocalPath, ServerLink());
  });
}

HRESULT CResult::Busy() {
  return Global::MakeError(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION),
                           u"Another file operation of this result is running; try again once it has ended.",
                           kResultClsid, IResultStorage::kIid);
}

template <class Checks>
HRESULT CResult::Queue(const char* member, LONG kind, BSTR path, const VARIANT& context, Checks checks) {
  return Guarded(member, [&](CResultBase& result) {
    // The checks run during the caller's own call, so a blocked result or a bad path is answered
    // directly and nothing is queued. ExecuteQueuedOperation does not repeat the path checks.
    HRESULT hr = result.CheckNotBlocked();
    if (FAILED(hr) || FAILED(hr = checks(result))) return hr;
    return qv::results::ResultOperationNotifier().Post(static_cast<IAsyncResultInternal*>(this), path, context,
                                                       kind);
  });
}

HRESULT CResult::Clean(VARIANT context) {
  return Queue("CleanAsync", 3, nullptr, context, [](CResultBase&) { return S_OK; });
}

HRESULT CResult::UploadResult(BSTR resultLocalPath, VARIANT context) {
  return Queue("UploadResultAsync", 1, resultLocalPath, context, [&](CResultBase& result) {
    return result.CheckUploadSource(resultLocalPath, ServerLink());
  });
}

HRESULT CResult::DownloadResult(BSTR resultLocalPath, VARIANT context) {
  return Queue("DownloadResultAsync", 2, resultLocalPath, context,
               [&](CResultBase& result) { return result.CheckDownloadTarget(resultLocalPath); });
}

HRESULT CResult::Cancel() {
  const CLogRecord trace = WrapperTrace("Cancel", this);
  // The answer is S_OK whatever the notifier does, and no attached entity is needed.
  qv::results::ResultOperationNotifier().Cancel(static_cast<IAsyncResultInternal*>(this));
  return S_OK;
}

HRESULT CResult::get_Enabled(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_Enabled", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  *pVal = InnerEntity()->Compression();
  return S_OK;
}

HRESULT CResult::put_Enabled(VARIANT_BOOL newVal) {
  const CLogRecord trace = WrapperTrace("put_Enabled", this);
  if (!InnerEntity()) return kNotAttached;
  InnerEntity()->SetCompression(newVal);
  return S_OK;
}

HRESULT CResult::OnProgress(LONG Current, LONG, BSTR Message) {
  // A null message counts as an empty name, which gives kind 0 and raises nothing.
  const LONG kind = KindOfTransfer(Message ? qv::BstrView(Message) : std::u16string_view());
  if (kind == 0) return S_OK;
  VARIANT args[3];
  args[0] = Number(kind);
  args[1] = Number(Current);
  VariantInit(&args[2]);
  {
    const std::lock_guard guard(runningLock_);
    // The context is copied under the lock because Unsubscribe may clear it; the event is then
    // raised from the copy with the lock released.
    VariantCopy(&args[2], &runningContext_);
  }
  events_.Raise(1, args);
  VariantClear(&args[2]);
  return S_OK;
}

HRESULT CResult::Subscribe() {
  {
    const std::lock_guard guard(runningLock_);
    // A cookie other than 0 means a subscription is in place, so a second call adds none.
    if (cookie_ != 0) return S_OK;
  }
  // Only the worker subscribes, one operation at a time; the link's point
  // takes its own lock, so it is called with the result's let go.
  IQvServerApi4* server = ServerLink().Server();
  if (!server) return E_POINTER;
  CComPtr<IConnectionPointContainer> container;
  HRESULT hr = server->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  CComPtr<IConnectionPoint> point;
  if (FAILED(hr = container->FindConnectionPoint(IQvProgressNotify::kIid, &point))) return hr;
  if (!point) return E_UNEXPECTED;
  DWORD cookie = 0;
  if (FAILED(hr = point->Advise(static_cast<IQvProgressNotify*>(this), &cookie))) return hr;
  // Point and cookie are stored together, and only after Advise succeeded, because Unsubscribe
  // needs both to undo it.
  const std::lock_guard guard(runningLock_);
  progressPoint_ = point;
  cookie_ = cookie;
  return S_OK;
}

void CResult::Unsubscribe() {
  // The state is moved into locals and reset in one hold of the lock, so a repeated call, such as
  // the destructor's after a finished operation, finds cookie 0 and does nothing more.
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  {
    const std::lock_guard guard(runningLock_);
    point = std::move(progressPoint_);
    cookie = cookie_;
    cookie_ = 0;
    VariantClear(&runningContext_);
  }
  // The link's point takes its own lock: never under the result's.
  if (point && cookie != 0) point->Unadvise(cookie);
}

// Once the subscription stands, the outcome travels by event and the return is S_OK even when the
// operation failed; only a missing entity or a failed Subscribe is returned as an error.
HRESULT CResult::ExecuteQueuedOperation(LONG kind, BSTR path, VARIANT context) {
  if (!InnerEntity()) return kNotAttached;
  // A result that cannot hear its transfers' progress runs nothing and
  // reports nothing: the operation ends here.
  HRESULT hr = Subscribe();
  if (FAILED(hr)) return hr;
  {
    const std::lock_guard guard(runningLock_);
    // Stored before the operation starts, so that its progress reports can carry the context.
    VariantCopy(&runningContext_, &context);
  }
  // Clears this thread's error object; otherwise a failure that sets none would be reported below
  // with one left from earlier work.
  SetErrorInfo(0, nullptr);
  {
    // This block ends the mark and releases the transfers lock before the closing event, so a sink
    // that starts another file operation is not refused on account of this one.
    const CLongOperationMark background(ServerLink().Context());
    CResultBase& result = *InnerEntity();
    // Waits for an operation the caller runs on this result meanwhile.
    const std::lock_guard transfer(result.Transfers());
    try {
      switch (kind) {
        case 1:
          hr = result.EnsureResultAsset(ServerLink());
          if (SUCCEEDED(hr)) hr = result.UploadResultFiles(path, ServerLink());
          break;
        case 2:
          hr = result.DownloadResultFiles(path, ServerLink());
          break;
        case 3:
          hr = Clean();
          break;
        // An unknown kind does no work and is reported as a success, through event 2.
        default:
          hr = S_OK;
          break;
      }
    } catch (const qv::ComError& error) {
      hr = Global::MakeQvError(error, kResultClsid, IResultStorage::kIid);
    } catch (...) {
      hr = Global::MakeQvError(5000, 140, kResultClsid, IResultStorage::kIid);
    }
  }
  // Also clears the stored context, which is why the events below copy the context parameter
  // instead.
  Unsubscribe();
  if (FAILED(hr)) {
    CComPtr<IErrorInfo> info;
    // GetErrorInfo takes the object off the thread. There may be none, and the sink then receives
    // a null VT_UNKNOWN.
    GetErrorInfo(0, &info);
    VARIANT args[3];
    args[0] = Number(kind);
    VariantInit(&args[1]);
    args[1].vt = VT_UNKNOWN;
    args[1].punkVal = info.get();
    // The variant needs a reference of its own: VariantClear releases one and info releases
    // another when it goes out of scope.
    if (args[1].punkVal) args[1].punkVal->AddRef();
    VariantInit(&args[2]);
    VariantCopy(&args[2], &context);
    events_.Raise(3, args);
    VariantClear(&args[1]);
    VariantClear(&args[2]);
  } else {
    VARIANT args[2];
    args[0] = Number(kind);
    VariantInit(&args[1]);
    VariantCopy(&args[1], &context);
    events_.Raise(2, args);
    VariantClear(&args[1]);
  }
  return S_OK;
}

HRESULT CResult::InterfaceSupportsErrorInfo(REFIID riid) {
  if (riid == IResultStorage::kIid || riid == IAsyncResultStorage::kIid || riid == ISupportCompression::kIid ||
      riid == IAuditable::kIid) {
    return S_OK;
  }
  return Base::InterfaceSupportsErrorInfo(riid);
}
