#include "client/entities/releases/analysis_items/analysis_item_factory.h"

#include "client/entities/releases/analysis_rules/pages_inclusion.h"
#include "client/entities/releases/analysis_rules/parent_segment.h"
#include "client/framework/factory_overrides/setup_entity.h"

LONG CAnalysisItemFactory::ParentId() {
  CBstr owner;
  if (FAILED(GetOwnerKeyText(owner)) || owner.IsEmpty()) return -1;
  const LONG id = CExtensibleID::GetIdFromText(owner);
  return id < 1 ? -1 : id;
}

HRESULT CAnalysisItemFactory::SegmentOfParent(IDispatch** segment) {
  if (!segment) return E_POINTER;
  *segment = nullptr;
  const LONG parent = ParentId();
  if (parent < 1) return S_OK;
  return analysis::SegmentOfFolder(Link(), parent, segment);
}

HRESULT CAnalysisItemFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  const ScopedLock guard(this);
  HRESULT hr = SetupEntity(*this, item, link);
  if (FAILED(hr) || key.vt != VT_NULL) return hr;
  auto* entity = dynamic_cast<CQvBaseAnalysisItem*>(&item);
  if (!entity) return E_UNEXPECTED;
  analysis::NewEntityValues values;
  if (FAILED(hr = analysis::NewEntityValuesOf(link, ParentId(), values))) return hr;
  return entity->TakeCreationValues(values);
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
    if (FAILED(hr)) return hr;
    // The segment is found through the segment factory's filter, whose
    // hold ranks before this factory's lock: asked before it is taken.
    const ScopedLock guard(this);
    FetchListParams found{CBstr(), CBstr()};
    if (hr == S_OK) {
      CBstr answer;
      if (FAILED(hr = CallGeneric(CBstr(u"CheckAnalysisItemIncludedInDashboardPage"), request, answer))) return hr;
      CFillFieldsParams fill(found, answer);
      if (FAILED(hr = ReadListAnswer(fill))) return hr;
    }
    return MakeList(CBstr(), &found, pList);
  } catch (...) {
    return FailCaught();
  }
}

void RegisterAnalysisItemFactory() { InstallKeyedFactory<CAnalysisItemFactory>(u"CAnalysisItemFactory"); }

void UnregisterAnalysisItemFactory() { RemoveKeyedFactory(u"CAnalysisItemFactory"); }
