#pragma once
// An owning VARIANT for tests, with short constructors for the values the
// tests pass around.
#include <string_view>
#include <utility>

#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"

namespace qv::com::testing {

class Var {
 public:
  Var() { VariantInit(&v_); }
  Var(const Var& other) {
    VariantInit(&v_);
    VariantCopy(&v_, &other.v_);
  }
  Var(Var&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
  Var& operator=(Var other) noexcept {
    std::swap(v_, other.v_);
    return *this;
  }
  ~Var() { VariantClear(&v_); }

  static Var I4(LONG value) {
    Var r;
    r.v_.vt = VT_I4;
    r.v_.lVal = value;
    return r;
  }
  static Var R8(double value) {
    Var r;
    r.v_.vt = VT_R8;
    r.v_.dblVal = value;
    return r;
  }
  static Var Bool(bool value) {
    Var r;
    r.v_.vt = VT_BOOL;
    r.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
  }
  static Var Str(std::u16string_view text) {
    Var r;
    r.v_.vt = VT_BSTR;
    r.v_.bstrVal = AllocBstr(text);
    return r;
  }
  // The marker of an argument left out.
  static Var Missing() {
    Var r;
    r.v_.vt = VT_ERROR;
    r.v_.scode = DISP_E_PARAMNOTFOUND;
    return r;
  }
  static Var Dispatch(IDispatch* object) {
    Var r;
    r.v_.vt = VT_DISPATCH;
    r.v_.pdispVal = object;
    if (object) object->AddRef();
    return r;
  }
  static Var Unknown(IUnknown* object) {
    Var r;
    r.v_.vt = VT_UNKNOWN;
    r.v_.punkVal = object;
    if (object) object->AddRef();
    return r;
  }
  // Points at the caller's variable; does not own it.
  static Var ByRef(VARTYPE vt, void* target) {
    Var r;
    r.v_.vt = static_cast<VARTYPE>(vt | VT_BYREF);
    r.v_.byref = target;
    return r;
  }
  // Takes the array over.
  static Var Array(VARTYPE element, SAFEARRAY* array) {
    Var r;
    r.v_.vt = static_cast<VARTYPE>(VT_ARRAY | element);
    r.v_.parray = array;
    return r;
  }

  VARIANT& get() { return v_; }
  const VARIANT& get() const { return v_; }
  VARTYPE vt() const { return v_.vt; }
  std::u16string_view text() const { return v_.vt == VT_BSTR ? BstrView(v_.bstrVal) : std::u16string_view(); }
  // For out parameters: emptied first.
  VARIANT* out() {
    VariantClear(&v_);
    return &v_;
  }

 private:
  VARIANT v_;
};

}  // namespace qv::com::testing
