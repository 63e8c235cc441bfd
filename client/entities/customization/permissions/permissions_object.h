#pragma once
// The automation face of the project's permissions
// (ICustomizationPermissionsDual, class CustomizationPermissions): the
// grants of one user group on a table or a field, read from and written
// to the permissions object's tables; a field's grants also go to the
// customization's field object, which carries them to the server. Group:
// a group name, group object or id; Field: a column name or field object.
//
// Every member turns exceptions into 5000 and writes its out-parameters
// on every path.
#include <memory>

#include "client/core/text/cbstr.h"
#include "client/idl/customization_permissions.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::customization {

class CCustomizationPermissions;

class CCustomizationPermissionsObject
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCustomizationPermissionsObject, &CLSID_CustomizationPermissions>,
      public IDispatchImpl<ICustomizationPermissionsDual>,
      public ISupportErrorInfoImpl<&IID_ICustomizationPermissionsDual> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationPermissionsObject)
    QV_INTERFACE(ICustomizationPermissionsDual)
    QV_INTERFACE_AS(IDispatch, ICustomizationPermissionsDual)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  static HRESULT Create(std::weak_ptr<CCustomizationPermissions> permissions, IDispatch** object);

  HRESULT get_CanAddItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_CanAddItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_CanRemoveItem(BSTR EntityName, VARIANT Group, LONG* pVal) override;
  HRESULT put_CanRemoveItem(BSTR EntityName, VARIANT Group, LONG newVal) override;
  HRESULT get_CanModifyField(BSTR EntityName, VARIANT Field, VARIANT Group, LONG* pVal) override;
  HRESULT put_CanModifyField(BSTR EntityName, VARIANT Field, VARIANT Group, LONG newVal) override;
  HRESULT get_TransitionRules(BSTR EntityName, VARIANT Field, VARIANT Group, IDispatch** pVal) override;
  HRESULT get_CanAllowAttachment(BSTR EntityName, VARIANT Group, LONG* pVal) override;
  HRESULT put_CanAllowAttachment(BSTR EntityName, VARIANT Group, LONG newVal) override;
  HRESULT get_CanUseOwnerSensible(BSTR EntityName, VARIANT_BOOL* pVal) override;
  HRESULT get_HasAttachmentField(BSTR EntityName, VARIANT_BOOL* pVal) override;
  HRESULT put_IsVisibleInNewBug(BSTR EntityName, VARIANT Field, VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_IsVisibleInNewBug(BSTR EntityName, VARIANT Field, VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_CanModifyItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_CanModifyItem(BSTR EntityName, VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT get_AuditAddItem(BSTR EntityName, VARIANT_BOOL* pVal) override;
  HRESULT put_AuditAddItem(BSTR EntityName, VARIANT_BOOL newVal) override;
  HRESULT get_AuditRemoveItem(BSTR EntityName, VARIANT_BOOL* pVal) override;
  HRESULT put_AuditRemoveItem(BSTR EntityName, VARIANT_BOOL newVal) override;

 private:
  HRESULT Owner(std::shared_ptr<CCustomizationPermissions>& permissions) const;
  HRESULT GroupOf(const VARIANT& group, LONG* id) const;
  HRESULT FieldNameOf(const VARIANT& field, CBstr& name) const;
  // What a group's grant is read or put through: the owner, then the
  // group's ID; the first failure of them.
  HRESULT OwnerAndGroup(const VARIANT& group, std::shared_ptr<CCustomizationPermissions>& permissions,
                        LONG& id) const;
  // The same for a field's grant: the owner, the field's name, then the
  // group's ID.
  HRESULT OwnerFieldAndGroup(const VARIANT& field, const VARIANT& group,
                             std::shared_ptr<CCustomizationPermissions>& permissions, CBstr& name, LONG& id) const;
  // The field object the grants of a field go to.
  HRESULT FieldObjectOf(const CBstr& table, const VARIANT& field, const CBstr& name, IDispatch** object) const;
  // The table's attachment column; 6000 for an unknown table, 1465 when it
  // has none.
  HRESULT AttachmentColumn(const CBstr& table, CBstr& column) const;
  HRESULT PutTableBit(BSTR EntityName, const VARIANT& Group, std::u16string_view column, VARIANT_BOOL value);
  HRESULT PutAudit(BSTR EntityName, std::u16string_view column, VARIANT_BOOL value);
  HRESULT GetAudit(BSTR EntityName, std::u16string_view column, VARIANT_BOOL* pVal);

  std::weak_ptr<CCustomizationPermissions> permissions_;
};

}  // namespace qv::customization
