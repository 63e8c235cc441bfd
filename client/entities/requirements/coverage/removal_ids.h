#pragma once
// The ids a coverage removal names, read the one way both owners read
// them: a requirement removing the tests that cover it, and a test removing
// the requirements it covers. Kept in one place so both sides accept the
// same values (an array of VARIANTs or one value, each by reference or not)
// and stop at the same first bad one.
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/core/values/variant_helpers.h"
#include "platform/com/com_ptr.h"

namespace qv::coverage {

// The value a VARIANT refers to (VT_BYREF | VT_VARIANT), or the VARIANT.
inline const VARIANT& ReferredValue(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// Appends the id of each element of value (the referred value: an array's
// elements, or value itself) to ids. An object must answer Face, whose ID
// is taken; otherwise invalidObject is set and E_INVALIDARG returned. Any
// other value counts as its text. The first failure ends the reading.
template <class Face>
HRESULT AppendRemovalIds(const VARIANT& value, std::vector<CBstr>& ids, bool& invalidObject) {
  const auto take = [&](const VARIANT& element) -> HRESULT {
    const VARIANT& item = ReferredValue(element);
    if (item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) {
      CComPtr<Face> entity;
      if (!item.punkVal || FAILED(item.punkVal->QueryInterface(Face::kIid, reinterpret_cast<void**>(&entity))) ||
          !entity) {
        invalidObject = true;
        return E_INVALIDARG;
      }
      VARIANT id;
      VariantInit(&id);
      const HRESULT hr = entity->get_ID(&id);
      if (SUCCEEDED(hr)) ids.emplace_back(CBstr::FromVariant(id));
      VariantClear(&id);
      return hr;
    }
    ids.emplace_back(CBstr::FromVariant(item));
    return S_OK;
  };
  if ((value.vt & VT_ARRAY) == 0) return take(value);
  SAFEARRAY* array = nullptr;
  HRESULT hr = GetVariantSafeArray(value, &array);
  if (FAILED(hr)) return hr;
  LONG lower = 0, upper = -1;
  if (FAILED(hr = SafeArrayGetLBound(array, 1, &lower)) || FAILED(hr = SafeArrayGetUBound(array, 1, &upper))) {
    return hr;
  }
  for (LONG i = lower; i <= upper; ++i) {
    VARIANT element;
    VariantInit(&element);
    if (FAILED(hr = SafeArrayGetElement(array, &i, &element))) return hr;
    hr = take(element);
    VariantClear(&element);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace qv::coverage
