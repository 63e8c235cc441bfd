/*
 * Builds the condition that narrows a grouped request to the children of given parents. The ids
 * are read through EntityAt, checked by IsNumericIdText and joined, and CombineFilters then merges
 * that text with what the column already holds. GetChildrenListsImpl calls the two in this order,
 * on a clone of its caller's filter.
 */
#include "client/framework/children_lists/child_filters.h"

#include <string>

#include "client/framework/children_lists/list_item_helpers.h"
#include "client/idl/filter.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr std::u16string_view kOr = u" Or ";

}  // namespace

bool IsNumericIdText(std::u16string_view text) {
  // A lone "-" becomes empty here and is refused next, while "-7" goes on as "7".
  if (!text.empty() && text.front() == u'-') text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

HRESULT BuildIdOrFilter(IList* parents, CBstr& idText) {
  if (!parents) return E_POINTER;
  LONG count = 0;
  HRESULT hr = parents->get_Count(&count);
  if (FAILED(hr)) return hr;
  std::u16string text = idText.Str();
  bool appended = false;
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IBaseField> entity;
    std::u16string one;
    hr = EntityAt(parents, i, entity, one);
    if (SUCCEEDED(hr) && !IsNumericIdText(one)) hr = E_INVALIDARG;
    if (FAILED(hr)) {
      // The separator after the last good id stays: 7 followed by a bad item gives "7 Or ".
      idText = CBstr(std::move(text));
      return hr;
    }
    text += one;
    text += kOr;
    appended = true;
  }
  // Ids 7 and 12 have made "7 Or 12 Or ", so the last four characters go. With nothing appended
  // there is no separator to cut.
  if (appended) text.resize(text.size() - kOr.size());
  idText = CBstr(std::move(text));
  return hr;
}

HRESULT CombineFilters(const CBstr& column, const CBstr& idText, IDispatch* filter) {
  if (!filter) return E_POINTER;
  CComPtr<IQvFilter> conditions;
  if (FAILED(filter->QueryInterface(IID_IQvFilter, reinterpret_cast<void**>(&conditions))) || !conditions) {
    return E_NOINTERFACE;
  }
  CComPtr<_IQvFilterInternal2> internal;
  if (FAILED(filter->QueryInterface(IID__IQvFilterInternal2, reinterpret_cast<void**>(&internal))) || !internal) {
    return E_NOINTERFACE;
  }
  BSTR name = qv::AllocBstr(column.View());
  BSTR read = nullptr;
  HRESULT hr = conditions->get_Filter(name, &read);
  const CBstr old(read, false);
  if (FAILED(hr)) {
    SysFreeString(name);
    return hr;
  }
  // An old condition ">5" and the ids "7 Or 12" give "(>5) AND (7 Or 12)"; the parentheses keep
  // each Or within its own side.
  const std::u16string combined =
      old.IsEmpty() ? idText.Str() : u"(" + old.Str() + u") AND (" + idText.Str() + u")";
  BSTR value = qv::AllocBstr(combined);
  hr = internal->put_Filter(name, value);
  SysFreeString(value);
  SysFreeString(name);
  return hr;
}
