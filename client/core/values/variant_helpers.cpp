/*
 * Turns automation arguments into numbers, texts, arrays and objects, and writes results through
 * out pointers. The public functions that take a VARIANT first look through one VT_VARIANT |
 * VT_BYREF level. Where a number or text is wanted, an object is asked for IBaseField and its ID
 * stands for it; the list joins get their item texts the same way. Functions returning an HRESULT
 * report bad input through it, the other converters fall back to -1, 0 or an empty text. Nothing
 * is kept between calls.
 */
#include "client/core/values/variant_helpers.h"

#include <string>

#include "client/core/errors/global_errors.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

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
    // The cap is one above the largest LONG, so that the smallest one can still be reached after
    // negation: "-9999999999" gives -2147483648, while "9999999999" is cut to 2147483647 below.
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

// Unlike LeadingNumber, this needs the whole text to convert: "12x" gives -1 here but 12 there.
LONG TextToLong(const CBstr& text) {
  if (text.IsEmpty()) return -1;
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = text;
  VARIANT converted;
  VariantInit(&converted);
  const LONG value = SUCCEEDED(VariantChangeType(&converted, &source, 0, VT_I4)) ? converted.lVal : -1;
  VariantClear(&converted);
  return value;
}

// The VARIANT a by-reference VARIANT points at, else the VARIANT itself.
const VARIANT& Deref(const VARIANT& value) {
  return value.vt == (VT_VARIANT | VT_BYREF) && value.pvarVal ? *value.pvarVal : value;
}

// The object of a dispatch VARIANT (also by reference); null otherwise.
IDispatch* DispatchOf(const VARIANT& value) {
  if (value.vt == VT_DISPATCH) return value.pdispVal;
  if (value.vt == (VT_DISPATCH | VT_BYREF)) return value.ppdispVal ? *value.ppdispVal : nullptr;
  return nullptr;
}

// Looks at the type alone and is also true for a null object, which lets VariantToEntityId answer
// -1 for it instead of trying a conversion.
bool IsDispatch(const VARIANT& value) { return (value.vt & ~VT_BYREF) == VT_DISPATCH; }

// The ID of an entity object; false when the object is none.
bool EntityId(IDispatch* object, VARIANT& id) {
  CComPtr<IBaseField> entity;
  if (!object || FAILED(object->QueryInterface(IID_IBaseField, reinterpret_cast<void**>(&entity))) || !entity) {
    return false;
  }
  return SUCCEEDED(entity->get_ID(&id));
}

}  // namespace

// The array must hold VARIANTs and is read along its first dimension. Text already in the list
// stays in front, with no comma added after it.
HRESULT SafeArrayToCommaList(SAFEARRAY* array, CBstr& list) {
  LONG lower = 0;
  LONG upper = -1;
  HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &upper);
  if (FAILED(hr)) return hr;
  HRESULT result = S_OK;
  // An empty array has an upper bound one below its lower bound, so the loop does not run and the
  // result is S_OK.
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
      // The loop goes on, so positions stay: the 16-bit number 3 followed by the text "x" appends
      // "3,0" and returns E_INVALIDARG.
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
  // Arrays with another element type, such as VT_ARRAY | VT_I4, are refused, because
  // SafeArrayToCommaList reads each element into a VARIANT.
  if (v->vt == (VT_ARRAY | VT_VARIANT)) {
    *array = v->parray;
  } else if (v->vt == (VT_ARRAY | VT_VARIANT | VT_BYREF)) {
    *array = v->pparray ? *v->pparray : nullptr;
  }
  return *array ? S_OK : E_INVALIDARG;
}

// A part that is present but empty gives 0, not -1: "5~~7" sets 5, 0, 7, and "5~7" sets 5, 7, -1.
// Text after a third "~" is ignored, since LeadingNumber stops there.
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
  // The found pointer is borrowed from the VARIANT; this reference belongs to the caller, who must
  // release it.
  found->AddRef();
  *object = found;
  return S_OK;
}

LONG VariantToEntityId(const VARIANT& value) {
  const VARIANT& v = Deref(value);
  if (IsDispatch(v)) {
    IDispatch* object = DispatchOf(v);
    if (!object) return -1;
    VARIANT id;
    VariantInit(&id);
    if (EntityId(object, id)) {
      // The ID is not converted: one held as a 16-bit number or as text also gives -1.
      const LONG result = id.vt == VT_I4 ? id.lVal : -1;
      VariantClear(&id);
      return result;
    }
  }
  // Objects that are no entities get here too; for them VariantChangeType tries the default
  // property.
  VARIANT converted;
  VariantInit(&converted);
  const LONG result = SUCCEEDED(VariantChangeType(&converted, &v, 0, VT_I4)) ? converted.lVal : -1;
  VariantClear(&converted);
  return result;
}

CBstr VariantToText(const VARIANT& value) {
  const VARIANT& v = Deref(value);
  if (v.vt == VT_EMPTY) return CBstr();
  try {
    if (IsDispatch(v)) {
      VARIANT id;
      VariantInit(&id);
      // A null object or one that is no entity makes EntityId false, and the VARIANT itself is
      // then converted below.
      if (EntityId(DispatchOf(v), id)) {
        CBstr text(CBstr::FromVariant(id));
        VariantClear(&id);
        return text;
      }
    }
    return CBstr(CBstr::FromVariant(v));
  } catch (const qv::ComError&) {
    return CBstr();
  }
}

CBstr JoinListValuesWith(IUnknown* list, const CBstr& separator) {
  CComPtr<IList> items;
  if (!list || FAILED(list->QueryInterface(IID_IList, reinterpret_cast<void**>(&items))) || !items) return CBstr();
  LONG count = 0;
  if (FAILED(items->get_Count(&count))) return CBstr();
  CBstr joined;
  // List positions start at 1.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    // An item that cannot be read adds neither text nor separator, while one with an empty text
    // keeps its place: "a", "" and "c" joined by ";" give "a;;c".
    if (SUCCEEDED(items->get_Item(i, &item))) {
      if (i > 1) joined += separator;
      joined += VariantToText(item);
    }
    VariantClear(&item);
  }
  return joined;
}

CBstr JoinListValues(IUnknown* list) { return JoinListValuesWith(list, CBstr(u";")); }

// The caller gets a newly allocated string and has to free it.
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
  // An early return leaves the defaults: stored false, both numbers -1, the texts empty. The other
  // three texts may be empty without stopping the storing.
  if (first.IsEmpty() || fourth.IsEmpty()) return;
  stored = true;
  // The parameters hide the members of the same names, hence this->. A first text that is no
  // number is still stored, as -1.
  this->first = TextToLong(first);
  this->second = second;
  this->third = third;
  this->fourth = fourth;
  this->fifth = TextToLong(fifth);
}
