/*
 * Classifies VARTYPE codes and gives the byte size of their values. IsPlainValueType holds the
 * basic list and the array and by-reference checks build on it, so a type added there is accepted
 * by all three checks but needs its own case in ValueSize.
 */
#include "platform/automation/variant_types.h"

#include "platform/automation/safearray.h"
#include "platform/automation/variant.h"

namespace qv::automation_detail {

bool IsPlainValueType(VARTYPE base) {
  switch (base) {
    case VT_EMPTY: case VT_NULL: case VT_I1: case VT_I2: case VT_I4: case VT_I8:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_INT: case VT_UINT:
    case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR: case VT_BOOL:
    case VT_ERROR: case VT_DISPATCH: case VT_UNKNOWN:
      return true;
    default:
      return false;
  }
}

bool IsArrayElementType(VARTYPE base) {
  return base == VT_VARIANT || (IsPlainValueType(base) && base != VT_EMPTY && base != VT_NULL);
}

bool IsValidVariantType(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  // What remains beside the base type must be exactly one of these flag combinations. VT_VARIANT
  // alone is refused, while VT_VARIANT | VT_BYREF and VT_VARIANT | VT_ARRAY pass.
  switch (vt & ~VT_TYPEMASK) {
    case 0:
      return IsPlainValueType(base);
    case VT_ARRAY:
    case VT_ARRAY | VT_BYREF:
      return IsArrayElementType(base);
    case VT_BYREF:
      return base == VT_VARIANT || (IsPlainValueType(base) && base != VT_EMPTY && base != VT_NULL);
    default:
      return false;
  }
}

unsigned ValueSize(VARTYPE base) {
  switch (base) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    // The size of the pointer, not of the text behind it.
    case VT_BSTR: return sizeof(BSTR);
    case VT_DISPATCH: case VT_UNKNOWN: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

}  // namespace qv::automation_detail
