#include "client/entities/releases/analysis_segments/analysis_segment_factory.h"

#include "platform/text/case.h"

bool CAnalysisSegmentFactory::NoCaseLess::operator()(const CBstr& a, const CBstr& b) const {
  return qv::text::CompareNoCase(a.View(), b.View()) < 0;
}

HRESULT CAnalysisSegmentFactory::NewGroup(CComPtr<IList>& group) {
  group.Release();
  return MakeList(CBstr(), nullptr, &group);
}

HRESULT CAnalysisSegmentFactory::GroupSegments() {
  CComPtr<IList> all;
  BSTR none = SysAllocString(u"");
  HRESULT hr = NewList(none, &all);
  SysFreeString(none);
  if (FAILED(hr)) return hr;
  if (!all) return E_POINTER;
  LONG count = 0;
  if (FAILED(hr = all->get_Count(&count))) return hr;
  std::map<CBstr, CComPtr<IList>, NoCaseLess> groups;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = all->get_Item(i, &item))) return hr;
    CComPtr<IAnalysisSegment> segment;
    if (item.vt != VT_DISPATCH || !item.pdispVal ||
        FAILED(item.pdispVal->QueryInterface(IAnalysisSegment::kIid, reinterpret_cast<void**>(&segment)))) {
      VariantClear(&item);
      return E_NOINTERFACE;
    }
    BSTR extension = nullptr;
    hr = segment->get_Extension(&extension);
    const CBstr key(extension);
    SysFreeString(extension);
    if (SUCCEEDED(hr)) {
      CComPtr<IList>& group = groups[key];
      if (!group) hr = NewGroup(group);
      if (SUCCEEDED(hr)) hr = group->Add(item);
    }
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  // Kept only whole: a failure on the way leaves the next question to read
  // again.
  groups_ = std::move(groups);
  grouped_ = true;
  return S_OK;
}

HRESULT CAnalysisSegmentFactory::GetExtensionSegments(BSTR Extension, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetExtensionSegments", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  try {
    const ScopedLock guard(this);
    HRESULT hr = S_OK;
    if (!grouped_ && FAILED(hr = GroupSegments())) return hr;
    CComPtr<IList>& group = groups_[CBstr(Extension)];
    if (!group && FAILED(hr = NewGroup(group))) return hr;
    return group.CopyTo(pList);
  } catch (...) {
    return FailCaught();
  }
}

void RegisterAnalysisSegmentFactory() {
  InstallKeyedFactory<CAnalysisSegmentFactory>(u"CAnalysisSegmentFactory");
}

void UnregisterAnalysisSegmentFactory() { RemoveKeyedFactory(u"CAnalysisSegmentFactory"); }
