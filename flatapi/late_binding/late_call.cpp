/*
 * Turns named calls on an object-model dispatch pointer into C++ calls that return a value or
 * throw. Reads and method calls flatten their arguments with Raw and go through Invoke; the two
 * property writes call the driver directly because they have no result to hand back. Failing
 * results end in Raise, which picks one code and one text for the AutomationError.
 */
#include "flatapi/late_binding/late_call.h"

#include <vector>

#include "flatapi/late_binding/automation_error.h"
#include "platform/com/dispatch_driver.h"
#include "platform/errors/com_error.h"
#include "platform/text/utf.h"

namespace qv::flatapi {
namespace {

// The object's own code wins only when it is itself a failure: DISP_E_EXCEPTION with scode E_FAIL
// is reported as E_FAIL, while with scode 0 it stays DISP_E_EXCEPTION.
[[noreturn]] void Raise(HRESULT hr, const qv::com::DispatchError& error) {
  const HRESULT code = hr == DISP_E_EXCEPTION && FAILED(error.scode) ? error.scode : hr;
  std::u16string text = hr == DISP_E_EXCEPTION ? error.description : std::u16string();
  if (text.empty()) text = qv::HResultMessage(code);
  throw AutomationError(code, qv::text::Utf16ToUtf8(text));
}

// These are bitwise copies that own nothing: strings and objects inside still belong to the
// Variants in the list. Use the vector only while that list lives, and never clear its elements.
std::vector<VARIANT> Raw(std::initializer_list<Variant> values) {
  std::vector<VARIANT> raw;
  raw.reserve(values.size());
  for (const Variant& v : values) raw.push_back(v.Raw());
  return raw;
}

}  // namespace

Variant Invoke(IDispatch* object, std::u16string_view name, WORD flags, std::span<const VARIANT> args) {
  if (object == nullptr) Raise(E_POINTER, {});
  Variant result;
  qv::com::DispatchError error;
  const HRESULT hr = qv::com::InvokeByName(object, name, flags, args, {}, result.Out(), &error);
  if (FAILED(hr)) Raise(hr, error);
  return result;
}

Variant GetProperty(IDispatch* object, std::u16string_view name, std::initializer_list<Variant> index) {
  const std::vector<VARIANT> args = Raw(index);
  return Invoke(object, name, DISPATCH_PROPERTYGET, args);
}

void PutProperty(IDispatch* object, std::u16string_view name, const Variant& value,
                 std::initializer_list<Variant> index) {
  if (object == nullptr) Raise(E_POINTER, {});
  const std::vector<VARIANT> args = Raw(index);
  qv::com::DispatchError error;
  const HRESULT hr = qv::com::PutProperty(object, name, value.Raw(), args, &error);
  if (FAILED(hr)) Raise(hr, error);
}

void PutPropertyRef(IDispatch* object, std::u16string_view name, const Variant& value) {
  if (object == nullptr) Raise(E_POINTER, {});
  qv::com::DispatchError error;
  const HRESULT hr = qv::com::PutPropertyRef(object, name, value.Raw(), {}, &error);
  if (FAILED(hr)) Raise(hr, error);
}

Variant CallMethod(IDispatch* object, std::u16string_view name, std::initializer_list<Variant> args) {
  const std::vector<VARIANT> raw = Raw(args);
  return Invoke(object, name, DISPATCH_METHOD, raw);
}

Variant GetObjectProperty(IDispatch* object, std::u16string_view name, std::initializer_list<Variant> index) {
  Variant value = GetProperty(object, name, index);
  // A value that is no object has already thrown a type mismatch inside AsObject, so this line
  // catches only the null reference.
  if (value.AsObject() == nullptr) Raise(E_POINTER, {});
  return value;
}

}  // namespace qv::flatapi
