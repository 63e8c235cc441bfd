/*
 * Puts a page factory's questions to the server and checks removals. The two single-answer
 * operations fill a request record naming DASHBOARD_PAGES, pass it to AskServer and read one
 * column of the reply. Out values are cleared before any work, and exceptions become failure codes
 * before they can cross the COM boundary.
 */
#include "client/entities/releases/dashboards/dashboard_page_factory.h"

#include "client/entities/releases/analysis_rules/pages_inclusion.h"

HRESULT CDashboardPageFactory::CheckCanRemoveItem(IDispatch* item, const CBstr&) {
  return CheckDashboardPageRemoval(Link(), item, kDashboardPageClsid);
}

HRESULT CDashboardPageFactory::GetPagesWithPrivateItems(IList* pIdsList, IList** pList) {
  const CLogRecord trace = WrapperTrace("DoPagesIncludePrivateItems", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  if (!pIdsList) return E_POINTER;
  try {
    CFrec request;
    // Page ids go with the segment column of the page table; the folder factory asks the same rule
    // with its own table and column.
    const HRESULT hr = analysis::PagesInclusionRequest(Link(), pIdsList, false, u"DASHBOARD_PAGES",
                                                       u"DP_SEGMENT_ID", request);
    if (FAILED(hr)) return hr;
    // A success other than S_OK is told apart here, as an empty list sends no pages.
    return AnsweredList(u"CheckPrivateAnalysisItemPublicDashboardPageRule", request, hr == S_OK, pList);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CDashboardPageFactory::AskServer(const char16_t* operation, CFrec& request, CFrec& answer) {
  CBstr text;
  const HRESULT hr = CallGeneric(CBstr(operation), request, text);
  if (FAILED(hr)) return hr;
  // The reply text is parsed only after the call succeeded, and ReadRecord must run before the
  // callers read columns from it.
  answer.SetText(text);
  answer.ReadRecord();
  return S_OK;
}

HRESULT CDashboardPageFactory::CreateHealthReport(LONG* pId) {
  const CLogRecord trace = WrapperTrace("CreateHealthReport", this);
  if (!pId) return E_POINTER;
  *pId = 0;
  try {
    CFrec request;
    request.Add(u"TABLE_NAME", u"DASHBOARD_PAGES");
    CFrec answer;
    const HRESULT hr = AskServer(u"PostHealthReport", request, answer);
    if (FAILED(hr)) return hr;
    const LONG id = answer.GetLong(u"ID");
    // Zero and negative ids count as failure: an ID of 0 gives 1421 and leaves *pId at 0, while an
    // ID of 42 is returned with S_OK.
    if (id <= 0) return Fail(1421, u"Server failed to create requested object");
    *pId = id;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CDashboardPageFactory::ConvertDashboardPages(BSTR IsFolder, BSTR idsList, BSTR convertTo, LONG* pVal) {
  const CLogRecord trace = WrapperTrace("ConvertDashboardPages", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  try {
    CFrec request;
    request.Add(u"TABLE_NAME", u"DASHBOARD_PAGES");
    request.Add(u"IS_FOLDER", CBstr(IsFolder));
    request.Add(u"IDS", CBstr(idsList));
    request.Add(u"CONVERT_TO", CBstr(convertTo));
    CFrec answer;
    const HRESULT hr = AskServer(u"ConvertDashboardPages", request, answer);
    if (FAILED(hr)) return hr;
    *pVal = answer.GetLong(u"RESPONSE");
    // S_OK says only that the call went through; the caller has to judge the RESPONSE value
    // itself.
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

void RegisterDashboardPageFactory() { InstallKeyedFactory<CDashboardPageFactory>(u"CDashboardPageFactory"); }

void UnregisterDashboardPageFactory() { RemoveKeyedFactory(u"CDashboardPageFactory"); }
