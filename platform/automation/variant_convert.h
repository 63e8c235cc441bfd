#pragma once
// Conversions of single values, by the same rules as VariantChangeType.
//
// Text to number: blanks before and after are allowed, a sign in front,
// thousands separators within the whole part, the decimal separator, an
// exponent ("1.5E3"), or hexadecimal "&H1F" / octal "&O17". A hexadecimal
// or octal value is an unsigned bit pattern: integer targets read it in
// their own width ("&HFFFF" is -1 as VT_I2, 65535 as VT_I4); other targets
// read it as the narrowest of 16, 32 or 64 bits that holds it.
// Reals become integers by rounding half to even (2.5 -> 2, 3.5 -> 4).
// Errors: DISP_E_TYPEMISMATCH for text that is not a number,
// DISP_E_OVERFLOW for a number that does not fit.
//
// Booleans: as numbers -1 (true) and 0; any non-zero number is true.
// Text to bool accepts "True"/"False" in any case, or a number.
// VarBstrFromBool gives "True"/"False" whatever the flags; in
// VariantChangeType a bool becomes "True"/"False" only with
// VARIANT_ALPHABOOL, otherwise "-1"/"0" like any other number.
//
// Dates: see oledate.h for the DATE itself and locale.h for the patterns.
// As text a date gives the short date and the time, the date alone when the
// time is midnight, the time alone when the date part is 1899-12-30.
// VarDateFromStr reads the locale's order of day, month and year, and also
// a year-first form ("2015-03-02 07:05:09"); the time may follow the date
// or stand alone, with seconds optional and an AM/PM designator allowed.
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

// dwFlags of the date conversions.
constexpr ULONG VAR_TIMEVALUEONLY = 0x00000001;  // only the time of day
constexpr ULONG VAR_DATEVALUEONLY = 0x00000002;  // only the date
constexpr ULONG VAR_FOURDIGITYEARS = 0x00000040; // accepted; years are always shown in full
// dwFlags of the boolean conversions.
constexpr ULONG VAR_LOCALBOOL = 0x00000010;      // accepted; the words are always "True"/"False"

// Text to values.
HRESULT VarI1FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, CHAR* pcOut);
HRESULT VarUI1FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, BYTE* pbOut);
HRESULT VarI2FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, SHORT* psOut);
HRESULT VarUI2FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, USHORT* puiOut);
HRESULT VarI4FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, LONG* plOut);
HRESULT VarUI4FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, ULONG* pulOut);
HRESULT VarI8FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, LONGLONG* pi64Out);
HRESULT VarUI8FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, ULONGLONG* pui64Out);
HRESULT VarR4FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, float* pfltOut);
HRESULT VarR8FromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, double* pdblOut);
HRESULT VarCyFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, CY* pcyOut);
HRESULT VarDateFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut);
HRESULT VarBoolFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, VARIANT_BOOL* pboolOut);

// Values to text; *pbstrOut is a new BSTR that the caller frees.
HRESULT VarBstrFromI1(CHAR cIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
HRESULT VarBstrFromUI1(BYTE bVal, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
HRESULT VarBstrFromI2(SHORT iVal, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
HRESULT VarBstrFromUI2(USHORT uiIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
HRESULT VarBstrFromI4(LONG lIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
HRESULT VarBstrFromUI4(ULONG ulIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
HRESULT VarBstrFromI8(LONGLONG i64In, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
HRESULT VarBstrFromUI8(ULONGLONG ui64In, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
HRESULT VarBstrFromR4(float fltIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
HRESULT VarBstrFromR8(double dblIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
HRESULT VarBstrFromCy(CY cyIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
HRESULT VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
HRESULT VarBstrFromBool(VARIANT_BOOL boolIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);

// Comparison of two texts (null is empty), by UTF-16 code units, or without
// regard to case with NORM_IGNORECASE.
constexpr HRESULT VARCMP_LT = 0;
constexpr HRESULT VARCMP_EQ = 1;
constexpr HRESULT VARCMP_GT = 2;
constexpr HRESULT VARCMP_NULL = 3;
constexpr ULONG NORM_IGNORECASE = 0x00000001;
HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags);
