#pragma once
// COwnerLockedItem: an owned item whose lock is its owner's (a user asset,
// an asset repository item). A user changes them as parts of the owner
// asset, so LockObject, UnLockObject and IsLocked are the owner's members
// of the same name, the owner found by the item's owner columns through
// the connection. A new item has no row anybody could hold: S_FALSE, not
// locked, and nothing is asked.
#include "client/entities/libraries/assets/eri_entity.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"

class COwnerLockedItem : public CBaseERIField {
 public:
  using CBaseERIField::CBaseERIField;

  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;

 private:
  // The owner's automation object; S_FALSE and none for a new item.
  HRESULT OwnerLocking(CComPtr<IObjectLockingSupport>& owner);
};
