/*
 * Packs values into VARIANTs and reaches filters, lists and their items through late-bound
 * property calls, turning each answer into an HRESULT, an object or a plain number.
 */
#include "client/entities/business_components/components/component_dispatch.h"

#include "client/core/values/variant_helpers.h"

namespace component_dispatch {

VARIANT Text(const CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  text.CopyToVariant(&value);
  return value;
}

VARIANT Number(LONG number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

VARIANT Null() {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_NULL;
  return value;
}

HRESULT ObjectOf(HRESULT hr, VARIANT& value, CComPtr<IDispatch>& object) {
  if (SUCCEEDED(hr)) hr = VariantToDispatch(value, &object);
  // Cleared on failure too, so FilteredList can reuse the same VARIANT for its second call.
  VariantClear(&value);
  if (SUCCEEDED(hr) && !object) hr = E_FAIL;
  return hr;
}

HRESULT PutCondition(IDispatch* filter, const CBstr& column, const CBstr& condition) {
  VARIANT name = Text(column);
  VARIANT value = Text(condition);
  // The array holds a plain copy of name that shares its string, so name alone is cleared
  // afterwards.
  const VARIANT index[] = {name};
  const HRESULT hr = qv::com::PutProperty(filter, u"Filter", value, index);
  VariantClear(&name);
  VariantClear(&value);
  return hr;
}

LONG CountOf(IDispatch* list) {
  VARIANT count;
  VariantInit(&count);
  if (FAILED(qv::com::GetProperty(list, u"Count", &count))) return 0;
  VARIANT number;
  VariantInit(&number);
  // A count that does not convert to a LONG gives 0, as a failed read does, so a loop over the
  // list simply does not run.
  const LONG n = SUCCEEDED(VariantChangeType(&number, &count, 0, VT_I4)) ? number.lVal : 0;
  VariantClear(&count);
  return n;
}

HRESULT ItemAt(IDispatch* list, LONG index, CComPtr<IDispatch>& item) {
  VARIANT value;
  VariantInit(&value);
  const VARIANT at[] = {Number(index)};
  return ObjectOf(qv::com::GetProperty(list, u"Item", &value, at), value, item);
}

}  // namespace component_dispatch
