/*
 * Reads and compares the VARIANT inside OwnedVariant without changing it.
 */
#include "client/entities/customization/fields/field_state.h"

namespace qv::customization {

bool OwnedVariant::AsLong(LONG& value) const {
  switch (value_.vt) {
    case VT_I4:
      value = value_.lVal;
      return true;
    case VT_I2:
      value = value_.iVal;
      return true;
    default: {
      VARIANT converted;
      VariantInit(&converted);
      // VT_EMPTY is ruled out first because VariantChangeType would turn it into 0, and a field
      // without a root would seem to have root 0.
      if (value_.vt == VT_EMPTY || value_.vt == VT_NULL ||
          FAILED(VariantChangeType(&converted, &value_, 0, VT_I4))) {
        return false;
      }
      value = converted.lVal;
      return true;
    }
  }
}

bool OwnedVariant::Equals(const VARIANT& other) const {
  // No conversion is tried: a VT_I2 of 5 and a VT_I4 of 5 are not equal. Types outside the switch
  // are never equal, even with the same content.
  if (value_.vt != other.vt) return false;
  switch (value_.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_I2:
      return value_.iVal == other.iVal;
    case VT_I4:
      return value_.lVal == other.lVal;
    case VT_R8:
      return value_.dblVal == other.dblVal;
    case VT_BOOL:
      return value_.boolVal == other.boolVal;
    case VT_BSTR:
      return CBstr(value_.bstrVal).Str() == CBstr(other.bstrVal).Str();
    default:
      return false;
  }
}

}  // namespace qv::customization
