/*
 * Asks a caller's COM object, through QueryInterface, what the link and trace factories must know
 * of it: its id, its type code and whether it is a defect. ObjectIn first picks the object out of
 * a VARIANT. It adds no reference, so the pointer is good only as long as the VARIANT keeps the
 * object.
 */
#include "client/framework/link_factories/link_targets.h"

#include "client/idl/defects.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"

HRESULT EntityIdOf(IUnknown* object, LONG& id) {
  id = -1;
  CComPtr<IBaseField> entity;
  if (!object || FAILED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity))) || !entity) {
    return E_NOINTERFACE;
  }
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = entity->get_ID(&value);
  // An id held as text, such as "42", becomes the LONG 42; when it cannot be converted, id stays
  // -1 and the error is returned.
  if (SUCCEEDED(hr)) hr = VariantChangeType(&value, &value, 0, VT_I4);
  if (SUCCEEDED(hr)) id = value.lVal;
  VariantClear(&value);
  return hr;
}

bool IsEntityOfType(IUnknown* object, LONG typeCode) {
  CComPtr<_IBaseFieldInternal2> face;
  if (!object || FAILED(object->QueryInterface(_IBaseFieldInternal2::kIid, reinterpret_cast<void**>(&face))) || !face) {
    return false;
  }
  LONG type = 0;
  return SUCCEEDED(face->get_ObjectType(&type)) && type == typeCode;
}

bool IsDefect(IUnknown* object) {
  CComPtr<IBug> defect;
  return object && SUCCEEDED(object->QueryInterface(IBug::kIid, reinterpret_cast<void**>(&defect))) && defect;
}

IUnknown* ObjectIn(const VARIANT& value) {
  switch (value.vt) {
    case VT_DISPATCH:
      return value.pdispVal;
    case VT_UNKNOWN:
      return value.punkVal;
    case VT_BYREF | VT_DISPATCH:
      return value.ppdispVal ? *value.ppdispVal : nullptr;
    case VT_BYREF | VT_UNKNOWN:
      return value.ppunkVal ? *value.ppunkVal : nullptr;
    default:
      return nullptr;
  }
}
