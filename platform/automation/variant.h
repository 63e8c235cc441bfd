#pragma once
// VARIANT: the self-describing value that crosses every late-bound call.
//
// Ownership: a VARIANT owns its BSTR, its interface reference and its
// SAFEARRAY; it never owns what a VT_BYREF value points at. Every VARIANT
// must be VariantInit'ed before use and VariantClear'ed when done.
//
// Conversions (VariantChangeType(Ex)) follow the automation rules; see
// variant_convert.h for the per-type functions and locale.h for the text
// forms of numbers and dates.
#include "platform/automation/bstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,  // not supported as a value: DISP_E_BADVARTYPE
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  // Type descriptions only (type libraries), never the type of a value.
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_INT_PTR = 37,
  VT_UINT_PTR = 38,
  // Flags combined with a base type.
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    // VT_BYREF forms: pointers to values that the VARIANT does not own.
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    CY* pcyVal;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
  };
};

using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
using LPVARIANTARG = VARIANT*;

// Flags of VariantChangeType(Ex).
constexpr USHORT VARIANT_NOVALUEPROP = 0x01;     // objects are not asked for their default value
constexpr USHORT VARIANT_ALPHABOOL = 0x02;       // bool to text gives "True"/"False", not "-1"/"0"
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;  // accepted; there are no user overrides here
constexpr USHORT VARIANT_LOCALBOOL = 0x10;       // accepted; the words are always "True"/"False"

// Sets VT_EMPTY without looking at the old contents.
void VariantInit(VARIANTARG* pvarg);

// Releases what the VARIANT owns and leaves it VT_EMPTY. DISP_E_BADVARTYPE
// for a type that is not a value type, DISP_E_ARRAYISLOCKED for a locked
// array (the VARIANT is then left as it was).
HRESULT VariantClear(VARIANTARG* pvarg);

// Clears the destination, then copies deeply: a new BSTR of the same length,
// interfaces AddRef'd, arrays copied element by element. VT_BYREF values are
// copied as the same pointer.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);

// As VariantCopy, but a VT_BYREF source is copied as the value it points
// at. The source and destination may be the same VARIANT.
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);

// Converts the source (dereferenced when VT_BYREF) to type vt. The
// destination may be the source. On failure the destination is unchanged.
// Results: DISP_E_TYPEMISMATCH when the value cannot become that type
// (unparsable text, VT_NULL to anything but VT_NULL, objects without a
// default value), DISP_E_OVERFLOW when it can but does not fit,
// DISP_E_BADVARTYPE for a type code that is not a value type.
// Text and dates use the user locale (locale.h); VariantChangeTypeEx uses
// the locale that lcid names.
// Objects: to VT_DISPATCH / VT_UNKNOWN by QueryInterface (VT_EMPTY gives a
// null pointer); to a value through their default member (property get of
// DISPID_VALUE), unless VARIANT_NOVALUEPROP is given.
// VT_EMPTY reads as 0, "" or false; only VT_EMPTY becomes VT_EMPTY, and only
// VT_EMPTY or VT_NULL becomes VT_NULL. VT_ERROR and arrays become nothing but
// themselves.
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                          VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid,
                            USHORT wFlags, VARTYPE vt);
