#include "platform/automation/variant.h"

#include <cstring>

#include "platform/automation/dispatch.h"
#include "platform/automation/safearray.h"
#include "platform/automation/unknown.h"
#include "platform/automation/variant_types.h"

using qv::automation_detail::IsValidVariantType;
using qv::automation_detail::ValueSize;

void VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  std::memset(pvarg, 0, sizeof *pvarg);
  pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  if (!IsValidVariantType(pvarg->vt)) return DISP_E_BADVARTYPE;
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) {
      if (const HRESULT hr = SafeArrayDestroy(pvarg->parray); FAILED(hr)) return hr;
    } else if (pvarg->vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (pvarg->vt == VT_DISPATCH || pvarg->vt == VT_UNKNOWN) {
      if (pvarg->punkVal) pvarg->punkVal->Release();
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

namespace {

// Deep copy of a value into an uninitialised result.
HRESULT CopyInto(VARIANT* out, const VARIANT& src) {
  VARIANT copy = src;
  if (!(src.vt & VT_BYREF)) {
    if (src.vt & VT_ARRAY) {
      if (const HRESULT hr = SafeArrayCopy(src.parray, &copy.parray); FAILED(hr)) return hr;
    } else if (src.vt == VT_BSTR) {
      if (src.bstrVal) {
        copy.bstrVal = SysAllocStringLen(src.bstrVal, SysStringLen(src.bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
      }
    } else if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
      if (src.punkVal) src.punkVal->AddRef();
    }
  }
  *out = copy;
  return S_OK;
}

// Copy of the value a VT_BYREF points at, into an uninitialised result.
HRESULT CopyReferenced(VARIANT* out, const VARIANT& src) {
  if (!src.byref) return E_INVALIDARG;
  const VARTYPE target = src.vt & ~VT_BYREF;
  if (target == VT_VARIANT) {
    const VARIANT& inner = *src.pvarVal;
    if (inner.vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
    if (!IsValidVariantType(inner.vt)) return DISP_E_BADVARTYPE;
    return inner.vt & VT_BYREF ? CopyReferenced(out, inner) : CopyInto(out, inner);
  }
  VARIANT value;
  VariantInit(&value);
  value.vt = target;
  if (target & VT_ARRAY) {
    value.parray = *src.pparray;
  } else {
    std::memcpy(&value.llVal, src.byref, ValueSize(target));
  }
  return CopyInto(out, value);
}

// Puts a value made beforehand in place of what the destination held; the
// value is released when the destination cannot be cleared.
HRESULT Replace(VARIANT* dest, VARIANT& value) {
  if (const HRESULT hr = VariantClear(dest); FAILED(hr)) {
    VariantClear(&value);
    return hr;
  }
  *dest = value;
  return S_OK;
}

}  // namespace

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  // Copy before clearing: the source may live inside what the destination
  // owns (an element of its array).
  VARIANT value;
  if (const HRESULT hr = CopyInto(&value, *pvargSrc); FAILED(hr)) return hr;
  return Replace(pvargDest, value);
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  // Into a temporary first: the destination may be the source.
  VARIANT value;
  if (const HRESULT hr = CopyReferenced(&value, *pvargSrc); FAILED(hr)) return hr;
  return Replace(pvarDest, value);
}
