#include "client/entities/releases/analysis_folders/analysis_folder_factory.h"

#include "client/entities/releases/analysis_rules/pages_inclusion.h"
#include "client/entities/releases/analysis_rules/parent_segment.h"
#include "client/framework/factory_overrides/setup_entity.h"

LONG CAnalysisItemFolderFactory::ParentId() {
  CBstr owner;
  if (FAILED(GetOwnerKeyText(owner)) || owner.IsEmpty()) return -1;
  const LONG id = CExtensibleID::GetIdFromText(owner);
  return id < 1 ? -1 : id;
}

HRESULT CAnalysisItemFolderFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key,
                                                    const CRemApiLinkXPtr& link) {
  const ScopedLock guard(this);
  HRESULT hr = SetupEntity(*this, item, link);
  if (FAILED(hr) || key.vt != VT_NULL) return hr;
  auto* entity = dynamic_cast<CQvBaseAnalysisItemFolder*>(&item);
  if (!entity) return E_UNEXPECTED;
  analysis::NewEntityValues values;
  if (FAILED(hr = analysis::NewEntityValuesOf(link, ParentId(), values))) return hr;
  return entity->TakeCreationValues(values);
}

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
    HRESULT hr = analysis::PagesInclusionRequest(Link(), pIdsList, inPublicPagesOnly != VARIANT_FALSE,
                                                 u"ANALYSIS_ITEM_FOLDERS", u"AIF_SEGMENT_ID", request);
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

HRESULT CAnalysisItemFolderFactory::GetTreeRoot(VARIANT_BOOL, IDispatch** pRoot) {
  const CLogRecord trace = WrapperTrace("GetTreeRoot", this);
  if (!pRoot) return E_POINTER;
  *pRoot = nullptr;
  const LONG parent = ParentId();
  if (parent < 1) return Fail(6001, u"The specified method is disabled for current type.");
  CComPtr<IDispatch> segment;
  HRESULT hr = analysis::SegmentOfFolder(Link(), parent, &segment);
  if (FAILED(hr)) return hr;
  CComPtr<IAnalysisSegment> typed;
  if (FAILED(hr = segment->QueryInterface(IAnalysisSegment::kIid, reinterpret_cast<void**>(&typed)))) return hr;
  return typed->get_AnalysisRootFolder(pRoot);
}

HRESULT CAnalysisItemFolderFactory::GetTreeRootID(VARIANT_BOOL IsPublic, LONG* pId) {
  const CLogRecord trace = WrapperTrace("GetTreeRootID", this);
  if (!pId) return E_POINTER;
  *pId = 0;
  CComPtr<IDispatch> root;
  HRESULT hr = GetTreeRoot(IsPublic, &root);
  if (FAILED(hr)) return hr;
  if (!root) return E_POINTER;
  CComPtr<IBaseField> entity;
  if (FAILED(hr = root->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) return hr;
  VARIANT id;
  VariantInit(&id);
  if (FAILED(hr = entity->get_ID(&id))) return hr;
  VARIANT number;
  VariantInit(&number);
  hr = VariantChangeType(&number, &id, 0, VT_I4);
  VariantClear(&id);
  if (SUCCEEDED(hr)) *pId = number.lVal;
  return hr;
}

HRESULT CAnalysisItemFolderFactory::IsTreeRootEditable(VARIANT_BOOL, VARIANT_BOOL* pEditable) {
  if (!pEditable) return E_POINTER;
  *pEditable = VARIANT_FALSE;
  return S_OK;
}

void RegisterAnalysisItemFolderFactory() {
  InstallKeyedFactory<CAnalysisItemFolderFactory>(u"CAnalysisItemFolderFactory");
}

void UnregisterAnalysisItemFolderFactory() { RemoveKeyedFactory(u"CAnalysisItemFolderFactory"); }
