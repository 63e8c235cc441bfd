// An entity's fields read and put as plain types.
#include <limits>
#include <string>

#include "client/framework/entity_object/qv_base_field.h"

namespace {

constexpr std::u16string_view kNotAnInteger = u"'%s' is not a valid integer value.";

// The field's value converted to a type; S_FALSE when it cannot be.
HRESULT ReadAs(CQvBaseField& entity, const CBstr& name, VARTYPE type, VARIANT& converted) {
  VARIANT value;
  HRESULT hr = entity.get_Field(name, &value, nullptr);
  if (FAILED(hr)) return hr;
  VariantInit(&converted);
  hr = VariantChangeType(&converted, &value, 0, type);
  VariantClear(&value);
  // S_FALSE keeps a value that does not convert, such as the text "abc" read as a number, apart
  // from a read that failed, whose error was returned above.
  return SUCCEEDED(hr) ? S_OK : S_FALSE;
}

// The field's value as one scalar type; `fallback` where it has none of
// that type.
template <typename T>
HRESULT ReadScalar(CQvBaseField& entity, const CBstr& name, VARTYPE type, T VARIANT::*member, T fallback,
                   T* value) {
  if (!value) return E_POINTER;
  *value = fallback;
  VARIANT converted;
  const HRESULT hr = ReadAs(entity, name, type, converted);
  // S_FALSE also counts as success, so the test is for S_OK exactly: after a failed conversion
  // converted holds no value of the type, and the fallback must stand.
  if (hr == S_OK) *value = converted.*member;
  return hr;
}

template <typename T>
HRESULT PutScalar(CQvBaseField& entity, const CBstr& name, VARTYPE type, T VARIANT::*member, T value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = type;
  v.*member = value;
  return entity.put_Field(name, v, nullptr);
}

// std::to_string gives only ASCII digits and a minus sign, so widening char by char is exact: -12
// becomes u"-12".
std::u16string Decimal(LONGLONG n) {
  const std::string digits = std::to_string(n);
  return {digits.begin(), digits.end()};
}

}  // namespace

HRESULT CQvBaseField::GetFieldString(const CBstr& name, CBstr& text) {
  text = CBstr();
  VARIANT value;
  const HRESULT hr = get_Field(name, &value, nullptr);
  if (FAILED(hr)) return hr;
  text = CBstr(CBstr::FromVariant(value));
  VariantClear(&value);
  // An empty text gives S_FALSE, which is no failure: callers that test with FAILED, such as
  // GetFieldBool, go on with the empty text.
  return text.IsEmpty() ? S_FALSE : S_OK;
}

HRESULT CQvBaseField::PutFieldString(const CBstr& name, const CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  text.CopyToVariant(&value);
  const HRESULT hr = put_Field(name, value, nullptr);
  VariantClear(&value);
  return hr;
}

// The template type is spelled out because the literal -1 is an int and would clash with LONGLONG
// when T is deduced.
HRESULT CQvBaseField::GetFieldLongLong(const CBstr& name, LONGLONG* value) {
  return ReadScalar<LONGLONG>(*this, name, VT_I8, &VARIANT::llVal, -1, value);
}

// Reads 64 bits first and narrows afterwards, so that a number too large for LONG is reported as
// an error. Converting straight to VT_I4 would overflow and give S_FALSE, as if the field held no
// number.
HRESULT CQvBaseField::GetFieldLong(const CBstr& name, LONG* value) {
  if (!value) return E_POINTER;
  *value = -1;
  LONGLONG wide = -1;
  const HRESULT hr = GetFieldLongLong(name, &wide);
  // S_FALSE leaves here as well, with *value still at -1; a stored -1 is told apart only by its
  // S_OK.
  if (hr != S_OK) return hr;
  // For example, 3000000000 is above 2147483647, so the caller gets error 1305 naming '3000000000'
  // and *value stays -1.
  if (wide < std::numeric_limits<LONG>::min() || wide > std::numeric_limits<LONG>::max()) {
    return Fail(1305, kNotAnInteger, Decimal(wide));
  }
  *value = static_cast<LONG>(wide);
  return S_OK;
}

HRESULT CQvBaseField::PutFieldLong(const CBstr& name, LONG value) {
  return PutScalar(*this, name, VT_I4, &VARIANT::lVal, value);
}

HRESULT CQvBaseField::GetFieldDouble(const CBstr& name, double* value) {
  return ReadScalar(*this, name, VT_R8, &VARIANT::dblVal, -1.0, value);
}

HRESULT CQvBaseField::PutFieldDouble(const CBstr& name, double value) {
  return PutScalar(*this, name, VT_R8, &VARIANT::dblVal, value);
}

HRESULT CQvBaseField::GetFieldDate(const CBstr& name, DATE* value) {
  // Text is read in the user's locale.
  return ReadScalar<DATE>(*this, name, VT_DATE, &VARIANT::date, 0, value);
}

// DATE is a double counting days from 30 December 1899, so 1.5 is noon on the 31st. The value
// reaches put_Field typed VT_R8, not VT_DATE.
HRESULT CQvBaseField::PutFieldDate(const CBstr& name, DATE value) { return PutFieldDouble(name, value); }

// Only "Y", in either case, is true. Empty and other texts are false with S_OK, so the result does
// not tell an unset field from "N".
HRESULT CQvBaseField::GetFieldBool(const CBstr& name, bool* value) {
  if (!value) return E_POINTER;
  *value = false;
  CBstr text;
  const HRESULT hr = GetFieldString(name, text);
  if (FAILED(hr)) return hr;
  *value = text.EqualsNoCase(u"Y");
  return S_OK;
}

HRESULT CQvBaseField::PutFieldBool(const CBstr& name, bool value) {
  return PutFieldString(name, value ? u"Y" : u"N");
}
