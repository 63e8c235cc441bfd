/*
 * Answers an analysis item factory's questions about its parent's segment, removal and dashboard
 * pages, leaving the rules to the helpers in namespace analysis. For the page question,
 * PagesInclusionRequest first builds the request, then AnsweredList sends it and makes the list.
 * The class is installed and removed by name, so both calls at the end must use the same text.
 */
#include "client/entities/releases/analysis_items/analysis_item_factory.h"

#include "client/entities/releases/analysis_rules/pages_inclusion.h"
#include "client/entities/releases/analysis_rules/parent_segment.h"

HRESULT CAnalysisItemFactory::SegmentOfParent(IDispatch** segment) {
  if (!segment) return E_POINTER;
  *segment = nullptr;
  const LONG parent = ParentId();
  // ParentId gives -1 for a factory without a parent folder, so S_OK can come with a null segment:
  // callers must test the pointer too.
  if (parent < 1) return S_OK;
  return analysis::SegmentOfFolder(Link(), parent, segment);
}

HRESULT CAnalysisItemFactory::CheckCanRemoveItem(IDispatch* item, const CBstr&) {
  return CheckAnalysisItemRemoval(Link(), item, kAnalysisItemClsid);
}

HRESULT CAnalysisItemFactory::GetItemsIncludedInPages(IList* pIdsList, VARIANT_BOOL inPublicPagesOnly,
                                                      IList** pList) {
  const CLogRecord trace = WrapperTrace("GetItemsIncludedInPages", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  if (!pIdsList) return E_POINTER;
  try {
    CFrec request;
    HRESULT hr = analysis::PagesInclusionRequest(Link(), pIdsList, inPublicPagesOnly != VARIANT_FALSE,
                                                 u"ANALYSIS_ITEMS", u"AI_SEGMENT_ID", request);
    // S_FALSE, the answer for an empty id list, passes this test; the comparison with S_OK below
    // then tells AnsweredList to send nothing.
    if (FAILED(hr)) return hr;
    // The segment is found through the segment factory's filter, whose
    // hold ranks before this factory's lock: asked before it is taken.
    return AnsweredList(u"CheckAnalysisItemIncludedInDashboardPage", request, hr == S_OK, pList);
  } catch (...) {
    // No exception may cross the COM boundary, so whatever was thrown leaves as an HRESULT.
    return FailCaught();
  }
}

void RegisterAnalysisItemFactory() { InstallKeyedFactory<CAnalysisItemFactory>(u"CAnalysisItemFactory"); }

void UnregisterAnalysisItemFactory() { RemoveKeyedFactory(u"CAnalysisItemFactory"); }
