/*
 * Gives the automation tests one-line expressions for tagged values. A Var holds one VARIANT, the
 * builders set its tag and the matching union member, mostly through Make, and the Var's
 * destructor clears it. Describe goes the other way and puts tag and value into one string, so a
 * single comparison covers both. FakeObject stands in for a COM object: the Dispatch and Unknown
 * builders take a reference on it that clearing the Var gives back, and tests read its counters
 * afterwards.
 */
#pragma once
// Builders and a printable form for VARIANTs, and a reference-counted fake
// object, shared by the automation tests.
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/automation/dispatch.h"
#include "platform/automation/oledate.h"
#include "platform/automation/variant.h"
#include "platform/text/utf.h"

namespace qv::testing {

// Owns its VARIANT; copying a fixture value would double-free, so none.
class Var {
 public:
  Var() { VariantInit(&v_); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
  // Takes over the bits and resets other to empty, so that just one of the two destructors frees
  // the string, array or reference.
  Var(Var&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
  ~Var() { VariantClear(&v_); }
  VARIANT* p() { return &v_; }
  VARIANT& get() { return v_; }
  const VARIANT& get() const { return v_; }

 private:
  VARIANT v_;
};

inline Var Empty() { return Var(); }
inline Var Null() {
  Var v;
  v.get().vt = VT_NULL;
  return v;
}
// The tag is in place before set runs, and set must fill the union member that belongs to vt.
// Unless vt carries VT_BYREF, whatever it stores is owned by the Var from then on, so a borrowed
// pointer needs its reference taken or its text copied first.
template <class Setter>
Var Make(VARTYPE vt, Setter set) {
  Var v;
  v.get().vt = vt;
  set(v.get());
  return v;
}
// The parameter is explicitly signed because plain char may be unsigned on some platforms;
// Describe casts back the same way, so -1 prints as "I1:-1".
inline Var I1(signed char x) { return Make(VT_I1, [&](VARIANT& v) { v.cVal = static_cast<CHAR>(x); }); }
inline Var UI1(BYTE x) { return Make(VT_UI1, [&](VARIANT& v) { v.bVal = x; }); }
inline Var I2(SHORT x) { return Make(VT_I2, [&](VARIANT& v) { v.iVal = x; }); }
inline Var UI2(USHORT x) { return Make(VT_UI2, [&](VARIANT& v) { v.uiVal = x; }); }
inline Var I4(LONG x) { return Make(VT_I4, [&](VARIANT& v) { v.lVal = x; }); }
inline Var UI4(ULONG x) { return Make(VT_UI4, [&](VARIANT& v) { v.ulVal = x; }); }
inline Var I8(LONGLONG x) { return Make(VT_I8, [&](VARIANT& v) { v.llVal = x; }); }
inline Var UI8(ULONGLONG x) { return Make(VT_UI8, [&](VARIANT& v) { v.ullVal = x; }); }
inline Var Int(INT x) { return Make(VT_INT, [&](VARIANT& v) { v.intVal = x; }); }
inline Var R4(float x) { return Make(VT_R4, [&](VARIANT& v) { v.fltVal = x; }); }
inline Var R8(double x) { return Make(VT_R8, [&](VARIANT& v) { v.dblVal = x; }); }
// scaled is the raw integer in ten-thousandths: 12500 means 1.25.
inline Var Cy(LONGLONG scaled) { return Make(VT_CY, [&](VARIANT& v) { v.cyVal.int64 = scaled; }); }
inline Var Date(DATE x) { return Make(VT_DATE, [&](VARIANT& v) { v.date = x; }); }
inline Var Bool(bool x) {
  return Make(VT_BOOL, [&](VARIANT& v) { v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; });
}
inline Var Error(SCODE x) { return Make(VT_ERROR, [&](VARIANT& v) { v.scode = x; }); }
inline Var Str(std::u16string_view text) {
  return Make(VT_BSTR, [&](VARIANT& v) { v.bstrVal = AllocBstr(text); });
}
// Sets the tag and no value, so the union must not be read; it suits tests of how a tag alone is
// treated.
inline Var Raw(VARTYPE vt) { return Make(vt, [](VARIANT&) {}); }

// A DATE from calendar fields, through the platform's own conversion.
inline DATE CalendarDate(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  // The 0 after the month is the day of the week, which SYSTEMTIME places before the day of the
  // month.
  SYSTEMTIME st{static_cast<WORD>(y), static_cast<WORD>(mo), 0, static_cast<WORD>(d),
                static_cast<WORD>(h), static_cast<WORD>(mi), static_cast<WORD>(s),
                static_cast<WORD>(ms)};
  // Far below the earliest DATE, -657434 for the year 100, so a conversion that writes nothing
  // cannot pass for a real date.
  DATE out = -1e9;
  SystemTimeToVariantTime(&st, &out);
  return out;
}

// "I4:5", "BSTR:'abc'", "R8:2.5"... so that table failures read well.
inline std::string Describe(const VARIANT& v) {
  // Room for the longest case: a tag such as "DATE:" and at most 24 characters of %.17g.
  char buffer[64];
  switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I1: return "I1:" + std::to_string(static_cast<signed char>(v.cVal));
    case VT_UI1: return "UI1:" + std::to_string(v.bVal);
    case VT_I2: return "I2:" + std::to_string(v.iVal);
    case VT_UI2: return "UI2:" + std::to_string(v.uiVal);
    case VT_I4: return "I4:" + std::to_string(v.lVal);
    case VT_UI4: return "UI4:" + std::to_string(v.ulVal);
    case VT_I8: return "I8:" + std::to_string(v.llVal);
    case VT_UI8: return "UI8:" + std::to_string(v.ullVal);
    case VT_INT: return "INT:" + std::to_string(v.intVal);
    case VT_UINT: return "UINT:" + std::to_string(v.uintVal);
    // Nine significant digits for a float and seventeen for a double tell any two different finite
    // values apart; 2.5 still prints as "2.5".
    case VT_R4: std::snprintf(buffer, sizeof buffer, "R4:%.9g", v.fltVal); return buffer;
    case VT_R8: std::snprintf(buffer, sizeof buffer, "R8:%.17g", v.dblVal); return buffer;
    case VT_DATE: std::snprintf(buffer, sizeof buffer, "DATE:%.17g", v.date); return buffer;
    case VT_CY: return "CY:" + std::to_string(v.cyVal.int64);
    case VT_BOOL: return "BOOL:" + std::to_string(v.boolVal);
    case VT_ERROR: return "ERROR:" + std::to_string(v.scode);
    case VT_BSTR:
      // Keeps a null BSTR apart from an empty one, which a text comparison would treat as equal.
      return v.bstrVal ? "BSTR:'" + text::Utf16ToUtf8(BstrView(v.bstrVal)) + "'" : "BSTR:null";
    case VT_DISPATCH: return v.pdispVal ? "DISPATCH" : "DISPATCH:null";
    case VT_UNKNOWN: return v.punkVal ? "UNKNOWN" : "UNKNOWN:null";
    // Arrays and by-reference values end up here too: VT_BYREF | VT_I4 prints as "vt=0x4003".
    default: std::snprintf(buffer, sizeof buffer, "vt=0x%04X", v.vt); return buffer;
  }
}

// An object that counts its references and answers DISPID_VALUE with a
// value of the test's choice (or fails with invokeResult).
class FakeObject final : public IDispatch {
 public:
  explicit FakeObject(bool dispatch = true) : dispatch_(dispatch) { VariantInit(&value_); }
  ~FakeObject() { VariantClear(&value_); }
  FakeObject(const FakeObject&) = delete;
  FakeObject& operator=(const FakeObject&) = delete;

  // The default value handed out by property get of DISPID_VALUE.
  void SetValue(const VARIANT& value) { VariantCopy(&value_, &value); }
  void SetInvokeResult(HRESULT hr) { invokeResult_ = hr; }
  int References() const { return references_; }
  int Invocations() const { return invocations_; }

  // With dispatch_ false the object admits to IUnknown alone, so a caller holding it that way
  // cannot reach its default value. Success adds a reference the caller must release; a refusal
  // nulls *ppv.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || (dispatch_ && riid == IID_IDispatch)) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  // The test owns the object; the count only has to come back to zero.
  ULONG Release() override { return --references_; }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT*) override {
    // Counted before the checks, so refused calls show up in Invocations as well.
    ++invocations_;
    // The property-get bit is tested on its own, so flags that combine it with DISPATCH_METHOD are
    // accepted; any argument is refused.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || params->cArgs != 0) {
      return DISP_E_MEMBERNOTFOUND;
    }
    if (FAILED(invokeResult_)) {
      // The caller owns the description and must free it. result is left untouched on this path.
      if (excep) excep->bstrDescription = AllocBstr(u"failed on purpose");
      return invokeResult_;
    }
    // VariantCopy clears its destination first, so result, which may arrive uninitialised, needs a
    // valid empty tag before the copy.
    VariantInit(result);
    return VariantCopy(result, &value_);
  }

 private:
  bool dispatch_;
  // Starts at zero, not one: the creating test holds no counted reference, so zero means that all
  // borrowed ones were returned.
  std::atomic<int> references_{0};
  int invocations_ = 0;
  HRESULT invokeResult_ = S_OK;
  VARIANT value_;
};

inline Var Dispatch(FakeObject* object) {
  // The reference is taken here because clearing the Var releases one. The object must outlive the
  // Var.
  object->AddRef();
  return Make(VT_DISPATCH, [&](VARIANT& v) { v.pdispVal = object; });
}
inline Var Unknown(FakeObject* object) {
  object->AddRef();
  return Make(VT_UNKNOWN, [&](VARIANT& v) { v.punkVal = object; });
}

}  // namespace qv::testing
