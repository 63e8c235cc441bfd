/*
 * Makes COM objects that carry one table's name and user label, and hands each text out through a
 * getter that answers E_POINTER for a null out pointer.
 */
#include "client/framework/table_metadata/table_properties.h"

#include "platform/com/com_ptr.h"

HRESULT CTableProperties::Create(const CBstr& name, const CBstr& userLabel, ITableProperties** properties) {
  if (!properties) return E_POINTER;
  *properties = nullptr;
  CComObject<CTableProperties>* made = nullptr;
  const HRESULT hr = CComObject<CTableProperties>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // Both texts are in place before QueryInterface gives the caller its first pointer.
  made->name_ = name;
  made->userLabel_ = userLabel;
  return made->QueryInterface(IID_ITableProperties, reinterpret_cast<void**>(properties));
}

HRESULT CTableProperties::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return TextOut(name_, pVal);
}

HRESULT CTableProperties::get_UserLabel(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return TextOut(userLabel_, pVal);
}
