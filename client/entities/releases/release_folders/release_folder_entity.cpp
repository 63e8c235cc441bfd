/*
 * Gives a release folder its child factories, its kept list of child nodes, and its rules for
 * renaming and moving. GetChildren builds the list from both factories on first use and then hands
 * out the same list until ClearChildNodes drops it. keptLock_ guards the list and its flag, and is
 * also handed on when a kept factory is asked for. Writes to the name or parent column pass a
 * check here before the base class stores them.
 */
#include "client/entities/releases/release_folders/release_folder_entity.h"

#include <mutex>

#include "client/core/values/variant_list.h"
#include "client/entities/releases/release_folders/tree_root.h"
#include "client/entities/releases/release_folders/tree_rules.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/framework/key_entities/kept_children.h"
#include "client/idl/factory_lists.h"
#include "client/idl/libraries.h"

namespace {

constexpr LONG kCannotEdit = 1304;

}  // namespace

HRESULT CQvBaseReleaseFolder::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> object;
  // The connection's own release folder factory serves as the owner factory, whichever folder
  // asks.
  const HRESULT hr = ReleaseFolderFactoryOf(link, &object);
  if (FAILED(hr)) return hr;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

HRESULT CQvBaseReleaseFolder::KeptFactory(const char16_t* factoryClass, CComPtr<IDispatch>& kept,
                                          IDispatch** factory) {
  return KeptOwnedChildFactory(*this, kReleaseFolderType, link_, factoryClass, keptLock_, kept, factory);
}

HRESULT CQvBaseReleaseFolder::GetReleaseFactory(IDispatch** factory) {
  return KeptFactory(u"CReleaseFactory", releaseFactory_, factory);
}

HRESULT CQvBaseReleaseFolder::GetReleaseFolderFactory(IDispatch** factory) {
  return KeptFactory(u"CReleaseFolderFactory", folderFactory_, factory);
}

HRESULT CQvBaseReleaseFolder::GetChildren(IList** children, IDispatch*, const CRemApiLinkXPtr&) {
  if (!children) return E_POINTER;
  *children = nullptr;
  bool again = false;
  {
    const std::lock_guard guard(keptLock_);
    // The reference is taken under the lock, so a ClearChildNodes on another thread cannot free
    // the list in between.
    if (children_) return CComPtr<IList>(children_).CopyTo(children);
    // ClearChildNodes does not reset this flag, so it tells a first listing from one made after a
    // drop.
    again = listedBefore_;
  }
  CComPtr<IList> listed;
  HRESULT hr = CVariantList::CreateList(&listed);
  if (FAILED(hr)) return hr;
  // Folders are listed before releases. The lock is not held here because both factory getters
  // pass the same keptLock_ on, and holding it could block this thread on itself. A failure
  // returns before anything is kept, so the next call starts over.
  for (int which = 0; which < 2; ++which) {
    CComPtr<IDispatch> object;
    hr = which == 0 ? GetReleaseFolderFactory(&object) : GetReleaseFactory(&object);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> factory;
    if (FAILED(hr = object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
    if (FAILED(hr = AddFreshChildrenOf(factory.get(), again, listed.get()))) return hr;
  }
  {
    const std::lock_guard guard(keptLock_);
    // Two threads may both get here after listing at the same time; the later one replaces the
    // kept list, and each caller still receives the list it built.
    children_ = listed;
    listedBefore_ = true;
  }
  *children = listed.Detach();
  return S_OK;
}

void CQvBaseReleaseFolder::ClearChildNodes() {
  CComPtr<IList> dropped;
  {
    const std::lock_guard guard(keptLock_);
    dropped = std::move(children_);
  }
  // The list goes here, outside the lock: its items may go with it.
}

HRESULT CQvBaseReleaseFolder::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                        PutOrigin origin) {
  if (name.EqualsNoCase(GetNameColumn())) {
    LONG id = 0;
    VARIANT key;
    VariantInit(&key);
    // The id is compared only after it was read and converted. A folder whose id cannot be had is
    // treated as an ordinary one and may be renamed.
    const bool isRoot = SUCCEEDED(get_ID(&key)) && AsLong(key, id) && id == kReleaseRootFolderId;
    VariantClear(&key);
    // The name as it would be stored: white space around the root's own
    // name does not make it another name.
    const CBstr newName = TrimmedText(value);
    // Only the letter case of the root's name can change: "RELEASES" is accepted, "Plans" is
    // refused.
    if (isRoot && !newName.EqualsNoCase(CBstr(u"Releases"))) {
      return Fail(kCannotEdit, u"You cannot rename the root folder.");
    }
    // The base class gets the trimmed text, not the caller's value, so " Plan A " is passed on as
    // "Plan A".
    VARIANT trimmed;
    VariantInit(&trimmed);
    newName.CopyToVariant(&trimmed);
    const HRESULT hr = CQvOwnerFirstChildField::put_Field(name, trimmed, wrapper, origin);
    VariantClear(&trimmed);
    return hr;
  }
  if (name.EqualsNoCase(GetOwnerIdColumn())) {
    // A new parent is checked before it is stored, so a refused move returns without reaching the
    // base class.
    const HRESULT hr = CheckTreeMove(*this, GetOwnerIdColumn(), value, CBstr(u"ac_move_release_folder"), link_);
    if (FAILED(hr)) return hr;
  }
  return CQvOwnerFirstChildField::put_Field(name, value, wrapper, origin);
}
