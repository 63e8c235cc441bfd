/*
 * Unpacks the loosely typed argument of an AddItem call, and the owner key of a factory, into
 * plain text and numbers. OwnerIdOfKey goes through GivenData, which strips one level of
 * reference. ReadAddItemData follows a by-reference array itself but leaves a by-reference variant
 * to its caller.
 */
#include "client/entities/business_components/facets/item_data.h"

#include "client/core/entities/entity_key.h"
#include "platform/automation/safearray.h"

namespace {

SAFEARRAY* VariantArrayOf(const VARIANT& data) {
  if (!(data.vt & VT_ARRAY) || (data.vt & VT_TYPEMASK) != VT_VARIANT) return nullptr;
  if (data.vt & VT_BYREF) return data.pparray ? *data.pparray : nullptr;
  return data.parray;
}

}  // namespace

namespace component_items {

const VARIANT& GivenData(const VARIANT& data) {
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

LONG OwnerIdOfKey(const VARIANT& ownerKey) {
  const VARIANT& key = GivenData(ownerKey);
  return key.vt == VT_I4 ? key.lVal : CExtensibleID::GetIdFromText(CBstr(key));
}

HRESULT ReadAddItemData(const VARIANT& data, AddItemData& read, bool& wrongSize) {
  read = AddItemData{};
  wrongSize = false;
  // An array of another element type, such as VT_ARRAY with VT_I4, fails this test and is read as
  // one text value.
  const bool isArray = (data.vt & VT_ARRAY) && (data.vt & VT_TYPEMASK) == VT_VARIANT;
  if (!isArray) {
    read.text = CBstr(data);
    return S_OK;
  }
  SAFEARRAY* array = VariantArrayOf(data);
  if (!array) return E_INVALIDARG;
  LONG low = 0, high = -1;
  HRESULT hr = SafeArrayGetLBound(array, 1, &low);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &high);
  if (FAILED(hr)) return hr;
  // Bounds need not start at 0: 1 to 2 differ by 1, hence two elements. Callers must check
  // wrongSize, since the result is S_OK here too.
  if (high - low != 0 && high - low != 1) {
    wrongSize = true;
    return S_OK;
  }
  VARIANT element;
  VariantInit(&element);
  if (FAILED(hr = SafeArrayGetElement(array, &low, &element))) return hr;
  read.text = CBstr(element);
  VariantClear(&element);
  if (high == low) return S_OK;
  if (FAILED(hr = SafeArrayGetElement(array, &high, &element))) return hr;
  VARIANT number;
  VariantInit(&number);
  hr = VariantChangeType(&number, &element, 0, VT_I4);
  VariantClear(&element);
  if (FAILED(hr)) return E_INVALIDARG;
  read.number = number.lVal;
  return S_OK;
}

}  // namespace component_items
