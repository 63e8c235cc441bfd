#pragma once
// CExcelReportManager: the connection's maker of Excel report queries
// ("CExcelReportManager", a new one on every read of ExcelReportManager).
// It keeps only a copy of the connection's link and hands a copy of it to
// each query it makes. No member opens a trace record.
#include "client/core/link/server_link.h"
#include "client/idl/excel_reports.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class [[gnu::visibility("hidden")]] CExcelReportManager : public CComObjectRootEx<CComMultiThreadModel>,
                                                          public IDispatchImpl<IExcelReportManager>,
                                                          public ISupportErrorInfoImpl<&IID_IExcelReportManager> {
 public:
  QV_INTERFACE_MAP_BEGIN(CExcelReportManager)
    QV_INTERFACE(IExcelReportManager)
    QV_INTERFACE_AS(IDispatch, IExcelReportManager)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  static HRESULT Create(const CRemApiLinkXPtr& link, IDispatch** made);

  HRESULT GetReportQueryExecutor(LONG AnalysisItemId, BSTR SheetName, IDispatch** ppExecutor) override;
  HRESULT GetTestQueryExecutor(BSTR sql, IDispatch** ppExecutor) override;

 private:
  CRemApiLinkXPtr link_;
};
