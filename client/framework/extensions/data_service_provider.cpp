/*
 * Hands entity lookups to the connection's link and answers type names and key ids itself, without
 * asking the link.
 */
#include "client/framework/extensions/data_service_provider.h"

#include "client/core/entities/entity_key.h"
#include "client/framework/types/object_type_manager.h"

HRESULT CDataServiceProvider::get_ItemByTypeAndId(LONG ObjectType, LONG ObjectId, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // The lookup runs on a local copy of the link, not on the member.
  CRemApiLinkXPtr link = link_;
  return link.GetItemByTypeAndId(ObjectType, ObjectId, pVal);
}

HRESULT CDataServiceProvider::get_ItemByTableNameAndId(BSTR ObjectType, LONG ObjectId, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CRemApiLinkXPtr link = link_;
  return link.GetItemByTableNameAndId(CBstr(ObjectType), ObjectId, pVal);
}

HRESULT CDataServiceProvider::ConvertObjectTypeToName(LONG ObjectType, BSTR* ObjectName) {
  if (!ObjectName) return E_POINTER;
  *ObjectName = CObjectTypeManager::Instance().GetTableNameById(ObjectType).AllocSysString();
  return S_OK;
}

HRESULT CDataServiceProvider::GetIDFromEntityKey(VARIANT Key, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  // The type must match exactly: a VT_I4 key of 42 gives 42, while a VT_I2 key of 42 is refused
  // and leaves 0 in the result.
  switch (Key.vt) {
    case VT_I4:
      *pVal = Key.lVal;
      return S_OK;
    case VT_BSTR:
      *pVal = CExtensibleID::GetIdFromText(CBstr(Key.bstrVal));
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}
