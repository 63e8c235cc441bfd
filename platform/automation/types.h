#pragma once
// Fixed-size scalar types under the familiar names that the object model and
// the transport use in their signatures. Widths are those of the original
// 32-bit-long data model: LONG and DWORD are 32 bits on every build here.
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using CHAR = char;
using BOOL = std::int32_t;   // non-zero is true
using LCID = std::uint32_t;
using SCODE = std::int32_t;
using DISPID = std::int32_t;
using MEMBERID = DISPID;
using VARTYPE = std::uint16_t;

// Wide text is UTF-16 on every platform of this code base (never wchar_t).
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;

// A BSTR points at the first character of a length-prefixed, NUL-terminated
// UTF-16 buffer; a null BSTR reads as empty text.
using BSTR = OLECHAR*;

// Automation booleans: -1 is true, 0 is false.
using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Automation date: days since 1899-12-30, the fraction is the time of day.
using DATE = double;

// Currency: a 64-bit integer scaled by 10,000.
union CY {
  struct {
    std::uint32_t Lo;
    std::int32_t Hi;
  } s;
  LONGLONG int64;
};

// Calendar time with milliseconds; wDayOfWeek counts from Sunday = 0.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_INVARIANT = 0x007F;
