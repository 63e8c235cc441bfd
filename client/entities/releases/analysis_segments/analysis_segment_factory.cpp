/*
 * Answers which segments have a given extension. The first question reads the full segment list
 * and sorts it into one group per extension; later ones are answered from groups_. groupsLock_
 * covers groups_ and grouped_ but is let go while segments are read, so the state is tested again
 * before anything is stored.
 */
#include "client/entities/releases/analysis_segments/analysis_segment_factory.h"

#include <mutex>

#include "client/core/values/variant_list.h"

#include "platform/text/case.h"

// Texts that differ only in case are neither less than the other, so a map ordered by this treats
// "Abc" and "ABC" as one key.
bool CAnalysisSegmentFactory::NoCaseLess::operator()(const CBstr& a, const CBstr& b) const {
  return qv::text::CompareNoCase(a.View(), b.View()) < 0;
}

HRESULT CAnalysisSegmentFactory::NewGroup(CComPtr<IList>& group) {
  group.Release();
  // A plain list: a factory list would keep this factory alive, and the
  // factory keeps its groups, so neither would ever go.
  return CVariantList::CreateList(&group);
}

// One item that cannot be read or is no IAnalysisSegment fails the whole grouping and leaves
// groups half filled, so the caller must discard it then.
HRESULT CAnalysisSegmentFactory::GroupSegments(Groups& groups) {
  groups.clear();
  CComPtr<IList> all;
  BSTR none = SysAllocString(u"");
  HRESULT hr = NewList(none, &all);
  SysFreeString(none);
  if (FAILED(hr)) return hr;
  if (!all) return E_POINTER;
  LONG count = 0;
  if (FAILED(hr = all->get_Count(&count))) return hr;
  // Items are counted from 1, so the last index is count itself.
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
      // The lookup makes an empty slot for a new extension, filled on the next line. Extensions A,
      // B, A give two groups, the first with two segments.
      CComPtr<IList>& group = groups[key];
      if (!group) hr = NewGroup(group);
      if (SUCCEEDED(hr)) hr = group->Add(item);
    }
    // Cleared before hr is tested, so the item is released on failure too.
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CAnalysisSegmentFactory::GetExtensionSegments(BSTR Extension, IList** pList) {
  const CLogRecord trace = WrapperTrace("GetExtensionSegments", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  try {
    const CBstr extension(Extension);
    CComPtr<IList> found;
    // Tells "not read yet" from "read, but no such extension"; found is null in both cases.
    bool grouped = false;
    {
      const std::lock_guard guard(groupsLock_);
      grouped = grouped_;
      if (const auto at = groups_.find(extension); at != groups_.end()) found = at->second;
    }
    HRESULT hr = S_OK;
    if (!grouped) {
      // Kept only whole: a failure on the way leaves the next question to
      // read again. Groups another caller kept first stay.
      Groups read;
      if (FAILED(hr = GroupSegments(read))) return hr;
      const std::lock_guard guard(groupsLock_);
      // Another caller may have stored its groups during the read. The losing set stays in read,
      // which is declared before the guard and so is destroyed after the lock is let go.
      if (!grouped_) {
        groups_.swap(read);
        grouped_ = true;
      }
      if (const auto at = groups_.find(extension); at != groups_.end()) found = at->second;
    }
    if (!found) {
      // An extension no segment has: an empty group, kept like the others.
      CComPtr<IList> made;
      if (FAILED(hr = NewGroup(made))) return hr;
      const std::lock_guard guard(groupsLock_);
      CComPtr<IList>& group = groups_[extension];
      if (!group) group = made;
      found = group;
    }
    return found.CopyTo(pList);
  } catch (...) {
    // Building texts and map entries can throw, and an exception must not cross the interface
    // call.
    return FailCaught();
  }
}

// Installed and removed under the same name, so the two texts must change together.
void RegisterAnalysisSegmentFactory() {
  InstallKeyedFactory<CAnalysisSegmentFactory>(u"CAnalysisSegmentFactory");
}

void UnregisterAnalysisSegmentFactory() { RemoveKeyedFactory(u"CAnalysisSegmentFactory"); }
