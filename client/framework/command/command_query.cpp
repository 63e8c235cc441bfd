// ExecuteQuery and its asynchronous form: the statement goes unchanged
// through a result file; the worker of an asynchronous query takes only
// the lock of its own state (and of the record set it fills), never the
// command's, so that Cancel and IsActionFinished answer while it works.
#include <system_error>
#include <thread>

#include "client/core/errors/global_errors.h"
#include "client/core/link/long_operation_mark.h"
#include "client/framework/command/com_thread.h"
#include "client/framework/command/command.h"
#include "client/framework/command/member_trace.h"
#include "client/framework/command/statement.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/errors/com_error.h"
#include "platform/locks/ranked.h"

namespace {

constexpr LONG kNoPermission = 1300;
constexpr const char16_t* kReadOnlyRefused =
    u"You do not have the required permissions to create the Command object. Contact your site administrator to "
    u"make sure that the relevant Command settings are correct.";

}  // namespace

HRESULT CCommand::RunQuery(const CRemApiLinkXPtr& link, const RecordsetGrants& grants, const CBstr& text, LONG limit,
                           LONG* truncationStatus, CComPtr<IRecordset>& recordset) {
  CComPtr<IRecordset> made;
  CRecordset* object = nullptr;
  HRESULT hr = CRecordset::Create(link, grants, made, object);
  if (FAILED(hr)) return hr;
  hr = object->RunResultFileQuery(text, limit, truncationStatus);
  if (FAILED(hr)) return hr;
  recordset = made;
  return S_OK;
}

HRESULT CCommand::ExecuteQuery(LONG Limit, INT* pintTruncationStatus, VARIANT_BOOL synchronous,
                               IDispatch** pRecordset) {
  QV_MEMBER_TRACE("ExecuteQuery");
  if (!pRecordset) return E_POINTER;
  *pRecordset = nullptr;
  const Guard lock(qv_lock_);
  // The result-file road asks no grant: a read-only command sends nothing
  // but what reads as a select.
  if (readOnly_ && ClassifyStatement(commandText_.View()) != StatementKind::kSelect)
    return Error(kNoPermission, kReadOnlyRefused);
  if (synchronous != VARIANT_FALSE) {
    LONG truncation = -1;
    CComPtr<IRecordset> recordset;
    const HRESULT hr = RunQuery(link_, Grants(), commandText_, Limit, &truncation, recordset);
    if (FAILED(hr)) return hr;
    if (pintTruncationStatus) *pintTruncationStatus = truncation;
    affectedRows_ = 0;
    *pRecordset = recordset.Detach();
    return S_OK;
  }
  auto state = std::make_shared<CAsyncQueryState>();
  state->Limit = Limit;
  {
    const std::lock_guard<qv::locks::Mutex> stateGuard(stateLock_);
    // An earlier worker keeps its own state; only the command lets go of it.
    state_ = state;
  }
  try {
    std::thread(&CCommand::RunWorker, this, CComPtr<ICommand2>(static_cast<ICommand2*>(this)), state, commandText_)
        .detach();
  } catch (const std::system_error&) {
    const std::lock_guard<qv::locks::Mutex> stateGuard(stateLock_);
    if (state_ == state) state_.reset();
    return Global::MakeError(E_OUTOFMEMORY, u"Can not start the query thread", CLSID_Command, IID_ICommand2);
  }
  return S_OK;
}

void CCommand::RunWorker(CComPtr<ICommand2> self, std::shared_ptr<CAsyncQueryState> state, CBstr text) {
  const ComThread com;
  LONG limit = 0;
  {
    const std::lock_guard<qv::locks::Mutex> guard(state->lock);
    limit = state->Limit;
  }
  LONG truncation = -1;
  CComPtr<IRecordset> recordset;
  HRESULT hr = S_OK;
  {
    // The project shows a long operation under way for the length of the
    // run; the mark goes before the answer is stored, so whoever sees the
    // query finished sees the mark let go.
    const CLongOperationMark running(link_.Context());
    // A failure stays a failure, cancellation by the server included.
    hr = RunQuery(link_, Grants(), text, limit, &truncation, recordset);
  }
  CComPtr<IErrorInfo> info;
  if (FAILED(hr)) GetErrorInfo(0, &info);
  if (SUCCEEDED(hr)) affectedRows_ = 0;
  state->Store(hr, recordset.get(), truncation, info.get());
  // Dropped here, on the worker: the last reference may go with it. The
  // command goes last: whoever sees the worker let go of it (its owner, the
  // module's unload check) may tear down what the query's state still
  // reaches, such as the record set's link.
  recordset = nullptr;
  info = nullptr;
  state.reset();
  text = CBstr();
  self = nullptr;
}

HRESULT CCommand::Cancel() {
  QV_MEMBER_TRACE("Cancel");
  const Guard lock(qv_lock_);
  std::shared_ptr<CAsyncQueryState> state;
  {
    const std::lock_guard<qv::locks::Mutex> stateGuard(stateLock_);
    state = state_;
  }
  if (!state) return S_FALSE;
  {
    // Finished before the request is cancelled: the worker, woken by the
    // cancellation, finds its query over and keeps its failure to itself,
    // so whoever asks afterwards sees a cancelled query, not an error.
    const std::lock_guard<qv::locks::Mutex> guard(state->lock);
    if (state->Finished) return S_FALSE;
    state->Finished = true;
  }
  HRESULT hr = S_OK;
  try {
    hr = link_->CancelRequest();
  } catch (const qv::ComError& error) {
    hr = error.Error();
  }
  return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT CCommand::IsActionFinished(IDispatch** ppRecordset, INT* pintTruncationStatus, VARIANT_BOOL* pIsFinished) {
  QV_MEMBER_TRACE("IsActionFinished");
  if (!ppRecordset || !pIsFinished) return E_POINTER;
  *ppRecordset = nullptr;
  *pIsFinished = VARIANT_FALSE;
  const Guard lock(qv_lock_);
  std::shared_ptr<CAsyncQueryState> state;
  {
    const std::lock_guard<qv::locks::Mutex> stateGuard(stateLock_);
    state = state_;
  }
  if (!state) {
    *pIsFinished = VARIANT_TRUE;
    return S_OK;
  }
  const std::lock_guard<qv::locks::Mutex> guard(state->lock);
  if (!state->Finished) return S_OK;
  *pIsFinished = VARIANT_TRUE;
  if (state->Recordset) {
    *ppRecordset = state->Recordset.get();
    (*ppRecordset)->AddRef();
  }
  if (pintTruncationStatus) *pintTruncationStatus = state->TruncationStatus;
  SetErrorInfo(0, state->ErrorInfo.get());
  return state->Result;
}
