#pragma once
// CCustomizationAction (class "CustomizationAction"): one user action of
// the project's customization, with the mask of the groups that may
// perform it and the mask of those that may perform it only on the items
// they own (a group is in at most one of them after any change made
// here). Groups are named by id, name or object and resolved through the
// project's customization service, which the action reaches through its
// section's slot.
//
// The masks and flags are guarded by the object's own lock, a leaf: group
// names are resolved, and the permissions object is asked, with it let go.
#include <memory>
#include <mutex>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/service_slot.h"
#include "client/idl/customization_actions.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

namespace qv::customization {

// One row of the actions section.
struct ActionRow {
  CBstr name;
  CBstr grantMask;
  CBstr ownerSensible;  // "-": no owner-only groups; else their mask
  CBstr audit;
  CBstr ownedTable;
  bool isTemplate = false;
};

}  // namespace qv::customization

class CCustomizationAction : public CComObjectRootEx<CComMultiThreadModel>,
                             public CComCoClass<CCustomizationAction, &CLSID_CustomizationAction>,
                             public IDispatchImpl<ICustomizationAction4>,
                             public ISupportErrorInfoImpl<&IID_ICustomizationAction1> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationAction)
    QV_INTERFACE(ICustomizationAction4)
    QV_INTERFACE_AS(ICustomizationAction3, ICustomizationAction4)
    QV_INTERFACE_AS(ICustomizationAction2, ICustomizationAction4)
    QV_INTERFACE_AS(ICustomizationAction1, ICustomizationAction4)
    QV_INTERFACE_AS(IDispatch, ICustomizationAction4)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new action, not updated, with a reference for the caller.
  static HRESULT Create(const qv::customization::ActionRow& row,
                        std::shared_ptr<qv::customization::ServiceSlot> service, ICustomizationAction4** action);
  // The object behind a face Create handed out.
  static CCustomizationAction& Of(ICustomizationAction4* face) { return *static_cast<CCustomizationAction*>(face); }

  const CBstr& NameText() const { return name_; }
  // Whether the group holds the action only on the items it owns.
  HRESULT IsOwnerOnlyGroup(const VARIANT& group, VARIANT_BOOL* ownerOnly);
  // The commit record of an updated action (appended to `records`);
  // nothing when it is not updated.
  HRESULT AppendChange(CFrec& records);

  // ---- ICustomizationAction1
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_Groups(IList** pVal) override;
  HRESULT AddGroup(VARIANT group) override;
  HRESULT RemoveGroup(VARIANT group) override;
  HRESULT get_OwnerGroup(IDispatch** pVal) override;
  HRESULT put_OwnerGroup(IDispatch* newVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  HRESULT get_IsGroupPermited(VARIANT group, VARIANT_BOOL* pVal) override;
  HRESULT get_IsOwnerGroup(VARIANT group, VARIANT_BOOL* pVal) override;
  HRESULT get_IsUserPermited(VARIANT user, VARIANT_BOOL* pVal) override;
  // ---- ICustomizationAction2
  HRESULT get_AuditAction(VARIANT_BOOL* pVal) override;
  HRESULT put_AuditAction(VARIANT_BOOL newVal) override;
  // ---- ICustomizationAction3
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  // ---- ICustomizationAction4
  HRESULT get_ActionPermissionType(BSTR groupMask, LONG* pVal) override;
  HRESULT get_OwnerOnlyGroups(IList** pVal) override;
  HRESULT AddGroupAsOwnerOnly(VARIANT group) override;

 private:
  HRESULT Fail(LONG code, UINT messageId) const;
  HRESULT FailCaught() const;
  // The group's id; 5100 "Failed to find user group." when it names none.
  HRESULT ResolveGroup(const VARIANT& group, LONG& id);
  HRESULT GroupsOf(const CBstr& mask, IList** list);
  // Sets the group's bit in `into` and, when that changed it, clears it in
  // `from` and marks the action updated.
  HRESULT MoveGroup(const VARIANT& group, CBstr CCustomizationAction::*into, CBstr CCustomizationAction::*from);
  // The groups list of a user named or given.
  HRESULT UserGroups(const VARIANT& user, IList** groups);
  // Asks the permissions object to let the group remove the owned
  // table's items only when it owns them.
  HRESULT SetOwnerOnlyRemoval(const VARIANT& group);

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "customization action"};
  std::shared_ptr<qv::customization::ServiceSlot> service_;
  CBstr name_;
  CBstr grantMask_{u"0"};
  CBstr ownerOnlyMask_{u"0"};
  CBstr audit_;
  CBstr ownedTable_{u"0"};
  bool updated_ = false;
  bool isTemplate_ = false;
  bool hasOwnedTable_ = false;
  bool ownerSensible_ = false;
};
