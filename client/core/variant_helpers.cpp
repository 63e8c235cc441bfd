/*
 * Converts VARIANTs, safe arrays and delimited text into plain numbers and object pointers, and
 * passes results out with an HRESULT. The functions share no state. A VARIANT that refers to
 * another VARIANT is followed one level only before its type is examined. Out pointers are tested
 * for null first, and the functions that can still fail after that set them to null before looking
 * at the value.
 */
#include "client/core/variant_helpers.h"

#include <string>

#include "client/core/global_errors.h"

namespace {

constexpr LONG kReadOnlyProperty = 1304;
constexpr UINT kReadOnlyPropertyMessage = 367;

// Leading decimal digits with an optional sign; 0 when there are none.
LONG LeadingNumber(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // The cap is one above the largest LONG so that the lowest LONG stays reachable: "-2147483648"
    // is kept as it is, while "2147483648" is cut to 2147483647 after the loop.
    if (value > 0x80000000LL) value = 0x80000000LL;  // saturate, never overflow
  }
  value = negative ? -value : value;
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  return static_cast<LONG>(value);
}

// The element as a number: 0 when it cannot be one.
LONG AsLong(const VARIANT& element) {
  VARIANT converted;
  VariantInit(&converted);
  LONG value = 0;
  if (SUCCEEDED(VariantChangeType(&converted, &element, 0, VT_I4))) value = converted.lVal;
  VariantClear(&converted);
  return value;
}

LONG TextToLong(const CBstr& text) {
  if (text.IsEmpty()) return -1;
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  // source is treated as borrowing the string from text and is not cleared; only converted is.
  source.bstrVal = text;
  VARIANT converted;
  VariantInit(&converted);
  const LONG value = SUCCEEDED(VariantChangeType(&converted, &source, 0, VT_I4)) ? converted.lVal : -1;
  VariantClear(&converted);
  return value;
}

}  // namespace

HRESULT SafeArrayToCommaList(SAFEARRAY* array, CBstr& list) {
  LONG lower = 0;
  LONG upper = -1;
  HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &upper);
  if (FAILED(hr)) return hr;
  HRESULT result = S_OK;
  // An array without elements has an upper bound one below its lower bound, so the loop is skipped
  // and the list stays as it was, with S_OK.
  for (LONG i = lower; i <= upper; ++i) {
    VARIANT element;
    VariantInit(&element);
    hr = SafeArrayGetElement(array, &i, &element);
    if (FAILED(hr)) return hr;
    LONG value = 0;
    if (element.vt == VT_I2) {
      value = element.iVal;
    } else if (element.vt == VT_I4) {
      value = element.lVal;
    } else {
      value = AsLong(element);
      // The error is remembered, not returned, so that the list still gets one number per element:
      // a 16-bit 3, a text that is no number and a 32-bit 5 give "3,0,5".
      result = E_INVALIDARG;
    }
    VariantClear(&element);
    if (i != lower) list += u',';
    list += CBstr(value);
  }
  return result;
}

HRESULT GetVariantSafeArray(const VARIANT& value, SAFEARRAY** array) {
  if (!array) return E_POINTER;
  *array = nullptr;
  const VARIANT* v = &value;
  if (v->vt == (VT_VARIANT | VT_BYREF)) {
    if (!v->pvarVal) return E_INVALIDARG;
    v = v->pvarVal;
  }
  if (v->vt == (VT_ARRAY | VT_VARIANT)) {
    *array = v->parray;
  } else if (v->vt == (VT_ARRAY | VT_VARIANT | VT_BYREF)) {
    *array = v->pparray ? *v->pparray : nullptr;
  }
  // The array still belongs to the VARIANT, so the caller must not destroy it. A matching type
  // with a null array also ends here as E_INVALIDARG.
  return *array ? S_OK : E_INVALIDARG;
}

// Only a part with no separator before it stays -1; a part that is there but empty reads as 0. So
// "5~7" gives 5, 7, -1, "5~~9" gives 5, 0, 9, and an empty text gives 0, -1, -1.
void ParseTildeTriple(const CBstr& text, LONG& a, LONG& b, LONG& c) {
  a = b = c = -1;
  const std::u16string_view all = text.View();
  const std::size_t first = all.find(u'~');
  if (first == std::u16string_view::npos) {
    a = LeadingNumber(all);
    return;
  }
  a = LeadingNumber(all.substr(0, first));
  const std::u16string_view rest = all.substr(first + 1);
  const std::size_t second = rest.find(u'~');
  if (second == std::u16string_view::npos) {
    b = LeadingNumber(rest);
    return;
  }
  b = LeadingNumber(rest.substr(0, second));
  c = LeadingNumber(rest.substr(second + 1));
}

HRESULT VariantToDispatch(const VARIANT& value, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  const VARIANT* v = &value;
  if (v->vt == (VT_VARIANT | VT_BYREF)) {
    if (!v->pvarVal) return E_INVALIDARG;
    v = v->pvarVal;
  }
  IDispatch* found = nullptr;
  if (v->vt == VT_DISPATCH) {
    found = v->pdispVal;
  } else if (v->vt == (VT_DISPATCH | VT_BYREF)) {
    found = v->ppdispVal ? *v->ppdispVal : nullptr;
  }
  if (!found) return E_INVALIDARG;
  // The VARIANT keeps its own reference; the caller has to release this one.
  found->AddRef();
  *object = found;
  return S_OK;
}

HRESULT ReturnBstr(const CBstr& value, BSTR* out) {
  if (!out) return E_POINTER;
  *out = value.AllocSysString();
  return S_OK;
}

HRESULT ReturnLong(LONG value, LONG* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

HRESULT ReturnShort(SHORT value, SHORT* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

HRESULT MakeReadOnlyPropertyError() {
  return Global::MakeQvError(kReadOnlyProperty, kReadOnlyPropertyMessage, IID_NULL, IID_NULL);
}

CExecutionStatusItem::CExecutionStatusItem(const CBstr& first, const CBstr& second, const CBstr& third,
                                           const CBstr& fourth, const CBstr& fifth) {
  // Returning here leaves stored false and both numbers at -1. A first text that is given but is
  // no number still sets stored, with first at -1.
  if (first.IsEmpty() || fourth.IsEmpty()) return;
  stored = true;
  this->first = TextToLong(first);
  this->second = second;
  this->third = third;
  this->fourth = fourth;
  this->fifth = TextToLong(fifth);
}
