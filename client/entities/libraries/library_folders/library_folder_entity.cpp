/*
 * Keeps a library folder's child list and guards changes to its name and parent. GetChildren
 * answers the kept list or builds one from the two owned factories, and ClearChildNodes drops it
 * so that the next call builds again. children_ and listedBefore_ are shared between calls and
 * touched only under childrenLock_, which is never held while factories are called. put_Field does
 * its own checks first and then leaves the store to the base class.
 */
#include "client/entities/libraries/library_folders/library_folder_entity.h"

#include <mutex>

#include "client/entities/libraries/library_folders/tree_root.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/framework/key_entities/kept_children.h"
#include "client/core/values/variant_list.h"
#include "client/idl/factory_lists.h"
#include "client/idl/libraries.h"

namespace {

constexpr LONG kCannotEdit = 1304;

// The value as a long, when it converts to one.
bool AsLong(const VARIANT& value, LONG& number) {
  // The conversion goes to a separate VARIANT, leaving the value as it was; number is untouched on
  // failure, so callers must test the result.
  VARIANT converted;
  VariantInit(&converted);
  const bool ok = SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_I4));
  if (ok) number = converted.lVal;
  VariantClear(&converted);
  return ok;
}

}  // namespace

HRESULT CQvBaseLibraryFolder::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> object;
  const HRESULT hr = LibraryFolderFactoryOf(link, &object);
  if (FAILED(hr)) return hr;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

HRESULT CQvBaseLibraryFolder::CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory) {
  return CreateFactoryOwnedBy(*this, kLibraryFolderType, factoryClass, link_, factory);
}

HRESULT CQvBaseLibraryFolder::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories,
                                                const CRemApiLinkXPtr&) {
  factories.clear();
  // The order here is the order of the child list: sub-folders first, then libraries.
  for (const char16_t* factoryClass : {u"CLibraryFolderFactory", u"CLibraryFactory"}) {
    CComPtr<IDispatch> made;
    HRESULT hr = CreateOwnedFactory(factoryClass, &made);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> factory;
    if (FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
    factories.push_back(factory);
  }
  return S_OK;
}

HRESULT CQvBaseLibraryFolder::GetChildren(IList** children, IDispatch*, const CRemApiLinkXPtr& link) {
  if (!children) return E_POINTER;
  *children = nullptr;
  {
    // A hit hands out a further reference to the same list, so callers share one object with the
    // folder.
    const std::lock_guard guard(childrenLock_);
    if (children_) {
      *children = CComPtr<IList>(children_).Detach();
      return S_OK;
    }
  }
  bool again = false;
  {
    // True once a list has been kept, and ClearChildNodes does not reset it, so a rebuild after a
    // drop tells the factories to list afresh. The lock is let go before building, so two callers
    // may build at once; the later one's list is then kept.
    const std::lock_guard guard(childrenLock_);
    again = listedBefore_;
  }
  CComPtr<IList> listed;
  HRESULT hr = CVariantList::CreateList(&listed);
  if (FAILED(hr)) return hr;
  std::vector<CComPtr<IBaseFactory>> factories;
  if (FAILED(hr = GetChildFactories(factories, link))) return hr;
  for (const CComPtr<IBaseFactory>& factory : factories) {
    if (FAILED(hr = AddFreshChildrenOf(factory.get(), again, listed.get()))) return hr;
  }
  {
    const std::lock_guard guard(childrenLock_);
    children_ = listed;
    listedBefore_ = true;
  }
  *children = listed.Detach();
  return S_OK;
}

void CQvBaseLibraryFolder::ClearChildNodes() {
  CComPtr<IList> dropped;
  {
    const std::lock_guard guard(childrenLock_);
    dropped = std::move(children_);
  }
  // The list goes here, outside the lock: its items may go with it.
}

HRESULT CQvBaseLibraryFolder::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                        PutOrigin origin) {
  if (name.EqualsNoCase(CBstr(u"LIBFOL_NAME"))) {
    LONG id = 0;
    VARIANT key;
    VariantInit(&key);
    // An id that cannot be read or is no number counts as not the root. For folder 1 "LIBRARIES"
    // passes, while "Docs" is refused with 1304; folder 2 may take either name.
    const bool isRoot = SUCCEEDED(get_ID(&key)) && AsLong(key, id) && id == kLibraryRootFolderId;
    VariantClear(&key);
    if (isRoot && !CBstr(value).EqualsNoCase(CBstr(u"Libraries"))) {
      return Fail(kCannotEdit, u"You cannot rename the root folder.");
    }
  } else if (name.EqualsNoCase(CBstr(u"LIBFOL_PARENT_ID"))) {
    LONG target = 0;
    LONG current = 0;
    CBstr stored;
    // Both ids are compared as longs, so a stored "3" and a new 3 are no move, while a new 5 is.
    // If either does not convert, the root is left alone and the base class deals with the value.
    if (AsLong(value, target) && SUCCEEDED(GetFieldString(CBstr(u"LIBFOL_PARENT_ID"), stored))) {
      VARIANT text;
      VariantInit(&text);
      stored.CopyToVariant(&text);
      const bool known = AsLong(text, current);
      VariantClear(&text);
      // A move: the tree's root lists its children again.
      if (known && current != target) {
        const HRESULT hr = ClearLibraryTreeRoot(link_);
        if (FAILED(hr)) return hr;
      }
    }
  }
  return CQvBaseTreeField::put_Field(name, value, wrapper, origin);
}
