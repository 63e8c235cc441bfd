/*
 * Passes the client core's questions about one action's rights on to the action's automation
 * object, which holds the masks and does the checks.
 */
#include "client/entities/customization/actions/action_rights.h"

namespace qv::customization {

HRESULT CActionRights::IsGroupPermited(const VARIANT& group, VARIANT_BOOL* permitted) {
  return action_->get_IsGroupPermited(group, permitted);
}

HRESULT CActionRights::IsOwnerGroup(const VARIANT& group, VARIANT_BOOL* ownerGroup) {
  // Of casts without a check, so action_ must come from CCustomizationAction::Create. The
  // interface's own get_IsOwnerGroup answers false for every group.
  return CCustomizationAction::Of(action_.get()).IsOwnerOnlyGroup(group, ownerGroup);
}

HRESULT CActionRights::ActionPermissionType(const CBstr& groupMask, LONG* type) {
  // The getter takes a BSTR, so a copy is made for the call and freed whatever the result.
  BSTR mask = groupMask.AllocSysString();
  const HRESULT hr = action_->get_ActionPermissionType(mask, type);
  SysFreeString(mask);
  return hr;
}

}  // namespace qv::customization
