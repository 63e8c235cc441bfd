#pragma once
// CFolderTreeFactory<IFactory, Entity, Item, Tree>: the factory of the
// folders of a tree (the library tree, the release tree) with its Root,
// its lists sorted by name and naming the owner folder, the forms of
// AddItem (a null argument: a new unposted folder; an array [parent id,
// name]: a folder created, named and posted under the parent; anything
// else is refused with E_INVALIDARG) and the tree's root told of every
// addition and removal, so that its kept children are listed again.
//
// Tree names what differs between the trees:
//   using Folder = <the folder's own automation face>;
//   static constexpr LONG kRootFolderId;
//   static constexpr const char16_t* kNameColumn;    // sorts the lists
//   static constexpr const char16_t* kParentColumn;  // set by the array form
//   static HRESULT ClearRoot(const CRemApiLinkXPtr& link);
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/libraries/library_folders/tree_factory_support.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"

namespace qv::folder_trees {

// Frees a VARIANT on every path.
struct HeldVariant {
  VARIANT value;
  HeldVariant() { VariantInit(&value); }
  ~HeldVariant() { VariantClear(&value); }
  HeldVariant(const HeldVariant&) = delete;
  HeldVariant& operator=(const HeldVariant&) = delete;
};

// The argument itself, read through a by-reference VARIANT.
const VARIANT& GivenArgument(const VARIANT& data);
// The array of VARIANTs the argument holds, directly or by reference;
// null for anything else.
SAFEARRAY* VariantArrayOf(const VARIANT& data);
// The two elements of the array form: the parent converted to VT_I4 and
// the name to VT_BSTR; 5103 "Wrong number of array elements." through the
// factory for any other count, or the conversion's failure.
HRESULT ReadParentAndName(CFactoryTemplateCore& factory, SAFEARRAY* array, HeldVariant& parent, HeldVariant& name);
// Tells the connection's handlers of the table that a folder is about to
// be added: 1800 "This method is disabled by event handler." when one
// refuses.
HRESULT AskToAddFolder(CFactoryTemplateCore& factory, const VARIANT& data);
// Tells the connection's handlers of the table of the posted folder.
void TellFolderAdded(CFactoryTemplateCore& factory, IDispatch* folder);

}  // namespace qv::folder_trees

// NewList of the automation face (a BSTR) hides the factory base's own
// form of the name, as in the factory template; that is intended.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
template <class IFactory, class Entity, class Item, class Tree>
class CFolderTreeFactory : public CKeyedFactory<IFactory, Entity, Item> {
  using Keyed = CKeyedFactory<IFactory, Entity, Item>;

 public:
  HRESULT get_Root(IDispatch** pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    VARIANT root;
    VariantInit(&root);
    root.vt = VT_I4;
    root.lVal = Tree::kRootFolderId;
    return this->ItemBody(root, pVal);
  }

  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override {
    const CLogRecord trace = WrapperTrace("AddItem", this);
    if (!pItem) return E_POINTER;
    *pItem = nullptr;
    HRESULT hr = CheckAddArgument(*this, ItemData);
    if (FAILED(hr)) return hr;
    const VARIANT& given = qv::folder_trees::GivenArgument(ItemData);
    CComPtr<IDispatch> made;
    if (given.vt == VT_NULL) {
      hr = this->AddItemBody(given, &made);
    } else if (qv::folder_trees::VariantArrayOf(given)) {
      hr = AddFromArray(given, &made);
    } else {
      // Nothing else names a folder to make: refused rather than answered
      // with success and no item.
      return E_INVALIDARG;
    }
    if (FAILED(hr)) return hr;
    if (FAILED(hr = Tree::ClearRoot(this->Link()))) return hr;
    *pItem = made.Detach();
    return S_OK;
  }

  HRESULT RemoveItem(VARIANT ItemKey) override {
    HRESULT hr = Keyed::RemoveItem(ItemKey);
    if (FAILED(hr)) return hr;
    return Tree::ClearRoot(this->Link());
  }

  HRESULT NewList(BSTR Filter, IList** pList) override {
    if (!pList) return E_POINTER;
    *pList = nullptr;
    try {
      return this->NewListBody(SortedByName(*this, CBstr(Filter), Tree::kNameColumn), pList);
    } catch (...) {
      return this->Fail(5000, u"Unknown error");
    }
  }

 protected:
  using Keyed::Keyed;

  HRESULT AddOwnerContext(CFrec& request, const CBstr&) override {
    AddOwnerFolder(*this, request);
    return S_OK;
  }

 private:
  // The array form: [parent id, name].
  HRESULT AddFromArray(const VARIANT& data, IDispatch** item) {
    using namespace qv::folder_trees;
    HRESULT hr = AskToAddFolder(*this, data);
    if (FAILED(hr)) return hr;
    HeldVariant parent;
    HeldVariant name;
    if (FAILED(hr = ReadParentAndName(*this, VariantArrayOf(data), parent, name))) return hr;
    CComPtr<IDispatch> made;
    if (FAILED(hr = NewUnpostedItem(*this, &made))) return hr;
    CComPtr<typename Tree::Folder> folder;
    if (FAILED(hr = made->QueryInterface(Tree::Folder::kIid, reinterpret_cast<void**>(&folder)))) return hr;
    if (FAILED(hr = folder->put_Name(name.value.bstrVal))) return hr;
    BSTR column = SysAllocString(Tree::kParentColumn);
    hr = folder->put_Field(column, parent.value);
    SysFreeString(column);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = folder->Post())) return hr;
    TellFolderAdded(*this, made.get());
    *item = made.Detach();
    return S_OK;
  }
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
