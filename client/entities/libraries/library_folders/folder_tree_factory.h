#pragma once
// CFolderTreeFactory<IFactory, Entity, Item, IFolder, Tree>: the factory of the
// folders of a tree (the library tree, the release tree) with its Root,
// its lists sorted by name and naming the owner folder, the forms of
// AddItem (a null argument: a new unposted folder; an array [parent id,
// name]: a folder created, named and posted under the parent; anything
// else is refused with E_INVALIDARG) and the tree's root told of every
// addition and removal, so that its kept children are listed again.
//
// IFolder is the folder's own automation face; Tree names the rest of
// what differs between the trees.
#include "client/core/link/server_link.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/libraries/library_folders/tree_factory_support.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"

// What differs between the trees whose folders a CFolderTreeFactory makes.
struct FolderTree {
  LONG rootFolderId;
  const char16_t* nameColumn;    // sorts the lists
  const char16_t* parentColumn;  // set by the array form of AddItem
  // Makes the tree's root list its children again.
  HRESULT (*clearRoot)(const CRemApiLinkXPtr& link);
};

namespace qv::folder_trees {

// Names a new folder (the folder's own face) and hands back its entity
// face for the rest.
using NameFolderFn = HRESULT (*)(IDispatch* made, BSTR name, IBaseField** folder);

// AddItem of a folder-tree factory for an argument that CheckAddArgument
// let through: a null one makes a new unposted folder; an array [parent id,
// name] one created, named, placed under the parent and posted (5103
// "Wrong number of array elements." for another count; 1800 when the
// connection's handlers refuse the addition); anything else E_INVALIDARG.
// The tree's root is told of the new folder.
HRESULT AddFolder(CFactoryTemplateCore& factory, const FolderTree& tree, NameFolderFn nameFolder, const VARIANT& data,
                  IDispatch** item);

}  // namespace qv::folder_trees

// NewList of the automation face (a BSTR) hides the factory base's own
// form of the name, as in the factory template; that is intended.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
template <class IFactory, class Entity, class Item, class IFolder, const FolderTree& Tree>
class CFolderTreeFactory : public CKeyedFactory<IFactory, Entity, Item> {
  using Keyed = CKeyedFactory<IFactory, Entity, Item>;

 public:
  HRESULT get_Root(IDispatch** pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    VARIANT root;
    VariantInit(&root);
    root.vt = VT_I4;
    root.lVal = Tree.rootFolderId;
    return this->ItemBody(root, pVal);
  }

  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override {
    const CLogRecord trace = WrapperTrace("AddItem", this);
    if (!pItem) return E_POINTER;
    *pItem = nullptr;
    const HRESULT hr = CheckAddArgument(*this, ItemData);
    if (FAILED(hr)) return hr;
    return qv::folder_trees::AddFolder(*this, Tree, &NameFolder, ItemData, pItem);
  }

  HRESULT RemoveItem(VARIANT ItemKey) override {
    HRESULT hr = Keyed::RemoveItem(ItemKey);
    if (FAILED(hr)) return hr;
    return Tree.clearRoot(this->Link());
  }

  HRESULT NewList(BSTR Filter, IList** pList) override {
    return NewListByName(*this, Filter, Tree.nameColumn, pList);
  }

 protected:
  // Made only by the factory object that wraps the class.
  using Keyed::Keyed;

  HRESULT AddOwnerContext(CFrec& request, const CBstr&) override {
    AddOwnerFolder(*this, request);
    return S_OK;
  }

 private:
  static HRESULT NameFolder(IDispatch* made, BSTR name, IBaseField** folder) {
    CComPtr<IFolder> own;
    HRESULT hr = made->QueryInterface(IFolder::kIid, reinterpret_cast<void**>(&own));
    if (FAILED(hr)) return hr;
    if (FAILED(hr = own->put_Name(name))) return hr;
    *folder = own.Detach();  // the folder's face is an entity face
    return S_OK;
  }
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
