#pragma once
// Arguments of a late-bound call, made as a script passes them: the caller
// owns each and clears it after the call (a text's BSTR with it).
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"

namespace qv::testing {

inline VARIANT NumberArg(LONG number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

inline VARIANT TextArg(const char16_t* text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(text);
  return value;
}

inline VARIANT DateArg(DATE day) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DATE;
  value.date = day;
  return value;
}

// Null: "none" where a member takes an optional key, e.g. a new item of
// a factory's AddItem.
inline VARIANT NullArg() {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_NULL;
  return value;
}

}  // namespace qv::testing
