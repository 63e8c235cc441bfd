#pragma once
// SAFEARRAY: a self-describing array of any number of dimensions, each with
// its own lower bound.
//
// Layout contract (callers that walk pvData rely on it):
// - Dimensions are numbered from 1, left to right, as in an index list.
// - rgsabound keeps them in reverse: rgsabound[0] is the LAST (rightmost)
//   dimension and rgsabound[cDims - 1] the first. SafeArrayCreate takes its
//   bounds in the natural left-to-right order.
// - Index lists (rgIndices) are left to right, and the leftmost index
//   varies fastest in memory: element (i1, i2) of an array with n1 elements
//   in dimension 1 sits at offset (i1 - lb1) + (i2 - lb2) * n1.
// - Only the rightmost dimension can be resized (SafeArrayRedim), so that
//   existing elements keep their places.
//
// Element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_BOOL, VT_I4, VT_UI4,
// VT_INT, VT_UINT, VT_ERROR, VT_R4, VT_I8, VT_UI8, VT_R8, VT_CY, VT_DATE,
// VT_BSTR, VT_UNKNOWN, VT_DISPATCH, VT_VARIANT. The array owns its BSTRs,
// interface references and VARIANTs and releases them with itself.
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];  // really cDims entries, see the layout contract
};

using LPSAFEARRAY = SAFEARRAY*;

// fFeatures bits.
constexpr USHORT FADF_AUTO = 0x0001;
constexpr USHORT FADF_STATIC = 0x0002;
constexpr USHORT FADF_EMBEDDED = 0x0004;
constexpr USHORT FADF_FIXEDSIZE = 0x0010;
constexpr USHORT FADF_RECORD = 0x0020;
constexpr USHORT FADF_HAVEIID = 0x0040;
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;

// Zeroed elements; null for an unsupported type, no dimensions, or a size
// that does not fit in memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);

// DISP_E_ARRAYISLOCKED while locked; null is fine.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);

UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// nDim counts from 1; DISP_E_BADINDEX for a dimension the array lacks.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);

// Copies in and out: a BSTR is duplicated, a VARIANT deep-copied, an
// interface AddRef'd. For PutElement pv is the BSTR itself for VT_BSTR, the
// interface pointer for VT_UNKNOWN/VT_DISPATCH, and a pointer to the value
// otherwise; for GetElement pv points at where the copy goes.
// DISP_E_BADINDEX when an index lies outside its dimension.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);

// A lock keeps the data where it is: no destroy or redim while locked.
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);  // E_UNEXPECTED when not locked
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);

// Deep copy; a null source gives a null copy.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);

// New bounds for the rightmost dimension; elements cut off are released,
// new ones are zeroed.
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew);
