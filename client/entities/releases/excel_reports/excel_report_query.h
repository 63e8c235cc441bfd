#pragma once
// The queries of Excel reports: CExcelReportQuery (a sheet of an analysis
// item's report: AI_ID and SHEET, "StreamExcelReportQuery") and
// CExcelReportTestQuery (a query text of its own: QUERY,
// "StreamExcelReportTestQuery"), both IExcelReportQuery over the shared
// CExcelReportQueryBase.
//
// A run asks the server for a result file through the link's stream
// download under the report time-out, reads it into a new record set and
// lets the file go. It runs on the caller's thread or on a worker thread
// of its own. Each asynchronous run has its own state (the command's
// CAsyncQueryState): a worker stores its answer only there, so a late
// answer of an earlier run never reaches a later one. Its request goes
// through a copy of the server link made for the run (CExcelQueryRun),
// so that Cancel stops that request and never another one the
// connection's link is sending for another caller. No lock of the
// query is held across the server call: the object lock guards the
// parameters only, a leaf lock the pointer to the current run, so Cancel
// and IsActionFinished answer at once while a worker waits. No member
// opens a trace record.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/entities/releases/excel_reports/excel_query_request.h"
#include "client/framework/command/async_query_state.h"
#include "client/idl/excel_reports.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

// An asynchronous run: its state, and the copy of the server link (the
// same session, a request of its own) that its request goes through. The
// copy is set before the worker starts and not changed after.
struct CExcelQueryRun : CAsyncQueryState {
  CRemApiLinkXPtr sender;
};

class [[gnu::visibility("hidden")]] CExcelReportQueryBase : public CComObjectRootEx<CComMultiThreadModel>,
                                                            public IDispatchImpl<IExcelReportQuery>,
                                                            public ISupportErrorInfoImpl<&IID_IExcelReportQuery> {
 public:
  QV_INTERFACE_MAP_BEGIN(CExcelReportQueryBase)
    QV_INTERFACE(IExcelReportQuery)
    QV_INTERFACE_AS(IDispatch, IExcelReportQuery)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  HRESULT SetParamValue(BSTR Name, BSTR Value) override;
  HRESULT Execute(LONG Limit, INT* pintTruncationStatus, VARIANT_BOOL synchronous, IDispatch** ppRecordset) override;
  HRESULT Cancel() override;
  HRESULT IsActionFinished(IDispatch** ppRecordset, INT* pintTruncationStatus, VARIANT_BOOL* pIsFinished) override;

 protected:
  CExcelReportQueryBase() = default;
  virtual ~CExcelReportQueryBase() = default;

  // The query's own fields of the request, in order.
  virtual ExcelQueryFields BuildQueryRequest() const = 0;
  virtual std::u16string_view GetQueryOperationName() const = 0;
  // The class errors name as their source (none for a class not registered).
  virtual const CLSID& ErrorSource() const = 0;

  CRemApiLinkXPtr link_;

 private:
  // One run: the request sent through `sender`, the file read, the record
  // set made (over the query's own link). A failure comes back with the
  // thread's error information set.
  HRESULT RunBody(const CRemApiLinkXPtr& sender, LONG limit, LONG& truncationStatus, CComPtr<IDispatch>& recordset);
  // The worker of an asynchronous run; `self` keeps the query alive while
  // it runs.
  void RunWorker(CComPtr<IExcelReportQuery> self, std::shared_ptr<CExcelQueryRun> run);
  std::shared_ptr<CExcelQueryRun> CurrentRun();

  ExcelQueryParams params_;
  qv::locks::Mutex runLock_{qv::locks::Rank::kLeaf, "excel report query run"};
  std::shared_ptr<CExcelQueryRun> run_;
};

class [[gnu::visibility("hidden")]] CExcelReportQuery : public CExcelReportQueryBase {
 public:
  QV_INTERFACE_MAP_BEGIN(CExcelReportQuery)
    QV_INTERFACE_CHAIN(CExcelReportQueryBase)
  QV_INTERFACE_MAP_END()

  // A new query of the report's sheet over a copy of the link.
  static HRESULT Create(const CRemApiLinkXPtr& link, LONG analysisItemId, const CBstr& sheetName, IDispatch** made);

 protected:
  ExcelQueryFields BuildQueryRequest() const override;
  std::u16string_view GetQueryOperationName() const override { return u"StreamExcelReportQuery"; }
  const CLSID& ErrorSource() const override { return CLSID_ExcelReportQuery; }

 private:
  LONG analysisItemId_ = 0;
  CBstr sheetName_;
};

class [[gnu::visibility("hidden")]] CExcelReportTestQuery : public CExcelReportQueryBase {
 public:
  QV_INTERFACE_MAP_BEGIN(CExcelReportTestQuery)
    QV_INTERFACE_CHAIN(CExcelReportQueryBase)
  QV_INTERFACE_MAP_END()

  static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& queryText, IDispatch** made);

 protected:
  ExcelQueryFields BuildQueryRequest() const override;
  std::u16string_view GetQueryOperationName() const override { return u"StreamExcelReportTestQuery"; }
  const CLSID& ErrorSource() const override { return GUID_NULL; }

 private:
  CBstr queryText_;
};
