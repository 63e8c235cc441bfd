#pragma once
// Arguments of a late-bound call, made as a script passes them: the caller
// owns each and clears it after the call (a text's BSTR with it).
#include <string_view>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/safearray.h"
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

// A text as the client's own strings hand one out: an empty text is a null
// BSTR, which some members answer otherwise than an empty one.
inline VARIANT TextOrNullArg(std::u16string_view text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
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

// The object, with a reference of its own that clearing the value releases.
inline VARIANT ObjectArg(IDispatch* object) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  object->AddRef();
  return value;
}

// An array of numbers, as a script hands a list of ids.
inline VARIANT NumbersArg(const std::vector<LONG>& numbers) {
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_VARIANT;
  array.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(numbers.size()));
  for (LONG i = 0; i < static_cast<LONG>(numbers.size()); ++i) {
    VARIANT value = NumberArg(numbers[static_cast<std::size_t>(i)]);
    SafeArrayPutElement(array.parray, &i, &value);
  }
  return array;
}

// An array of the values, as a script hands AddItem one; the values are
// taken (cleared into the array).
inline VARIANT ArrayArg(std::vector<VARIANT> values) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
  for (LONG at = 0; at < static_cast<LONG>(values.size()); ++at) {
    SafeArrayPutElement(array, &at, &values[at]);
    VariantClear(&values[at]);
  }
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_ARRAY | VT_VARIANT;
  value.parray = array;
  return value;
}

}  // namespace qv::testing
