/*
 * Calls members of automation objects by name through the dispatch driver. The three entry points
 * check their pointers, pass the call on and send failures through OwnFailure, so callers see the
 * object's own error where it gave one.
 */
#include "client/core/values/late_calls.h"

#include "platform/com/dispatch_driver.h"

namespace {

// DISP_E_EXCEPTION says only that the member raised an error; a failing scode says which, and
// replaces it.
HRESULT OwnFailure(HRESULT hr, const qv::com::DispatchError& error) {
  return hr == DISP_E_EXCEPTION && FAILED(error.scode) ? error.scode : hr;
}

}  // namespace

HRESULT LateObject(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args, IDispatch** result) {
  if (!object || !result) return E_POINTER;
  *result = nullptr;
  VARIANT value;
  VariantInit(&value);
  qv::com::DispatchError error;
  // Both flags are passed, so the member may be a method or a readable property.
  HRESULT hr = qv::com::InvokeByName(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, {}, &value, &error);
  if (FAILED(hr)) return OwnFailure(hr, error);
  if (value.vt == VT_DISPATCH && value.pdispVal) {
    *result = value.pdispVal;  // the reference moves to the caller
    return S_OK;
  }
  // Reached for other result types and for a null object; clearing frees a string or reference the
  // result may hold.
  VariantClear(&value);
  return E_NOINTERFACE;
}

HRESULT LateCall(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args) {
  if (!object) return E_POINTER;
  qv::com::DispatchError error;
  // No result is asked for, so a value the member returns does not reach the caller.
  const HRESULT hr = qv::com::InvokeByName(object, member, DISPATCH_METHOD, args, {}, nullptr, &error);
  return FAILED(hr) ? OwnFailure(hr, error) : hr;
}

HRESULT LatePut(IDispatch* object, std::u16string_view property, const VARIANT& value) {
  if (!object) return E_POINTER;
  qv::com::DispatchError error;
  const HRESULT hr = qv::com::PutProperty(object, property, value, {}, &error);
  return FAILED(hr) ? OwnFailure(hr, error) : hr;
}
