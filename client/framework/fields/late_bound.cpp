/*
 * Reads a property by name through IDispatch: the name is resolved to a dispatch id, which is then
 * invoked with at most one argument.
 */
#include "client/framework/fields/late_bound.h"

#include "platform/automation/variant.h"

namespace qv::fields {

HRESULT GetObjectProperty(IDispatch* object, const OLECHAR* name, IDispatch** value, const LONG* index) {
  *value = nullptr;
  if (!object) return E_POINTER;
  LPOLESTR names = const_cast<LPOLESTR>(name);
  DISPID id = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, &names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  VARIANT argument;
  VariantInit(&argument);
  DISPPARAMS params{};
  if (index) {
    argument.vt = VT_I4;
    argument.lVal = *index;
    params.rgvarg = &argument;
    params.cArgs = 1;
  }
  VARIANT result;
  VariantInit(&result);
  hr = object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  // The result's reference passes to the caller, so the variant must not be cleared on this path;
  // that would release the object.
  if (result.vt == VT_DISPATCH && result.pdispVal) {
    *value = result.pdispVal;
    return S_OK;
  }
  VariantClear(&result);
  return S_FALSE;
}

}  // namespace qv::fields
