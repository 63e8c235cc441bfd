// The runs of an Excel report query: now on the caller's thread, or on a
// worker that stores its answer in the state of its own run. Cancel and
// IsActionFinished take only the run pointer's lock and the run's own, so
// they answer at once while the worker waits for the server.
#include <mutex>
#include <new>
#include <exception>
#include <thread>

#include "client/core/errors/global_errors.h"
#include "client/core/link/long_operation_mark.h"
#include "client/entities/releases/excel_reports/excel_report_query.h"
#include "client/framework/command/com_thread.h"
#include "platform/errors/com_error.h"

namespace {

// A copy of the link whose server interface is a copy of the link's own:
// the same session, with a request of its own that a cancel can reach.
HRESULT CopyOfLink(const CRemApiLinkXPtr& link, CRemApiLinkXPtr& copy) {
  IQvServerApi4* server = link.Server();
  if (!server) return E_POINTER;
  CComPtr<IQvServerApi> cloned;
  HRESULT hr = server->Clone(&cloned);
  if (FAILED(hr)) return hr;
  CComPtr<IQvServerApi4> face;
  if (!cloned || FAILED(hr = cloned->QueryInterface(IQvServerApi4::kIid, reinterpret_cast<void**>(&face)))) {
    return FAILED(hr) ? hr : E_POINTER;
  }
  copy = link;
  copy.SetServer(face.get());
  return S_OK;
}

}  // namespace

std::shared_ptr<CExcelQueryRun> CExcelReportQueryBase::CurrentRun() {
  const std::lock_guard guard(runLock_);
  return run_;
}

HRESULT CExcelReportQueryBase::Execute(LONG Limit, INT* pintTruncationStatus, VARIANT_BOOL synchronous,
                                       IDispatch** ppRecordset) {
  if (!ppRecordset) return E_POINTER;
  *ppRecordset = nullptr;
  if (synchronous != VARIANT_FALSE) {
    LONG truncation = -1;
    CComPtr<IDispatch> recordset;
    const HRESULT hr = RunBody(link_, Limit, truncation, recordset);
    if (pintTruncationStatus) *pintTruncationStatus = truncation;
    if (FAILED(hr)) return hr;
    *ppRecordset = recordset.Detach();
    return S_OK;
  }
  std::shared_ptr<CExcelQueryRun> run;
  try {
    run = std::make_shared<CExcelQueryRun>();
  } catch (const std::bad_alloc&) {
    return Global::MakeError(E_OUTOFMEMORY, u"Can not start the query thread", ErrorSource(), IID_IExcelReportQuery);
  }
  run->Limit = Limit;
  if (const HRESULT copied = CopyOfLink(link_, run->sender); FAILED(copied)) {
    return Global::MakeError(copied, u"Can not start the query thread", ErrorSource(), IID_IExcelReportQuery);
  }
  {
    // An earlier worker keeps its own run; its answer goes nowhere.
    const std::lock_guard guard(runLock_);
    run_ = run;
  }
  try {
    std::thread(&CExcelReportQueryBase::RunWorker, this, CComPtr<IExcelReportQuery>(this), run).detach();
  } catch (const std::exception&) {
    // No thread (std::system_error) or no memory for it.
    {
      const std::lock_guard guard(runLock_);
      if (run_ == run) run_.reset();
    }
    return Global::MakeError(E_OUTOFMEMORY, u"Can not start the query thread", ErrorSource(), IID_IExcelReportQuery);
  }
  return S_OK;
}

void CExcelReportQueryBase::RunWorker(CComPtr<IExcelReportQuery> self, std::shared_ptr<CExcelQueryRun> run) {
  const ComThread com;
  LONG limit = 0;
  {
    const std::lock_guard guard(run->lock);
    limit = run->Limit;
  }
  LONG truncation = -1;
  CComPtr<IDispatch> recordset;
  HRESULT hr = S_OK;
  {
    // The project shows a long operation under way for the length of the
    // run; the mark goes before the answer is stored.
    const CLongOperationMark running(link_.Context());
    hr = RunBody(run->sender, limit, truncation, recordset);
  }
  CComPtr<IErrorInfo> info;
  if (FAILED(hr)) GetErrorInfo(0, &info);
  // A cancelled run keeps nothing of its late answer.
  run->Store(hr, recordset.get(), truncation, info.get());
  // Let go here, on the worker, the query last: whoever sees the worker
  // let go of it may tear down what the run still reaches.
  recordset = nullptr;
  info = nullptr;
  run.reset();
  self = nullptr;
}

HRESULT CExcelReportQueryBase::Cancel() {
  const std::shared_ptr<CExcelQueryRun> run = CurrentRun();
  if (!run) return S_FALSE;
  {
    // Marked before the request is cancelled: the worker, woken by the
    // cancellation, finds its run over and keeps its failure to itself.
    // A request not sent yet when the cancel comes runs to its end and
    // its answer goes nowhere.
    const std::lock_guard guard(run->lock);
    if (run->Finished) return S_FALSE;
    run->Finished = true;
  }
  try {
    // The run's own copy of the link: only the run's request is stopped.
    const HRESULT hr = run->sender->CancelRequest();
    if (FAILED(hr)) return Global::MakeError(hr, u"Can not cancel the query", ErrorSource(), IID_IExcelReportQuery);
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, ErrorSource(), IID_IExcelReportQuery);
  }
}

HRESULT CExcelReportQueryBase::IsActionFinished(IDispatch** ppRecordset, INT* pintTruncationStatus,
                                                VARIANT_BOOL* pIsFinished) {
  if (!ppRecordset || !pIsFinished) return E_POINTER;
  *ppRecordset = nullptr;
  *pIsFinished = VARIANT_FALSE;
  const std::shared_ptr<CExcelQueryRun> run = CurrentRun();
  if (!run) {
    *pIsFinished = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT result = S_OK;
  CComPtr<IErrorInfo> info;
  {
    const std::lock_guard guard(run->lock);
    if (!run->Finished) return S_OK;
    *pIsFinished = VARIANT_TRUE;
    if (run->Recordset) {
      *ppRecordset = run->Recordset.get();
      (*ppRecordset)->AddRef();
    }
    // A null slot means the caller does not want it.
    if (pintTruncationStatus) *pintTruncationStatus = run->TruncationStatus;
    info = run->ErrorInfo;
    result = run->Result;
  }
  {
    // Handed out: the next question finds no run.
    const std::lock_guard guard(runLock_);
    if (run_ == run) run_.reset();
  }
  SetErrorInfo(0, info.get());
  return result;
}
