#pragma once
// The conversion of one plain value to another type: the core under
// VariantChangeType(Ex) and the VarXxxFromYyy functions.
#include "platform/automation/hresult.h"
#include "platform/automation/locale.h"
#include "platform/automation/types.h"
#include "platform/automation/variant.h"

namespace qv::automation_detail {

struct ConvertOptions {
  const TextLocale* locale;
  bool alphaBool = false;  // bool to text as "True"/"False"
  ULONG dateFlags = 0;     // VAR_DATEVALUEONLY / VAR_TIMEVALUEONLY
};

// src holds a plain value (no VT_BYREF, no VT_ARRAY, no object); vt is a
// plain value type other than the object types. *out receives a value it
// owns; it is written only on success.
HRESULT ConvertPlainValue(const VARIANT& src, VARTYPE vt, const ConvertOptions& options, VARIANT* out);

}  // namespace qv::automation_detail
