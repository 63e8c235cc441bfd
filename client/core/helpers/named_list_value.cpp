/*
 * Pairs a name with a counted reference to a list; the factory fills both before it hands the
 * object out and nothing here changes them later, so the getters take no lock.
 */
#include "client/core/helpers/named_list_value.h"

#include "platform/automation/bstr.h"

HRESULT CNamedListValue::CreateNamedListValue(std::u16string_view name, IList* values, INamedListValue** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CComObject<CNamedListValue>* created = nullptr;
  const HRESULT hr = CComObject<CNamedListValue>::CreateInstance(&created);
  if (FAILED(hr)) return hr;
  created->name_ = name;
  created->values_ = values;
  // A new CComObject starts with a count of zero; this reference is the caller's.
  created->AddRef();
  *object = created;
  return S_OK;
}

HRESULT CNamedListValue::get_Name(BSTR* name) {
  if (!name) return E_POINTER;
  *name = qv::AllocBstr(name_);
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CNamedListValue::get_Values(IList** values) {
  if (!values) return E_POINTER;
  *values = values_.get();
  if (*values) (*values)->AddRef();
  return S_OK;
}
