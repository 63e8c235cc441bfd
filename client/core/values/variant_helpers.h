#pragma once
// Taking automation arguments apart and handing results back.
#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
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

// An entity object's ID (which must be a 32-bit integer); anything else
// converted to a 32-bit integer; -1 for a null object, another kind of ID
// or a value that does not convert.
LONG VariantToEntityId(const VARIANT& value);
// Empty for an empty VARIANT; an entity object's ID as text; anything else
// converted to text (empty when it does not convert).
CBstr VariantToText(const VARIANT& value);
// The texts of the items of a list, joined; empty for a null object or one
// that is no list.
CBstr JoinListValuesWith(IUnknown* list, const CBstr& separator);
// Joined by ";".
CBstr JoinListValues(IUnknown* list);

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
