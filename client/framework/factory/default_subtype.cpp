/*
 * Each object on the way comes from a late-bound call on the one before it, and a Held or CComPtr
 * keeps it alive while the next call runs. The id is emptied first and set only after the last
 * step, so every failure leaves it empty.
 */
#include "client/framework/factory/default_subtype.h"

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"

namespace {

// Frees a VARIANT on every path.
struct Held {
  VARIANT value;
  Held() { VariantInit(&value); }
  ~Held() { VariantClear(&value); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// The pointer is borrowed without an AddRef, so it is good only while the VARIANT's holder lives.
// Any other type, VT_EMPTY and VT_UNKNOWN included, gives null, which DefaultSubtypeOf returns as
// E_POINTER.
IDispatch* ObjectOf(const VARIANT& value) { return value.vt == VT_DISPATCH ? value.pdispVal : nullptr; }

// A member the object does not have is the object lacking that face.
HRESULT Faced(HRESULT hr) { return hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND ? E_POINTER : hr; }

}  // namespace

HRESULT DefaultSubtypeOf(CProjectData& project, const CRemApiLinkXPtr& link, const CBstr& table, CBstr& id) {
  id = CBstr();
  CComPtr<IDispatch> customization;
  HRESULT hr = project.GetCustomization(link, &customization);
  if (FAILED(hr)) return hr;
  if (!customization) return E_POINTER;
  Held types;
  if (FAILED(hr = qv::com::GetProperty(customization.get(), u"Types", &types.value))) return Faced(hr);
  if (!ObjectOf(types.value)) return E_POINTER;
  Held name;
  table.CopyToVariant(&name.value);
  Held subtype;
  if (FAILED(hr = qv::com::CallMethod(ObjectOf(types.value), u"GetDefaultSubtype", {&name.value, 1}, &subtype.value))) {
    return Faced(hr);
  }
  if (!ObjectOf(subtype.value)) return E_POINTER;
  Held value;
  if (FAILED(hr = qv::com::GetProperty(ObjectOf(subtype.value), u"ID", &value.value))) return Faced(hr);
  id = CBstr(CBstr::FromVariant(value.value));
  return S_OK;
}
