// VariantChangeType(Ex): dereferencing, objects and arrays around the
// conversion of plain values.
#include "platform/automation/dispatch.h"
#include "platform/automation/locale.h"
#include "platform/automation/unknown.h"
#include "platform/automation/value_convert.h"
#include "platform/automation/variant.h"
#include "platform/automation/variant_types.h"

using qv::automation_detail::ConvertOptions;
using qv::automation_detail::ConvertPlainValue;
using qv::automation_detail::IsPlainValueType;
using qv::automation_detail::IsValidVariantType;

namespace {

// An object whose default value is again an object is asked again, but not
// forever: an object that answers with itself would never end.
constexpr int kMaxDefaultValueDepth = 8;

bool IsObject(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

// The strings that Invoke puts into the structure belong to the caller. Fields left null are fine,
// as SysFreeString ignores null.
void FreeExcepInfo(EXCEPINFO& info) {
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
}

// Replaces the object in *value by its default value (DISPID_VALUE).
HRESULT TakeDefaultValue(VARIANT* value, LCID lcid) {
  // A null object pointer has no default value to ask for.
  if (!value->punkVal) return DISP_E_TYPEMISMATCH;
  IDispatch* dispatch = nullptr;
  // Both branches end with one extra reference in dispatch, which the single Release after the
  // call gives back.
  if (value->vt == VT_DISPATCH) {
    dispatch = value->pdispVal;
    dispatch->AddRef();
  } else if (FAILED(value->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) ||
             !dispatch) {
    return DISP_E_TYPEMISMATCH;
  }
  DISPPARAMS noArguments{nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO excep{};
  const HRESULT hr = dispatch->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET,
                                      &noArguments, &result, &excep, nullptr);
  dispatch->Release();
  FreeExcepInfo(excep);
  // The callee may have stored something in the result before failing. *value still holds the
  // object then, and the caller clears it.
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  VariantClear(value);
  // A member may hand back a reference; only the value counts here.
  const HRESULT copied = VariantCopyInd(value, &result);
  VariantClear(&result);
  return copied;
}

// An empty source or a null object gives a null pointer of type vt and succeeds. A failed
// QueryInterface is returned with its own code, not as a type mismatch.
HRESULT QueryObject(const VARIANT& value, VARTYPE vt, VARIANT* out) {
  VARIANT result;
  VariantInit(&result);
  result.vt = vt;
  if (value.vt != VT_EMPTY && value.punkVal) {
    const IID& iid = vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
    if (const HRESULT hr = value.punkVal->QueryInterface(iid, reinterpret_cast<void**>(&result.punkVal));
        FAILED(hr)) {
      return hr;
    }
  }
  *out = result;
  return S_OK;
}

// value is working storage that the caller clears whatever the outcome; result is filled only on
// success.
HRESULT Convert(VARIANT* value, const VARIANTARG& source, LCID lcid, USHORT wFlags, VARTYPE vt,
                VARIANT* result) {
  if (const HRESULT hr = VariantCopyInd(value, &source); FAILED(hr)) return hr;
  if (value->vt == vt) {
    *result = *value;
    // Ownership has just moved to result. Resetting without releasing keeps the caller's clear
    // from freeing the same data twice.
    VariantInit(value);
    return S_OK;
  }
  // An array converts only to exactly its own type, which the branch above has handled.
  if ((vt & VT_ARRAY) || (value->vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  if (IsObject(vt)) {
    if (!IsObject(value->vt) && value->vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    return QueryObject(*value, vt, result);
  }
  // At most eight default values are fetched, at depths 0 to 7; if the eighth is still an object,
  // the next pass gives up with a type mismatch.
  for (int depth = 0; IsObject(value->vt); ++depth) {
    if ((wFlags & VARIANT_NOVALUEPROP) || depth == kMaxDefaultValueDepth) return DISP_E_TYPEMISMATCH;
    if (const HRESULT hr = TakeDefaultValue(value, lcid); FAILED(hr)) return hr;
  }
  // Needed a second time because a default value may itself be an array.
  if (value->vt & VT_ARRAY) return DISP_E_TYPEMISMATCH;
  // The options keep only a raw pointer, so this local must live until the conversion returns.
  const auto locale = qv::LocaleForLcid(lcid);
  ConvertOptions options{locale.get()};
  options.alphaBool = (wFlags & VARIANT_ALPHABOOL) != 0;
  return ConvertPlainValue(*value, vt, options, result);
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid,
                            USHORT wFlags, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!IsValidVariantType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  // Only the array flag may accompany the base type: 0x2003 (VT_ARRAY with VT_I4) leaves 0x2000
  // and passes, while an added VT_BYREF leaves 0x6000 and does not.
  const bool arrayTarget = (vt & ~VT_TYPEMASK) == VT_ARRAY && IsValidVariantType(vt);
  if (!arrayTarget && !IsPlainValueType(vt)) return DISP_E_BADVARTYPE;

  // Work on a private copy so that the destination may be the source and
  // is left alone when the conversion fails.
  VARIANT value;
  VariantInit(&value);
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = Convert(&value, *pvarSrc, lcid, wFlags, vt, &result);
  VariantClear(&value);
  if (SUCCEEDED(hr)) {
    // The destination is released only now, when the result no longer depends on the source. If it
    // cannot be cleared, as with a locked array, the result is dropped below and the error
    // returned.
    hr = VariantClear(pvargDest);
    if (SUCCEEDED(hr)) {
      *pvargDest = result;
      return S_OK;
    }
  }
  VariantClear(&result);
  return hr;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                          VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
