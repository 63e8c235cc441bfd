/*
 * Keeps pairs of strings behind a COM interface, with lock_ guarding map_ in each method that
 * touches it. Strings are copied on the way in and out, so callers own what they receive and keep
 * what they passed.
 */
#include "client/core/helpers/bstr_map.h"

#include "client/core/values/variant_list.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"

HRESULT CBSTRMap::CreateBSTRMap(IBSTRMap** map) {
  if (!map) return E_POINTER;
  *map = nullptr;
  return qv::com::CreateObject<CBSTRMap>(nullptr, IID_IBSTRMap, reinterpret_cast<void**>(map));
}

HRESULT CBSTRMap::Put(BSTR key, BSTR value) {
  const std::lock_guard lock(lock_);
  map_.insert_or_assign(std::u16string(qv::BstrView(key)), std::u16string(qv::BstrView(value)));
  return S_OK;
}

HRESULT CBSTRMap::Get(BSTR key, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  const std::lock_guard lock(lock_);
  const auto found = map_.find(std::u16string(qv::BstrView(key)));
  // S_FALSE also passes SUCCEEDED, so callers must compare with S_OK or test the value for null.
  if (found == map_.end()) return S_FALSE;
  *value = qv::AllocBstr(found->second);
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBSTRMap::get_KeyList(IList** keys) {
  if (!keys) return E_POINTER;
  *keys = nullptr;
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  // Held until the last key is copied, so the list shows the map at a single moment.
  const std::lock_guard lock(lock_);
  for (const auto& entry : map_) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_BSTR;
    key.bstrVal = qv::AllocBstr(entry.first);
    if (!key.bstrVal) return E_OUTOFMEMORY;
    hr = list->Add(key);
    // Frees this function's copy of the key whether or not Add succeeded.
    VariantClear(&key);
    if (FAILED(hr)) return hr;
  }
  *keys = list.Detach();
  return S_OK;
}

HRESULT CBSTRMap::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IID_IBSTRMap ? S_OK : S_FALSE; }
