#pragma once
// Taking automation arguments apart and handing results back.
#include "client/core/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/safearray.h"
#include "platform/automation/types.h"
#include "platform/automation/variant.h"

// Appends the elements of an array of VARIANTs, separated by ","; 16- and
// 32-bit integers in decimal. Any other element still adds its value as a
// 32-bit integer (0 when it has none) and makes the result E_INVALIDARG.
HRESULT SafeArrayToCommaList(SAFEARRAY* array, CBstr& list);
// The array of VARIANTs a VARIANT holds (by value or by reference, also
// inside a VARIANT by reference); not a copy. E_INVALIDARG otherwise.
HRESULT GetVariantSafeArray(const VARIANT& value, SAFEARRAY** array);
// "a", "a~b" or "a~b~c" as numbers; missing parts are -1.
void ParseTildeTriple(const CBstr& text, LONG& a, LONG& b, LONG& c);
// The object a VARIANT holds (also by reference), with a new reference;
// E_INVALIDARG for anything else or a null object.
HRESULT VariantToDispatch(const VARIANT& value, IDispatch** object);

HRESULT ReturnBstr(const CBstr& value, BSTR* out);
HRESULT ReturnLong(LONG value, LONG* out);
HRESULT ReturnShort(SHORT value, SHORT* out);
// Error 1304, "Can't modify read-only property.".
HRESULT MakeReadOnlyPropertyError();

// One line of a test set's execution status.
struct CExecutionStatusItem {
  // Stores nothing unless the first and the fourth texts are given; the
  // first and the fifth become numbers (-1 when they are none).
  CExecutionStatusItem(const CBstr& first, const CBstr& second, const CBstr& third, const CBstr& fourth,
                       const CBstr& fifth);
  bool stored = false;
  LONG first = -1;
  CBstr second;
  CBstr third;
  CBstr fourth;
  LONG fifth = -1;
};
