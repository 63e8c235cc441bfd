/*
 * Checks permission for changes to a posted planning entity and tells the owner about a new one.
 * OnAfterCreate only sets a flag; OnPostedUnlocked later takes the flag and sends the notice,
 * which a milestone as owner counts in its OnNotify.
 */
#include "client/entities/releases/milestones/planning_child.h"

#include "client/core/permissions/user_action.h"
#include "client/entities/releases/milestones/planning_rules.h"

bool CPlanningChildField::GetOwnerTypeValue(CBstr& table) {
  // False with an empty table means that the class fixes no owner table and the rows name it
  // themselves.
  table = rules_.ownerTable ? CBstr(rules_.ownerTable) : CBstr();
  return rules_.ownerTable != nullptr;
}

bool CPlanningChildField::IsPosted() {
  // Starts as false, so an entity whose flag is left unset counts as posted.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  return isVirtual == VARIANT_FALSE;
}

LONG CPlanningChildField::OwnerId() {
  LONG id = -1;
  // Compared with S_OK and not tested with FAILED, so a success code that signals an empty field
  // also gives -1.
  if (GetFieldLong(GetOwnerIdColumn(), &id) != S_OK) return -1;
  return id;
}

HRESULT CPlanningChildField::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                       PutOrigin origin) {
  if (rules_.changeAction && IsPosted()) {
    bool allowed = false;
    const HRESULT hr = IsUserActionEnabled(link_, CBstr(rules_.changeAction), allowed);
    if (FAILED(hr)) return hr;
    if (!allowed) return Fail(kFieldNoPermission, kNoPermissionText);
  }
  return CQvBaseDependentField::put_Field(name, value, wrapper, origin);
}

HRESULT CPlanningChildField::OnAfterCreate(const CFrec&) {
  created_ = rules_.toldOnCreate;
  return S_OK;
}

HRESULT CPlanningChildField::OnPostedUnlocked(HRESULT result) {
  bool created = false;
  {
    // Reading and clearing the flag in one locked step keeps a later post from announcing the same
    // creation again. The lock is let go before the owner is called, because the owner may take
    // its own lock to count. The flag is cleared after a failed post too.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    created = created_;
    created_ = false;
  }
  if (FAILED(result) || !created) return result;
  CBstr text = ChildCountText(TableName(), 1);
  const HRESULT told = SendOwnerEvent(kChildAdded, text);
  // The row is on the server: a failure to tell the owner leaves its count
  // short until it is read again, and must not make the caller create the
  // row a second time.
  if (FAILED(told)) LogFailedFollowUp("OnPostedUnlocked", told, TableName() + CBstr(u" creation told to its owner"));
  return result;
}
