/*
 * Builds, copies, converts and frees automation values so that the VARIANT inside has one owner at
 * a time. The factories start from an empty value and fill in type and payload; copying duplicates
 * the payload, while moving takes the bits and empties the source. The readers leave the stored
 * value unchanged: they convert into a temporary or look through one level of reference, and throw
 * AutomationError when that cannot be done.
 */
#include "flatapi/late_binding/variant_value.h"

#include <new>
#include <utility>

#include "flatapi/late_binding/automation_error.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "platform/errors/com_error.h"
#include "platform/text/utf.h"

namespace qv::flatapi {
namespace {

Variant ChangedTo(const VARIANT& from, VARTYPE type) {
  Variant to;
  const HRESULT hr = VariantChangeType(to.Out(), &from, 0, type);
  if (FAILED(hr)) throw AutomationError(hr, qv::text::Utf16ToUtf8(qv::HResultMessage(hr)));
  return to;
}

}  // namespace

Variant::Variant(const Variant& other) {
  // VariantCopy clears its destination first, so the raw memory must be a valid empty value before
  // it is called.
  VariantInit(&value_);
  VariantCopy(&value_, &other.value_);
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) VariantCopy(&value_, &other.value_);
  return *this;
}

Variant::Variant(Variant&& other) noexcept {
  value_ = other.value_;
  // Without this both objects would hold the same string, array or reference, and it would be
  // freed twice.
  VariantInit(&other.value_);
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    // The old payload must go before the bits are overwritten. The self-check above matters here,
    // since clearing would otherwise destroy the value about to be moved.
    VariantClear(&value_);
    value_ = other.value_;
    VariantInit(&other.value_);
  }
  return *this;
}

Variant Variant::Text(std::string_view utf8) {
  Variant v;
  v.value_.vt = VT_BSTR;
  v.value_.bstrVal = qv::AllocBstr(qv::text::Utf8ToUtf16(utf8));
  return v;
}

Variant Variant::Int(long value) {
  Variant v;
  v.value_.vt = VT_I4;
  v.value_.lVal = static_cast<LONG>(value);
  return v;
}

Variant Variant::Bool(bool value) {
  Variant v;
  v.value_.vt = VT_BOOL;
  v.value_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

Variant Variant::Object(IDispatch* object) {
  Variant v;
  v.value_.vt = VT_DISPATCH;
  v.value_.pdispVal = object;
  if (object) object->AddRef();
  return v;
}

Variant Variant::Array(std::initializer_list<Variant> elements) {
  Variant v;
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
  if (!array) throw std::bad_alloc();
  // The array is handed to v before any element is stored, so a throw in the loop frees it
  // together with the elements already put in.
  v.value_.vt = VT_ARRAY | VT_VARIANT;
  v.value_.parray = array;
  LONG index = 0;
  for (const Variant& element : elements) {
    // SafeArrayPutElement stores a copy of the element, so the list keeps its own values. The cast
    // only satisfies the signature.
    const HRESULT hr = SafeArrayPutElement(array, &index, const_cast<VARIANT*>(&element.value_));
    if (FAILED(hr)) throw std::bad_alloc();
    ++index;
  }
  return v;
}

Variant Variant::ElementAt(long index) const {
  // Looks through a reference to another variant, the form a callee's by-reference argument can
  // take. Only arrays of variants pass the next test; an array of plain integers, for instance, is
  // a type mismatch.
  const VARIANT& value = value_.vt == (VT_BYREF | VT_VARIANT) && value_.pvarVal ? *value_.pvarVal : value_;
  if (value.vt != (VT_ARRAY | VT_VARIANT) || !value.parray) {
    throw AutomationError(DISP_E_TYPEMISMATCH, qv::text::Utf16ToUtf8(qv::HResultMessage(DISP_E_TYPEMISMATCH)));
  }
  Variant element;
  LONG at = index;
  const HRESULT hr = SafeArrayGetElement(value.parray, &at, element.Out());
  if (FAILED(hr)) throw AutomationError(hr, qv::text::Utf16ToUtf8(qv::HResultMessage(hr)));
  return element;
}

Variant Variant::Adopt(VARIANT& raw) {
  Variant v;
  v.value_ = raw;
  // Ownership moves with the bits: the caller's later VariantClear on raw then frees nothing.
  VariantInit(&raw);
  return v;
}

bool Variant::IsObject() const { return value_.vt == VT_DISPATCH; }

std::string Variant::AsText() const {
  if (value_.vt == VT_BSTR) return qv::text::Utf16ToUtf8(qv::BstrView(value_.bstrVal));
  // Numbers, dates and the like go through the system's conversion, so VT_I4 42 reads as "42". The
  // temporary must outlive the view taken from its string.
  const Variant text = ChangedTo(value_, VT_BSTR);
  return qv::text::Utf16ToUtf8(qv::BstrView(text.value_.bstrVal));
}

long Variant::AsInt() const { return ChangedTo(value_, VT_I4).value_.lVal; }

bool Variant::AsBool() const { return ChangedTo(value_, VT_BOOL).value_.boolVal != VARIANT_FALSE; }

// No reference is added, so the pointer is good only while this value, or the variable it refers
// to, still holds the object.
IDispatch* Variant::AsObject() const {
  if (value_.vt == VT_DISPATCH) return value_.pdispVal;
  if (value_.vt == (VT_DISPATCH | VT_BYREF)) return value_.ppdispVal ? *value_.ppdispVal : nullptr;
  throw AutomationError(DISP_E_TYPEMISMATCH, qv::text::Utf16ToUtf8(qv::HResultMessage(DISP_E_TYPEMISMATCH)));
}

}  // namespace qv::flatapi
