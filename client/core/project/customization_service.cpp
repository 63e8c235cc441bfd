/*
 * Supplies the default module lookup, walking from the customization's dispatch interface to its
 * collection and then to one module by late-bound calls.
 */
#include "client/core/project/customization_service.h"

#include <span>

#include "client/core/values/late_calls.h"
#include "platform/com/com_ptr.h"

HRESULT ICustomizationService::Module(LONG id, IDispatch** module) {
  if (!module) return E_POINTER;
  *module = nullptr;
  CComPtr<IDispatch> customization;
  HRESULT hr = QueryDispatch(&customization);
  if (FAILED(hr)) return hr;
  // Success without an object becomes a failure here, before the pointer is used.
  if (!customization) return E_NOINTERFACE;
  CComPtr<IDispatch> modules;
  if (FAILED(hr = LateObject(customization.get(), u"Modules", {}, &modules))) return hr;
  // A VT_I4 owns no memory, so it needs no VariantClear.
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = id;
  return LateObject(modules.get(), u"Module", std::span<const VARIANT>(&number, 1), module);
}
