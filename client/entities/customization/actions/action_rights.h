#pragma once
// The rights the client core asks of an action (its action permissions,
// the store's ActionEnabled, the favorites' rights), over the action's
// automation object.
#include "client/core/project/customization_service.h"
#include "client/entities/customization/actions/customization_action.h"
#include "platform/com/com_ptr.h"

namespace qv::customization {

class CActionRights final : public ICustomizationAction {
 public:
  explicit CActionRights(CComPtr<ICustomizationAction4> action) : action_(std::move(action)) {}
  HRESULT IsGroupPermited(const VARIANT& group, VARIANT_BOOL* permitted) override;
  // True for a group that holds the action only on the items it owns, so
  // that ActionEnabled asks the item's owner.
  HRESULT IsOwnerGroup(const VARIANT& group, VARIANT_BOOL* ownerGroup) override;
  HRESULT ActionPermissionType(const CBstr& groupMask, LONG* type) override;

 private:
  const CComPtr<ICustomizationAction4> action_;
};

}  // namespace qv::customization
