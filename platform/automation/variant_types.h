#pragma once
// Which VARTYPEs are values, array elements and conversion targets; shared
// by the VARIANT and SAFEARRAY routines of this folder.
#include "platform/automation/types.h"

namespace qv::automation_detail {

// A type that a VARIANT may hold directly (VT_EMPTY and VT_NULL included).
bool IsPlainValueType(VARTYPE base);
// A type that SAFEARRAY elements may have.
bool IsArrayElementType(VARTYPE base);
// Any VARTYPE a VARIANT may hold, flags included.
bool IsValidVariantType(VARTYPE vt);
// Bytes of one array element, or of the value a VT_BYREF points at; 0 for
// types without a fixed size.
unsigned ValueSize(VARTYPE base);

}  // namespace qv::automation_detail
