/*
 * Gives single C++ values a direct route to and from text without the caller building a VARIANT.
 * Each conversion wraps its argument in a temporary VARIANT, sends it through the shared
 * plain-value conversion with the locale and flags, and unwraps the result. The exported functions
 * choose only the type code and the matching C++ type, and the two must agree because values move
 * in and out of the union as raw bytes. String comparison stands apart and uses none of this.
 */
#include "platform/automation/variant_convert.h"

#include <cstring>

#include "platform/automation/locale.h"
#include "platform/automation/value_convert.h"
#include "platform/automation/variant.h"
#include "platform/text/case.h"

using qv::automation_detail::ConvertOptions;
using qv::automation_detail::ConvertPlainValue;

namespace {

HRESULT Convert(const VARIANT& source, VARTYPE vt, LCID lcid, ULONG dwFlags, bool alphaBool,
                VARIANT* result) {
  // Held in a local because the options borrow the pointer for the length of the conversion.
  const auto locale = qv::LocaleForLcid(lcid);
  ConvertOptions options{locale.get()};
  options.alphaBool = alphaBool;
  // Other flag bits are dropped here, so callers may pass them without effect.
  options.dateFlags = dwFlags & (VAR_DATEVALUEONLY | VAR_TIMEVALUEONLY);
  return ConvertPlainValue(source, vt, options, result);
}

// T must be the C++ type that vt stores, since sizeof(T) bytes are taken from the result. *out is
// written only on success.
template <class T>
HRESULT FromText(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, VARTYPE vt, T* out) {
  if (!strIn || !out) return E_INVALIDARG;
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  // The conversion expects a real BSTR with a stored length, so the plain string is copied. The
  // copy ends at the first null character.
  source.bstrVal = SysAllocString(strIn);
  if (!source.bstrVal) return E_OUTOFMEMORY;
  VARIANT result;
  // The result needs no VariantInit, because the conversion writes it whole on success and it is
  // not read otherwise.
  const HRESULT hr = Convert(source, vt, lcid, dwFlags, false, &result);
  VariantClear(&source);
  // All union members start at the same address, so copying from llVal fetches whichever one was
  // set. The targets used here own no memory, so the result needs no clearing.
  if (SUCCEEDED(hr)) std::memcpy(out, &result.llVal, sizeof(T));
  return hr;
}

// The source is never cleared, which holds only while T is a type that owns nothing; a BSTR or an
// interface pointer would need more care.
template <class T>
HRESULT ToText(T value, VARTYPE vt, LCID lcid, ULONG dwFlags, bool alphaBool, BSTR* out) {
  if (!out) return E_INVALIDARG;
  VARIANT source;
  VariantInit(&source);
  source.vt = vt;
  std::memcpy(&source.llVal, &value, sizeof(T));
  VARIANT result;
  const HRESULT hr = Convert(source, VT_BSTR, lcid, dwFlags, alphaBool, &result);
  // Hands the new BSTR to the caller, who must free it; for that reason the result is not cleared.
  if (SUCCEEDED(hr)) *out = result.bstrVal;
  return hr;
}

}  // namespace

HRESULT VarI1FromStr(const OLECHAR* s, LCID l, ULONG f, CHAR* o) { return FromText(s, l, f, VT_I1, o); }
// The type code sets the range, so "300" overflows here but is accepted by the 16-bit function
// below.
HRESULT VarUI1FromStr(const OLECHAR* s, LCID l, ULONG f, BYTE* o) { return FromText(s, l, f, VT_UI1, o); }
HRESULT VarI2FromStr(const OLECHAR* s, LCID l, ULONG f, SHORT* o) { return FromText(s, l, f, VT_I2, o); }
HRESULT VarUI2FromStr(const OLECHAR* s, LCID l, ULONG f, USHORT* o) { return FromText(s, l, f, VT_UI2, o); }
HRESULT VarI4FromStr(const OLECHAR* s, LCID l, ULONG f, LONG* o) { return FromText(s, l, f, VT_I4, o); }
HRESULT VarUI4FromStr(const OLECHAR* s, LCID l, ULONG f, ULONG* o) { return FromText(s, l, f, VT_UI4, o); }
HRESULT VarI8FromStr(const OLECHAR* s, LCID l, ULONG f, LONGLONG* o) { return FromText(s, l, f, VT_I8, o); }
HRESULT VarUI8FromStr(const OLECHAR* s, LCID l, ULONG f, ULONGLONG* o) { return FromText(s, l, f, VT_UI8, o); }
HRESULT VarR4FromStr(const OLECHAR* s, LCID l, ULONG f, float* o) { return FromText(s, l, f, VT_R4, o); }
HRESULT VarR8FromStr(const OLECHAR* s, LCID l, ULONG f, double* o) { return FromText(s, l, f, VT_R8, o); }
HRESULT VarCyFromStr(const OLECHAR* s, LCID l, ULONG f, CY* o) { return FromText(s, l, f, VT_CY, o); }
// The only function of this group whose result depends on the flags, as the other targets do not
// look at the date bits.
HRESULT VarDateFromStr(const OLECHAR* s, LCID l, ULONG f, DATE* o) { return FromText(s, l, f, VT_DATE, o); }
// Accepts the words True and False in any case as well as numbers; "2" gives VARIANT_TRUE.
HRESULT VarBoolFromStr(const OLECHAR* s, LCID l, ULONG f, VARIANT_BOOL* o) { return FromText(s, l, f, VT_BOOL, o); }

HRESULT VarBstrFromI1(CHAR v, LCID l, ULONG f, BSTR* o) { return ToText(v, VT_I1, l, f, false, o); }
HRESULT VarBstrFromUI1(BYTE v, LCID l, ULONG f, BSTR* o) { return ToText(v, VT_UI1, l, f, false, o); }
HRESULT VarBstrFromI2(SHORT v, LCID l, ULONG f, BSTR* o) { return ToText(v, VT_I2, l, f, false, o); }
HRESULT VarBstrFromUI2(USHORT v, LCID l, ULONG f, BSTR* o) { return ToText(v, VT_UI2, l, f, false, o); }
HRESULT VarBstrFromI4(LONG v, LCID l, ULONG f, BSTR* o) { return ToText(v, VT_I4, l, f, false, o); }
HRESULT VarBstrFromUI4(ULONG v, LCID l, ULONG f, BSTR* o) { return ToText(v, VT_UI4, l, f, false, o); }
HRESULT VarBstrFromI8(LONGLONG v, LCID l, ULONG f, BSTR* o) { return ToText(v, VT_I8, l, f, false, o); }
HRESULT VarBstrFromUI8(ULONGLONG v, LCID l, ULONG f, BSTR* o) { return ToText(v, VT_UI8, l, f, false, o); }
HRESULT VarBstrFromR4(float v, LCID l, ULONG f, BSTR* o) { return ToText(v, VT_R4, l, f, false, o); }
HRESULT VarBstrFromR8(double v, LCID l, ULONG f, BSTR* o) { return ToText(v, VT_R8, l, f, false, o); }
HRESULT VarBstrFromCy(CY v, LCID l, ULONG f, BSTR* o) { return ToText(v, VT_CY, l, f, false, o); }
HRESULT VarBstrFromDate(DATE v, LCID l, ULONG f, BSTR* o) { return ToText(v, VT_DATE, l, f, false, o); }
// Asks for words, so the result is "True" or "False", whereas VariantChangeType gives "-1" or "0"
// unless VARIANT_ALPHABOOL is set.
HRESULT VarBstrFromBool(VARIANT_BOOL v, LCID l, ULONG f, BSTR* o) { return ToText(v, VT_BOOL, l, f, true, o); }

// The locale is ignored and NORM_IGNORECASE is the only flag with an effect. The order comes back
// as a VARCMP code, so test for those values rather than for success.
HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID, ULONG dwFlags) {
  const std::u16string_view left = qv::BstrView(bstrLeft);
  const std::u16string_view right = qv::BstrView(bstrRight);
  // Without the flag the order is that of the UTF-16 code units, so "Z" (0x5A) sorts before "a"
  // (0x61).
  const std::strong_ordering order =
      (dwFlags & NORM_IGNORECASE) ? qv::text::CompareNoCase(left, right) : left <=> right;
  if (order < 0) return VARCMP_LT;
  if (order > 0) return VARCMP_GT;
  return VARCMP_EQ;
}
