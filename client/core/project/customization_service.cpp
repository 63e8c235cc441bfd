#include "client/core/project/customization_service.h"

#include <span>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"

namespace {

// The object a late-bound member answers; E_NOINTERFACE when it answers no
// object.
HRESULT MemberObject(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args,
                     IDispatch** result) {
  VARIANT value;
  VariantInit(&value);
  qv::com::DispatchError error;
  const HRESULT hr =
      qv::com::InvokeByName(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, {}, &value, &error);
  if (FAILED(hr)) return hr == DISP_E_EXCEPTION && FAILED(error.scode) ? error.scode : hr;
  if (value.vt == VT_DISPATCH && value.pdispVal) {
    *result = value.pdispVal;  // the reference moves to the caller
    return S_OK;
  }
  VariantClear(&value);
  return E_NOINTERFACE;
}

}  // namespace

HRESULT ICustomizationService::Module(LONG id, IDispatch** module) {
  if (!module) return E_POINTER;
  *module = nullptr;
  CComPtr<IDispatch> customization;
  HRESULT hr = QueryDispatch(&customization);
  if (FAILED(hr)) return hr;
  if (!customization) return E_NOINTERFACE;
  CComPtr<IDispatch> modules;
  if (FAILED(hr = MemberObject(customization.get(), u"Modules", {}, &modules))) return hr;
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = id;
  return MemberObject(modules.get(), u"Module", std::span<const VARIANT>(&number, 1), module);
}
