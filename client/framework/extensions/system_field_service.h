/*
 * Declares the COM services through which extensions read the open project's field metadata and
 * ask its customization permissions. Both inherit the link from CBaseServiceProvider, and SetLink
 * has to run first, since without a user session their calls end in the not-connected error. Each
 * public method reaches its object through a private getter, Metadata or Permissions, and then
 * forwards to it; the services add no state of their own to the link.
 */
#pragma once
// CSystemFieldService: the open project's field metadata for extensions.
#include "client/framework/extensions/extensions.h"
#include "client/framework/extensions/service_object.h"
#include "platform/com/object.h"

// A forward declaration is enough, as the class appears here only inside a shared_ptr reference.
class CSystemFields;

class CSystemFieldService : public CComObjectRootEx<CComMultiThreadModel>,
                            public IDispatchImpl<ISystemFieldService>,
                            public CBaseServiceProvider {
 public:
  QV_INTERFACE_MAP_BEGIN(CSystemFieldService)
    QV_INTERFACE(ISystemFieldService)
    QV_INTERFACE_AS(IDispatch, ISystemFieldService)
  QV_INTERFACE_MAP_END()

  HRESULT get_FieldProperty(BSTR FieldName, BSTR PropName, BSTR* PropValue) override;
  HRESULT get_FieldRoot(BSTR FieldName, IDispatch** pRoot) override;
  // The names joined with ";".
  HRESULT get_FieldList(BSTR Filter, BSTR* DelimitedFieldList) override;

 private:
  // The open project's field metadata; the not-connected error or the
  // server's when it cannot be had.
  HRESULT Metadata(std::shared_ptr<CSystemFields>& fields) const;
};

class CCustomizationPermissionService : public CComObjectRootEx<CComMultiThreadModel>,
                                        public IDispatchImpl<ICustomizationPermissionService>,
                                        public CBaseServiceProvider {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationPermissionService)
    QV_INTERFACE(ICustomizationPermissionService)
    QV_INTERFACE_AS(IDispatch, ICustomizationPermissionService)
  QV_INTERFACE_MAP_END()

  HRESULT VerifyAddItem(BSTR TableName) override;
  HRESULT VerifyRemoveItem(IBaseField* pBaseField, BSTR TableName) override;
  HRESULT get_FieldOwner(IBaseField* pBaseField, BSTR* Owner) override;
  HRESULT get_CanModifyField(BSTR EntityName, VARIANT Field, VARIANT Group, VARIANT_BOOL UserSpecific,
                             LONG* pVal) override;

 private:
  // Sets a non-null pointer whenever it succeeds; a project that yields no permission object gives
  // CLASS_E_CLASSNOTAVAILABLE.
  HRESULT Permissions(std::shared_ptr<ICustomizationPermissions>& permissions) const;
};
