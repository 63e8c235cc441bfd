/*
 * Passes an item's locking calls on to its owner asset, so the item has no lock state of its own
 * here. Each call first finds the owner by the table and id the item holds, then forwards to the
 * owner's locking interface. A new item gives S_FALSE at that first step, and callers go on only
 * with S_OK, so it reports unlocked and unchanged without loading the owner.
 */
#include "client/entities/libraries/assets/owner_locked_item.h"

HRESULT COwnerLockedItem::OwnerLocking(CComPtr<IObjectLockingSupport>& owner) {
  owner.Release();
  if (IsNewEntity()) return S_FALSE;
  LONG ownerId = -1;
  CBstr ownerType;
  OwnerOf(ownerId, ownerType);
  if (ownerId == -1 || ownerType.IsEmpty()) return E_INVALIDARG;
  // Asked with no lock of this item held: the owner's lock may reach the
  // server and the owner's own factory.
  CRemApiLinkXPtr link = Link();
  CComPtr<IDispatch> item;
  HRESULT hr = link.GetItemByTableNameAndId(ownerType, ownerId, &item);
  if (FAILED(hr)) return hr;
  // A lookup that succeeds without an object becomes E_UNEXPECTED.
  if (!item || FAILED(hr = item->QueryInterface(IObjectLockingSupport::kIid, reinterpret_cast<void**>(&owner)))) {
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  return S_OK;
}

HRESULT COwnerLockedItem::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  CComPtr<IObjectLockingSupport> owner;
  const HRESULT hr = OwnerLocking(owner);
  if (hr != S_OK) return hr;
  return owner->get_IsLocked(locked);
}

HRESULT COwnerLockedItem::LockObject(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  CComPtr<IObjectLockingSupport> owner;
  const HRESULT hr = OwnerLocking(owner);
  if (hr != S_OK) return hr;
  return owner->LockObject(changed);
}

HRESULT COwnerLockedItem::UnLockObject() {
  CComPtr<IObjectLockingSupport> owner;
  const HRESULT hr = OwnerLocking(owner);
  if (hr != S_OK) return hr;
  return owner->UnLockObject();
}
