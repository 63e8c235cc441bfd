/*
 * Finds the root folder of either tree of a segment and keeps it for later calls. Both getters go
 * through RootFolder, which looks in roots_ first and otherwise filters the tree's folders by
 * segment id and parent -1 and takes the first. The lock is not held during that read, so two
 * callers may read at once, and the one that stores first decides the folder both return.
 */
#include "client/entities/releases/analysis_segments/analysis_segment.h"

#include <mutex>
#include <string>

#include "client/entities/releases/analysis_rules/filtered_list.h"
#include "client/idl/dashboards.h"

HRESULT CAnalysisSegment::RootFolder(const char16_t* segmentColumn, const char16_t* parentColumn, REFIID face,
                                     IDispatch** root) {
  if (!root) return E_POINTER;
  *root = nullptr;
  // ReadId uses the inner entity without a test of its own, so this has to come first.
  if (!InnerEntity()) return kNotAttached;
  LONG id = 0;
  HRESULT hr = ReadId(id);
  if (FAILED(hr)) return hr;
  const CBstr idText(id);
  // The column name keeps the two trees apart in one map: segment 7 has "AIF_SEGMENT_ID7" and
  // "DF_SEGMENT_ID7".
  const std::u16string key = std::u16string(segmentColumn) + std::u16string(idText.View());
  CComPtr<IDispatch> first;
  {
    const std::lock_guard guard(rootsLock_);
    const auto found = roots_.find(key);
    if (found != roots_.end()) first = found->second;
  }
  if (!first) {
    CRemApiLinkXPtr link = ServerLink();
    CComPtr<IDispatch> folders;
    // The face also picks the tree: one other than IID_IAnalysisItemFolder2, GUID{} included,
    // reads dashboard folders.
    hr = face == IID_IAnalysisItemFolder2 ? link.GetAnalysisItemFolderFactory(&folders)
                                          : link.GetDashboardFolderFactory(&folders);
    if (FAILED(hr)) return hr;
    CComPtr<IList> list;
    if (FAILED(hr = analysis::FilteredList(folders.get(), {{segmentColumn, idText.c_str()}, {parentColumn, u"-1"}},
                                           &list))) {
      return hr;
    }
    CComPtr<IDispatch> read;
    if (FAILED(hr = analysis::FirstItem(list.get(), &read))) return hr;
    CComPtr<IDispatch> chosen;
    {
      const std::lock_guard guard(rootsLock_);
      // Another caller kept one first: every caller gets that one.
      auto& kept = roots_[key];
      if (!kept) kept = read;
      chosen = kept;
    }
    // A root not kept goes here, with the lock let go.
    first = chosen;
  }
  // Detach passes on the reference held here; QueryInterface below takes a new one, and first
  // gives its own up on return.
  if (face == GUID{}) {
    *root = first.Detach();
    return S_OK;
  }
  return first->QueryInterface(face, reinterpret_cast<void**>(root));
}

// id is written only when the conversion succeeds. The converted variant holds a plain VT_I4, so
// it needs no VariantClear.
HRESULT CAnalysisSegment::ReadId(LONG& id) {
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = InnerEntity()->get_ID(&value);
  if (FAILED(hr)) return hr;
  VARIANT number;
  VariantInit(&number);
  hr = VariantChangeType(&number, &value, 0, VT_I4);
  VariantClear(&value);
  if (SUCCEEDED(hr)) id = number.lVal;
  return hr;
}

HRESULT CAnalysisSegment::get_AnalysisRootFolder(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_AnalysisRootFolder", this);
  return RootFolder(u"AIF_SEGMENT_ID", u"AIF_PARENT_ID", IID_IAnalysisItemFolder2, pVal);
}

HRESULT CAnalysisSegment::get_DashboardRootFolder(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_DashboardRootFolder", this);
  return RootFolder(u"DF_SEGMENT_ID", u"DF_PARENT_ID", IID_IDashboardFolder2, pVal);
}
