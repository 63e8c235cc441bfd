/*
 * Converts in two stages: the source VARIANT is first reduced to a Number, and a routine for the
 * target type then rounds it and checks its range. Text stays unparsed in the Number, because the
 * target decides how to read it: as a number, a bit pattern of a given width, a date or a truth
 * word. Conversion to text skips the Number and formats straight from the source, since the
 * original type decides the format. Results are built in a local VARIANT and reach the caller only
 * on success.
 */
#include "platform/automation/value_convert.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/automation/date_text.h"
#include "platform/automation/number_text.h"
#include "platform/automation/oledate.h"
#include "platform/text/case.h"

namespace qv::automation_detail {

namespace {

// A source value reduced to what the numeric targets need.
struct Number {
  // The kind tells which one of the fields below is meaningful; the factories leave the others at
  // zero.
  enum class Kind { kInteger, kReal, kCurrency, kText } kind;
  // 128 bits hold both the signed and the unsigned 64-bit range, so limits can be compared without
  // wrapping.
  __int128 integer = 0;
  double real = 0;
  std::int64_t currency = 0;  // scaled by 10,000
  // Points into the source's BSTR and owns nothing, so a Number must not outlive the VARIANT it
  // was made from.
  std::u16string_view text;

  static Number Integer(__int128 v) { return Number{Kind::kInteger, v, 0, 0, {}}; }
  static Number Real(double v) { return Number{Kind::kReal, 0, v, 0, {}}; }
  static Number Currency(std::int64_t v) { return Number{Kind::kCurrency, 0, 0, v, {}}; }
  static Number Text(std::u16string_view v) { return Number{Kind::kText, 0, 0, 0, v}; }
};

// VT_NULL and VT_ERROR have no case here, so they end as a type mismatch for every numeric target.
HRESULT ToNumber(const VARIANT& v, Number* n) {
  switch (v.vt) {
    case VT_EMPTY: *n = Number::Integer(0); return S_OK;
    // The cast makes the byte 0xFF read as -1 whether or not CHAR is signed on the platform.
    case VT_I1: *n = Number::Integer(static_cast<signed char>(v.cVal)); return S_OK;
    case VT_UI1: *n = Number::Integer(v.bVal); return S_OK;
    case VT_I2: *n = Number::Integer(v.iVal); return S_OK;
    case VT_UI2: *n = Number::Integer(v.uiVal); return S_OK;
    case VT_I4: *n = Number::Integer(v.lVal); return S_OK;
    case VT_UI4: *n = Number::Integer(v.ulVal); return S_OK;
    case VT_I8: *n = Number::Integer(v.llVal); return S_OK;
    case VT_UI8: *n = Number::Integer(v.ullVal); return S_OK;
    case VT_INT: *n = Number::Integer(v.intVal); return S_OK;
    case VT_UINT: *n = Number::Integer(v.uintVal); return S_OK;
    // Whatever nonzero pattern boolVal holds, true counts as -1.
    case VT_BOOL: *n = Number::Integer(v.boolVal ? -1 : 0); return S_OK;
    case VT_R4: *n = Number::Real(v.fltVal); return S_OK;
    case VT_R8: *n = Number::Real(v.dblVal); return S_OK;
    case VT_DATE: *n = Number::Real(v.date); return S_OK;
    case VT_CY: *n = Number::Currency(v.cyVal.int64); return S_OK;
    case VT_BSTR: *n = Number::Text(qv::BstrView(v.bstrVal)); return S_OK;
    default: return DISP_E_TYPEMISMATCH;
  }
}

// A bit pattern read as the narrowest signed integer of 16, 32 or 64 bits.
__int128 NarrowestSigned(std::uint64_t bits) {
  // Each width is tried in turn: 0x7FFF gives 32767, 0xFFFF gives -1, and 0x10000 no longer fits
  // 16 bits, so it is read as 32 bits and stays 65536.
  if (bits <= 0xFFFF) return static_cast<std::int16_t>(bits);
  if (bits <= 0xFFFFFFFF) return static_cast<std::int32_t>(bits);
  return static_cast<std::int64_t>(bits);
}

// Text that does not parse is a type mismatch, not an overflow. The locale pointer is dereferenced
// unchecked, so the options must carry one.
HRESULT ParseText(std::u16string_view text, const ConvertOptions& o, ParsedNumber* parsed) {
  auto n = ParseNumberText(text, *o.locale);
  if (!n) return DISP_E_TYPEMISMATCH;
  *parsed = std::move(*n);
  return S_OK;
}

// Integer in [lo, hi]; width is the target's bit count (for bit patterns).
HRESULT ToInteger(const Number& n, const ConvertOptions& o, __int128 lo, __int128 hi, int width,
                  __int128* out) {
  __int128 value = 0;
  switch (n.kind) {
    case Number::Kind::kInteger:
      value = n.integer;
      break;
    case Number::Kind::kReal: {
      // NaN has to go before the range test: it compares false with both limits and would reach
      // the integer cast, which is undefined for it.
      if (!std::isfinite(n.real)) return DISP_E_OVERFLOW;
      // Ties go to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
      const double rounded = RoundHalfEven(n.real);
      // Compare as long double, which holds every 64-bit integer exactly.
      const long double r = rounded;
      if (r < static_cast<long double>(lo) || r > static_cast<long double>(hi)) return DISP_E_OVERFLOW;
      value = static_cast<__int128>(r);
      break;
    }
    case Number::Kind::kCurrency: {
      // Division truncates toward zero and the remainder keeps the sign. 25000 (2.5) leaves 2 and
      // 5000, and as 2 is even it stays; 35000 (3.5) leaves 3 and 5000 and goes up to 4; -25001
      // leaves -2 and -5001 and goes to -3.
      __int128 whole = n.currency / 10000;
      const std::int64_t rest = n.currency % 10000;
      const std::int64_t magnitude = rest < 0 ? -rest : rest;
      if (magnitude > 5000 || (magnitude == 5000 && (whole & 1) != 0)) whole += rest < 0 ? -1 : 1;
      value = whole;
      break;
    }
    case Number::Kind::kText: {
      ParsedNumber p;
      if (const HRESULT hr = ParseText(n.text, o, &p); FAILED(hr)) return hr;
      if (p.isBitPattern) {
        // The shift is done in 128 bits because width can be 64. For a 16-bit target the limit is
        // 0xFFFF; that pattern becomes 65535 - 65536 = -1 for a signed target, while an unsigned
        // one keeps 65535.
        const unsigned __int128 limit = (static_cast<unsigned __int128>(1) << width) - 1;
        if (p.bitsTooWide || p.bits > limit) return DISP_E_OVERFLOW;
        value = p.bits;
        // Signed targets read the pattern in two's complement.
        if (lo < 0 && value > hi) value -= static_cast<__int128>(1) << width;
      } else {
        // Digits that give no integer here count as too large, since the text itself has already
        // parsed.
        const auto rounded = RoundToInteger(p, 0);
        if (!rounded) return DISP_E_OVERFLOW;
        value = *rounded;
      }
      break;
    }
  }
  // The only range check for integer, currency and decimal text values, so those branches may
  // leave a value outside the target's limits.
  if (value < lo || value > hi) return DISP_E_OVERFLOW;
  *out = value;
  return S_OK;
}

// Applies no range limit of its own to integers, reals or currency; the VT_R4 and VT_DATE targets
// add theirs afterwards. 64-bit integers beyond 2^53 may lose their lowest digits.
HRESULT ToReal(const Number& n, const ConvertOptions& o, double* out) {
  switch (n.kind) {
    case Number::Kind::kInteger: *out = static_cast<double>(n.integer); return S_OK;
    case Number::Kind::kReal: *out = n.real; return S_OK;
    case Number::Kind::kCurrency: *out = static_cast<double>(n.currency) / 10000.0; return S_OK;
    case Number::Kind::kText: {
      ParsedNumber p;
      if (const HRESULT hr = ParseText(n.text, o, &p); FAILED(hr)) return hr;
      // A double has no bit width to read the pattern by, so its own size decides: 0xFFFF becomes
      // -1.0, not 65535.0.
      if (p.isBitPattern) {
        if (p.bitsTooWide) return DISP_E_OVERFLOW;
        *out = static_cast<double>(NarrowestSigned(p.bits));
        return S_OK;
      }
      const auto value = ToDouble(p);
      if (!value) return DISP_E_OVERFLOW;
      *out = *value;
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

// Yields the amount scaled by 10,000, the form in which CY stores it.
HRESULT ToCurrency(const Number& n, const ConvertOptions& o, std::int64_t* out) {
  constexpr __int128 kMin = std::numeric_limits<std::int64_t>::min();
  constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max();
  __int128 value = 0;
  switch (n.kind) {
    case Number::Kind::kInteger:
      // Cannot overflow: the largest 64-bit value times 10,000 is about 1.8e23, far within 128
      // bits. The check at the end rejects what CY cannot hold.
      value = n.integer * 10000;
      break;
    case Number::Kind::kReal: {
      if (!std::isfinite(n.real)) return DISP_E_OVERFLOW;
      // Rounding comes after scaling, so it acts on the fourth decimal: 1.23456 becomes 12345.6
      // and then 12346.
      const long double scaled = RoundHalfEven(n.real * 10000.0);
      // The upper bound is 2^63 itself and is excluded, because a double cannot represent 2^63 -
      // 1. The lower bound, -2^63, is exact and allowed.
      if (scaled < static_cast<long double>(kMin) || scaled >= 9223372036854775808.0L) {
        return DISP_E_OVERFLOW;
      }
      value = static_cast<__int128>(scaled);
      break;
    }
    case Number::Kind::kCurrency:
      value = n.currency;
      break;
    case Number::Kind::kText: {
      ParsedNumber p;
      if (const HRESULT hr = ParseText(n.text, o, &p); FAILED(hr)) return hr;
      if (p.isBitPattern) {
        if (p.bitsTooWide) return DISP_E_OVERFLOW;
        value = NarrowestSigned(p.bits) * 10000;
      } else {
        // Asks for four decimal places, so the integer that comes back is already in CY units.
        const auto rounded = RoundToInteger(p, 4);
        if (!rounded) return DISP_E_OVERFLOW;
        value = *rounded;
      }
      break;
    }
  }
  if (value < kMin || value > kMax) return DISP_E_OVERFLOW;
  *out = static_cast<std::int64_t>(value);
  return S_OK;
}

HRESULT ToBool(const Number& n, const ConvertOptions& o, bool* out) {
  switch (n.kind) {
    case Number::Kind::kInteger: *out = n.integer != 0; return S_OK;
    // Nothing is rounded first, so 0.4 is true although it would become 0 as an integer. NaN is
    // true as well, since it differs from 0.
    case Number::Kind::kReal: *out = n.real != 0; return S_OK;
    case Number::Kind::kCurrency: *out = n.currency != 0; return S_OK;
    case Number::Kind::kText: {
      // The two words are tried before the number parser, which sees only what matches neither.
      // They are the same for every locale.
      const std::u16string_view word = TrimBlanks(n.text);
      if (qv::text::EqualsNoCase(word, u"True")) {
        *out = true;
        return S_OK;
      }
      if (qv::text::EqualsNoCase(word, u"False")) {
        *out = false;
        return S_OK;
      }
      // For decimal text the test is whether any digits are left, so it relies on the parser
      // keeping none for zero. A bit pattern too wide to store counts as true instead of
      // overflowing.
      ParsedNumber p;
      if (const HRESULT hr = ParseText(n.text, o, &p); FAILED(hr)) return hr;
      *out = p.isBitPattern ? (p.bitsTooWide || p.bits != 0) : !p.digits.empty();
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT ToDate(const Number& n, const ConvertOptions& o, DATE* out) {
  // Text goes to the date parser alone; the date flags play no part for the other kinds.
  if (n.kind == Number::Kind::kText) return ParseDateText(n.text, o.dateFlags, *o.locale, out);
  double value;
  if (const HRESULT hr = ToReal(n, o, &value); FAILED(hr)) return hr;
  // Written as a negated "inside" test so that NaN, which fails both comparisons, is rejected too.
  // Both limits are themselves out of range.
  if (!(value > kOleDateLowerLimit && value < kOleDateUpperLimit)) return DISP_E_OVERFLOW;
  *out = value;
  return S_OK;
}

// Reads the VARIANT itself because a Number no longer tells the types apart: VT_R4 and VT_R8 are
// formatted with different arguments, and a VT_DATE would look like any other real.
HRESULT ToText(const VARIANT& src, const ConvertOptions& o, BSTR* out) {
  std::u16string text;
  switch (src.vt) {
    // The text stays empty, so an empty value becomes a string of length zero.
    case VT_EMPTY: break;
    case VT_I1: text = FormatInteger(static_cast<signed char>(src.cVal)); break;
    case VT_UI1: text = FormatInteger(src.bVal); break;
    case VT_I2: text = FormatInteger(src.iVal); break;
    case VT_UI2: text = FormatInteger(src.uiVal); break;
    case VT_I4: text = FormatInteger(src.lVal); break;
    case VT_UI4: text = FormatInteger(src.ulVal); break;
    case VT_I8: text = FormatInteger(src.llVal); break;
    case VT_UI8: text = FormatInteger(src.ullVal); break;
    case VT_INT: text = FormatInteger(src.intVal); break;
    case VT_UINT: text = FormatInteger(src.uintVal); break;
    case VT_R4: text = FormatReal(src.fltVal, 7, *o.locale); break;
    case VT_R8: text = FormatReal(src.dblVal, 15, *o.locale); break;
    case VT_CY: text = FormatCurrency(src.cyVal.int64, *o.locale); break;
    case VT_DATE:
      if (const HRESULT hr = FormatDateText(src.date, o.dateFlags, *o.locale, &text); FAILED(hr)) {
        return hr;
      }
      break;
    case VT_BOOL:
      if (o.alphaBool) {
        text = src.boolVal ? u"True" : u"False";
      } else {
        text = src.boolVal ? u"-1" : u"0";
      }
      break;
    // Goes through a copy, so the result is a new BSTR that shares nothing with the source.
    case VT_BSTR: text = qv::BstrView(src.bstrVal); break;
    default: return DISP_E_TYPEMISMATCH;
  }
  *out = qv::AllocBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Takes the limits and the bit width from T, so the field passed in decides the range. *out is
// untouched on failure.
template <class T>
HRESULT ToIntegerOf(const Number& n, const ConvertOptions& o, T* out) {
  __int128 value;
  const HRESULT hr = ToInteger(n, o, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                               static_cast<int>(sizeof(T) * 8), &value);
  if (SUCCEEDED(hr)) *out = static_cast<T>(value);
  return hr;
}

}  // namespace

HRESULT ConvertPlainValue(const VARIANT& src, VARTYPE vt, const ConvertOptions& o, VARIANT* out) {
  VARIANT result;
  VariantInit(&result);
  result.vt = vt;
  // Must come before the same-type shortcut: text to text needs its own allocation, or source and
  // result would both free one BSTR.
  if (vt == VT_BSTR) {
    if (const HRESULT hr = ToText(src, o, &result.bstrVal); FAILED(hr)) return hr;
    *out = result;
    return S_OK;
  }
  // A bitwise copy is enough, as no plain type other than VT_BSTR owns memory. The value is not
  // checked again, so a date or a NaN passes as it is.
  if (src.vt == vt && vt != VT_BSTR) {
    *out = src;
    return S_OK;
  }
  // Nothing but itself comes from or goes to these.
  if (vt == VT_EMPTY || vt == VT_NULL) {
    // Equal types have already returned, so the one conversion that gets through here is VT_EMPTY
    // to VT_NULL.
    if (src.vt != VT_EMPTY && src.vt != VT_NULL) return DISP_E_TYPEMISMATCH;
    if (vt == VT_EMPTY && src.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
    *out = result;
    return S_OK;
  }
  if (vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  Number n;
  if (const HRESULT hr = ToNumber(src, &n); FAILED(hr)) return hr;
  // Stays in place for a target type that has no case below.
  HRESULT hr = DISP_E_TYPEMISMATCH;
  switch (vt) {
    case VT_I1: {
      // A signed char is used because the limits of a plain char depend on the platform; where it
      // is unsigned, -1 would be refused.
      signed char c = 0;
      hr = ToIntegerOf(n, o, &c);
      result.cVal = static_cast<CHAR>(c);
      break;
    }
    case VT_UI1: hr = ToIntegerOf(n, o, &result.bVal); break;
    case VT_I2: hr = ToIntegerOf(n, o, &result.iVal); break;
    case VT_UI2: hr = ToIntegerOf(n, o, &result.uiVal); break;
    case VT_I4: hr = ToIntegerOf(n, o, &result.lVal); break;
    case VT_UI4: hr = ToIntegerOf(n, o, &result.ulVal); break;
    case VT_I8: hr = ToIntegerOf(n, o, &result.llVal); break;
    case VT_UI8: hr = ToIntegerOf(n, o, &result.ullVal); break;
    case VT_INT: hr = ToIntegerOf(n, o, &result.intVal); break;
    case VT_UINT: hr = ToIntegerOf(n, o, &result.uintVal); break;
    case VT_R8: hr = ToReal(n, o, &result.dblVal); break;
    case VT_R4: {
      double value = 0;
      hr = ToReal(n, o, &value);
      // Only finite values can overflow here; infinity and NaN carry over to the float.
      if (SUCCEEDED(hr) && std::isfinite(value) && std::fabs(value) > FLT_MAX) hr = DISP_E_OVERFLOW;
      result.fltVal = static_cast<float>(value);
      break;
    }
    case VT_CY: hr = ToCurrency(n, o, &result.cyVal.int64); break;
    case VT_DATE: hr = ToDate(n, o, &result.date); break;
    case VT_BOOL: {
      bool value = false;
      hr = ToBool(n, o, &value);
      result.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    }
    default: break;
  }
  if (FAILED(hr)) return hr;
  *out = result;
  return S_OK;
}

}  // namespace qv::automation_detail
