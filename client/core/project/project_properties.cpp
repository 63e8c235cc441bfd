/*
 * Serves one parsed record to automation callers as named values. Load fills record_, and the
 * getters then only read it; every index passes CheckIndex before it reaches the record.
 */
#include "client/core/project/project_properties.h"

#include "client/core/errors/global_errors.h"
#include "platform/automation/variant.h"

void CProjectProperties::Load(const CBstr& recordText) {
  record_.SetText(recordText);
  record_.ReadRecord();
}

HRESULT CProjectProperties::CheckIndex(LONG index) const {
  if (index >= 0 && index < record_.GetCount()) return S_OK;
  return Global::MakeError(E_INVALIDARG, u"OUT Of RANGE", CLSID_ProjectProperties, IID_IProjectProperties);
}

HRESULT CProjectProperties::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = record_.GetCount();
  return S_OK;
}

HRESULT CProjectProperties::get_ParamValue(VARIANT nameOrIndex, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  const VARIANT* v = &nameOrIndex;
  // Automation callers may pass a reference to another VARIANT; one level is followed so that the
  // type tests see the value itself.
  if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
  if (v->vt == VT_BSTR || v->vt == (VT_BSTR | VT_BYREF)) {
    *value = record_.Get(CBstr(*v)).AllocSysString();
    return S_OK;
  }
  // Other types are converted to a position, so the double 2.0 reads entry 2. A failed conversion
  // returns its own error with *value still null, and a VT_I4 result owns nothing that would need
  // VariantClear.
  VARIANT index;
  VariantInit(&index);
  HRESULT hr = VariantChangeType(&index, v, 0, VT_I4);
  if (FAILED(hr)) return hr;
  hr = CheckIndex(index.lVal);
  if (FAILED(hr)) return hr;
  *value = record_.GetValueAt(index.lVal).AllocSysString();
  return S_OK;
}

HRESULT CProjectProperties::get_ParamName(LONG index, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  const HRESULT hr = CheckIndex(index);
  if (FAILED(hr)) return hr;
  *name = record_.GetNameAt(index).AllocSysString();
  return S_OK;
}

HRESULT CProjectProperties::get_IsParam(BSTR name, VARIANT_BOOL* exists) {
  if (!exists) return E_POINTER;
  *exists = record_.Exists(CBstr(name, true)) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
