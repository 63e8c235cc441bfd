/*
 * Makes Excel report query objects over one server link: a new manager is given the link, and each
 * executor method passes it on with its own arguments and returns the query class's result
 * unchanged.
 */
#include "client/entities/releases/excel_reports/excel_report_manager.h"

#include "client/entities/releases/excel_reports/excel_report_query.h"
#include "platform/automation/bstr.h"

HRESULT CExcelReportManager::Create(const CRemApiLinkXPtr& link, IDispatch** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  CComObject<CExcelReportManager>* manager = nullptr;
  const HRESULT hr = CComObject<CExcelReportManager>::CreateInstance(&manager);
  if (FAILED(hr)) return hr;
  // The link is set before the object is handed out, because both executor methods rely on it.
  manager->link_ = link;
  *made = static_cast<IExcelReportManager*>(manager);
  (*made)->AddRef();
  return S_OK;
}

HRESULT CExcelReportManager::GetReportQueryExecutor(LONG AnalysisItemId, BSTR SheetName, IDispatch** ppExecutor) {
  return CExcelReportQuery::Create(link_, AnalysisItemId, CBstr(qv::BstrView(SheetName)), ppExecutor);
}

HRESULT CExcelReportManager::GetTestQueryExecutor(BSTR sql, IDispatch** ppExecutor) {
  return CExcelReportTestQuery::Create(link_, CBstr(qv::BstrView(sql)), ppExecutor);
}
