#pragma once
// Scalar VARIANTs the value tests pass in; they own nothing, so a caller
// never has to clear them.
#include "platform/automation/variant.h"

namespace qv::testing {

inline VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

inline VARIANT Short(SHORT value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I2;
  v.iVal = value;
  return v;
}

}  // namespace qv::testing
