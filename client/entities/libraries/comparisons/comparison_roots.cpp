/*
 * Finds the top node of one side's tree by asking the node factory for a filtered list. The path
 * runs from the link to the factory, to a filter with three conditions, to the filter's text, and
 * with that text to the list whose first item is the root. Each step needs the one before it, so
 * the first failure ends the search with root still null.
 */
#include "client/entities/libraries/comparisons/comparison_roots.h"

#include <string>

#include "client/idl/filter.h"
#include "platform/com/com_ptr.h"

namespace {

HRESULT PutCondition(IQvFilter* filter, const char16_t* field, const std::u16string& value) {
  BSTR name = SysAllocString(field);
  BSTR text = SysAllocString(value.c_str());
  const HRESULT hr = filter->put_Filter(name, text);
  SysFreeString(name);
  SysFreeString(text);
  return hr;
}

// Decimal digits and the minus sign are ASCII, so widening them one by one gives valid UTF-16: -17
// becomes u"-17".
std::u16string DecimalOf(LONG value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

HRESULT GetComparisonRoot(const CRemApiLinkXPtr& link, LONG comparisonId, bool isLeft, IComparisonNode** root) {
  if (!root) return E_POINTER;
  *root = nullptr;
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> made;
  HRESULT hr = asking.GetComparisonNodeFactory(&made);
  if (FAILED(hr)) return hr;
  // A call that succeeds but hands back no object is reported as E_POINTER, here and for the
  // filter and the list below.
  if (!made) return E_POINTER;
  CComPtr<IComparisonNodeFactory> nodes;
  if (FAILED(hr = made->QueryInterface(IComparisonNodeFactory::kIid, reinterpret_cast<void**>(&nodes)))) return hr;
  CComPtr<IDispatch> filterObject;
  if (FAILED(hr = nodes->get_Filter(&filterObject))) return hr;
  CComPtr<IQvFilter> filter;
  if (!filterObject) return E_POINTER;
  if (FAILED(hr = filterObject->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)))) return hr;
  // All three conditions must be set before get_Text, since the list is asked for with that text
  // and not with the filter object.
  if (FAILED(hr = PutCondition(filter.get(), u"CNO_COMPARISON_ID", DecimalOf(comparisonId))) ||
      FAILED(hr = PutCondition(filter.get(), u"CNO_PARENT_ID", u"-1")) ||
      FAILED(hr = PutCondition(filter.get(), u"CNO_IS_LEFT_VALUE", isLeft ? u"Y" : u"N"))) {
    return hr;
  }
  BSTR text = nullptr;
  if (FAILED(hr = filter->get_Text(&text))) return hr;
  CComPtr<IList> list;
  hr = nodes->NewList(text, &list);
  SysFreeString(text);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (!list || FAILED(hr = list->get_Count(&count))) return FAILED(hr) ? hr : E_POINTER;
  // S_FALSE passes a SUCCEEDED test, so a caller has to check the pointer or the exact result
  // before using the root.
  if (count < 1) return S_FALSE;
  VARIANT first;
  VariantInit(&first);
  // List items are numbered from 1. Further items, if the list has them, are ignored.
  if (FAILED(hr = list->get_Item(1, &first))) return hr;
  if (first.vt != VT_DISPATCH || !first.pdispVal) {
    VariantClear(&first);
    return E_NOINTERFACE;
  }
  // QueryInterface takes the caller's reference before VariantClear drops the variant's; in the
  // other order the node could be gone before it is asked.
  hr = first.pdispVal->QueryInterface(IComparisonNode::kIid, reinterpret_cast<void**>(root));
  VariantClear(&first);
  return hr;
}
