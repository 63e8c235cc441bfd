/*
 * Answers the analysis folder factory's calls, mostly by handing them to shared helpers. Removal
 * goes to CheckAnalysisFolderRemoval with this factory's link. The page inclusion query first
 * builds a request from the caller's ids, then has AnsweredList send it and fill the list. The
 * tree root calls rest on the base class's TreeRoot and TreeRootId. Registration ties the class to
 * a name, and removal must use the same name.
 */
#include "client/entities/releases/analysis_folders/analysis_folder_factory.h"

#include "client/entities/releases/analysis_rules/pages_inclusion.h"
#include "client/entities/releases/analysis_rules/parent_segment.h"

HRESULT CAnalysisItemFolderFactory::CheckCanRemoveItem(IDispatch* item, const CBstr&) {
  return CheckAnalysisFolderRemoval(Link(), item, kAnalysisItemFolderClsid);
}

HRESULT CAnalysisItemFolderFactory::GetChildItemsIncludedInPages(IList* pIdsList, VARIANT_BOOL inPublicPagesOnly,
                                                                 IList** pList) {
  const CLogRecord trace = WrapperTrace("GetChildItemsIncludedInPages", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  if (!pIdsList) return E_POINTER;
  try {
    CFrec request;
    // Any nonzero VARIANT_BOOL counts as true here. A success other than S_OK goes on to
    // AnsweredList as false.
    HRESULT hr = analysis::PagesInclusionRequest(Link(), pIdsList, inPublicPagesOnly != VARIANT_FALSE,
                                                 u"ANALYSIS_ITEM_FOLDERS", u"AIF_SEGMENT_ID", request);
    if (FAILED(hr)) return hr;
    // The segment is found through the segment factory's filter, whose
    // hold ranks before this factory's lock: asked before it is taken.
    return AnsweredList(u"CheckAnalysisItemIncludedInDashboardPage", request, hr == S_OK, pList);
  } catch (...) {
    return FailCaught();
  }
}

// The public flag is ignored: both values give the same root.
HRESULT CAnalysisItemFolderFactory::GetTreeRoot(VARIANT_BOOL, IDispatch** pRoot) {
  const CLogRecord trace = WrapperTrace("GetTreeRoot", this);
  return TreeRoot(pRoot);
}

HRESULT CAnalysisItemFolderFactory::GetTreeRootID(VARIANT_BOOL, LONG* pId) {
  const CLogRecord trace = WrapperTrace("GetTreeRootID", this);
  return TreeRootId(pId);
}

// The root is reported as not editable for either scope, without asking the server.
HRESULT CAnalysisItemFolderFactory::IsTreeRootEditable(VARIANT_BOOL, VARIANT_BOOL* pEditable) {
  if (!pEditable) return E_POINTER;
  *pEditable = VARIANT_FALSE;
  return S_OK;
}

void RegisterAnalysisItemFolderFactory() {
  InstallKeyedFactory<CAnalysisItemFolderFactory>(u"CAnalysisItemFolderFactory");
}

void UnregisterAnalysisItemFolderFactory() { RemoveKeyedFactory(u"CAnalysisItemFolderFactory"); }
