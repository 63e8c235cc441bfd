/*
 * Fills VARIANTs that the object later clears itself, either by copying a source or by setting tag
 * and value on an empty one.
 */
#include "transport/wire/owned_variant.h"

#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"

namespace qv::transport {

OwnedVariant::OwnedVariant(const VARIANT& source) {
  // VariantCopy clears its destination first, so v_ must already be a valid empty variant.
  VariantInit(&v_);
  const HRESULT hr = VariantCopy(&v_, &source);
  if (FAILED(hr)) ThrowComError(hr);
}

OwnedVariant OwnedVariant::Int32(LONG value) {
  OwnedVariant v;
  v.v_.vt = VT_I4;
  v.v_.lVal = value;
  return v;
}

OwnedVariant OwnedVariant::Int64(LONGLONG value) {
  OwnedVariant v;
  v.v_.vt = VT_I8;
  v.v_.llVal = value;
  return v;
}

OwnedVariant OwnedVariant::Bool(bool value) {
  OwnedVariant v;
  v.v_.vt = VT_BOOL;
  v.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

OwnedVariant OwnedVariant::Text(std::u16string_view value) {
  OwnedVariant v;
  BSTR text = AllocBstr(value);
  // Checked before the tag is set, so on a throw v is still empty when destroyed.
  if (!text) ThrowComError(E_OUTOFMEMORY);
  v.v_.vt = VT_BSTR;
  v.v_.bstrVal = text;
  return v;
}

}  // namespace qv::transport
