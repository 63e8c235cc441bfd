/*
 * Backs a folder factory's removal check, its question about private items on public pages, and
 * its tree-root answers. The first and last hand on to shared helpers, while the question builds a
 * record from the folder ids, sends it and returns the server's answer as a list. Registration
 * installs the class under a fixed name, and unregistering must repeat that name.
 */
#include "client/entities/releases/dashboards/dashboard_folder_factory.h"

#include "client/entities/releases/analysis_rules/pages_inclusion.h"

HRESULT CDashboardFolderFactory::CheckCanRemoveItem(IDispatch* item, const CBstr&) {
  return CheckDashboardFolderRemoval(Link(), item, kDashboardFolderClsid);
}

HRESULT CDashboardFolderFactory::GetChildPagesWithPrivateItems(IList* pIdsList, IList** pList) {
  const CLogRecord trace = WrapperTrace("DoChildrenPagesIncludePrivateItems", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  if (!pIdsList) return E_POINTER;
  try {
    CFrec request;
    const HRESULT hr = analysis::PagesInclusionRequest(Link(), pIdsList, false, u"DASHBOARD_FOLDERS",
                                                       u"DF_SEGMENT_ID", request);
    if (FAILED(hr)) return hr;
    // The builder can succeed with a code other than S_OK, so the flag carries that difference on;
    // an empty id list sends no folders.
    return AnsweredList(u"CheckPrivateAnalysisItemPublicDashboardPageRule", request, hr == S_OK, pList);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CDashboardFolderFactory::GetTreeRoot(VARIANT_BOOL, IDispatch** pRoot) {
  const CLogRecord trace = WrapperTrace("GetTreeRoot", this);
  return TreeRoot(pRoot);
}

HRESULT CDashboardFolderFactory::GetTreeRootID(VARIANT_BOOL, LONG* pId) {
  const CLogRecord trace = WrapperTrace("GetTreeRootID", this);
  return TreeRootId(pId);
}

// The root is reported as not editable in either scope, without asking the server.
HRESULT CDashboardFolderFactory::IsTreeRootEditable(VARIANT_BOOL, VARIANT_BOOL* pEditable) {
  if (!pEditable) return E_POINTER;
  *pEditable = VARIANT_FALSE;
  return S_OK;
}

void RegisterDashboardFolderFactory() {
  InstallKeyedFactory<CDashboardFolderFactory>(u"CDashboardFolderFactory");
}

void UnregisterDashboardFolderFactory() { RemoveKeyedFactory(u"CDashboardFolderFactory"); }
