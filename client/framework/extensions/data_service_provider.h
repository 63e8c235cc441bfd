#pragma once
// CDataServiceProvider: the entities of the connection's open project by
// type and id, table names of type codes, and ids of entity keys.
#include "client/framework/extensions/extensions.h"
#include "client/framework/extensions/service_object.h"
#include "platform/com/object.h"

class CDataServiceProvider : public CComObjectRootEx<CComMultiThreadModel>,
                             public IDispatchImpl<IDataServiceProvider>,
                             public CBaseServiceProvider {
 public:
  QV_INTERFACE_MAP_BEGIN(CDataServiceProvider)
    QV_INTERFACE(IDataServiceProvider)
    QV_INTERFACE_AS(IDispatch, IDataServiceProvider)
  QV_INTERFACE_MAP_END()

  HRESULT get_ItemByTypeAndId(LONG ObjectType, LONG ObjectId, IDispatch** pVal) override;
  HRESULT get_ItemByTableNameAndId(BSTR ObjectType, LONG ObjectId, IDispatch** pVal) override;
  HRESULT ConvertObjectTypeToName(LONG ObjectType, BSTR* ObjectName) override;
  // A 4-byte integer key is the id; a text key is read as an entity key
  // text (-1 when it is none); any other key is E_INVALIDARG.
  HRESULT GetIDFromEntityKey(VARIANT Key, LONG* pVal) override;
};
