/*
 * Packs a set of period figures into an automation object and serves them through plain getters.
 * Create copies the values in before the interface goes out, and nothing here changes them
 * afterwards.
 */
#include "client/entities/releases/periods/management_info.h"

#include <new>

#include "platform/com/com_ptr.h"

HRESULT CReleaseManagementInfo::Create(const Values& values, IDispatch** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  CComObject<CReleaseManagementInfo>* made = nullptr;
  HRESULT hr = E_OUTOFMEMORY;
  try {
    hr = CComObject<CReleaseManagementInfo>::CreateInstance(&made);
  } catch (const std::bad_alloc&) {
    // The allocation failure becomes a result code, so no C++ exception reaches an automation
    // caller.
    return E_OUTOFMEMORY;
  }
  if (FAILED(hr)) return hr;
  if (!made) return E_OUTOFMEMORY;
  // This reference keeps the object alive during the query. If the query fails, releasing it
  // destroys the object; otherwise the caller's reference in info keeps it.
  CComPtr<CComObject<CReleaseManagementInfo>> held(made);
  held->values_ = values;
  return held->QueryInterface(IReleaseManagementInfo::kIid, reinterpret_cast<void**>(info));
}

HRESULT CReleaseManagementInfo::get_Duration(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = values_.duration;
  return S_OK;
}

HRESULT CReleaseManagementInfo::get_DaysLeft(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = values_.daysLeft;
  return S_OK;
}

HRESULT CReleaseManagementInfo::get_TotalTestInstances(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = values_.totalTestInstances;
  return S_OK;
}

HRESULT CReleaseManagementInfo::get_UnexecutedTestInstances(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = values_.unexecutedTestInstances;
  return S_OK;
}

// VARIANT_TRUE is -1, so the flag is mapped explicitly; a plain conversion of true would give 1.
HRESULT CReleaseManagementInfo::get_Started(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = values_.started ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
