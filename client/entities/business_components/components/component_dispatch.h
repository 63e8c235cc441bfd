#pragma once
// Small helpers for the objects a component reaches through their
// automation faces (its facets, their steps, its relations): values to
// pass, the object a call answered, and lists made from a factory's
// filter.
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"

namespace component_dispatch {

VARIANT Text(const CBstr& text);
VARIANT Number(LONG number);
VARIANT Null();

// The object a property or method answered; E_FAIL when it answered none.
HRESULT ObjectOf(HRESULT hr, VARIANT& value, CComPtr<IDispatch>& object);

// The list of a factory's filter once setup gave the filter its entries.
template <class Setup>
HRESULT FilteredList(IDispatch* factory, Setup setup, CComPtr<IDispatch>& list) {
  VARIANT value;
  VariantInit(&value);
  CComPtr<IDispatch> filter;
  HRESULT hr = ObjectOf(qv::com::GetProperty(factory, u"Filter", &value), value, filter);
  if (FAILED(hr) || FAILED(hr = setup(filter.get()))) return hr;
  return ObjectOf(qv::com::CallMethod(filter.get(), u"NewList", {}, &value), value, list);
}

// A filter's condition on one column.
HRESULT PutCondition(IDispatch* filter, const CBstr& column, const CBstr& condition);

// A list's count (0 when it tells none) and its item of a 1-based index.
LONG CountOf(IDispatch* list);
HRESULT ItemAt(IDispatch* list, LONG index, CComPtr<IDispatch>& item);

}  // namespace component_dispatch
