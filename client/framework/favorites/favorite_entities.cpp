/*
 * Puts permission checks and read-only columns in front of the field puts and posts of favorites
 * and their folders. A change first works out from the stored public flags which rights it needs,
 * asks for them, and only then goes on to the base shape's own method. Virtual items skip the
 * checks on puts and are asked for the add right when their post record is built. A folder also
 * makes the factories of its children, bound to its own key and link.
 */
#include "client/framework/favorites/favorite_entities.h"

#include "client/framework/factory/answer_intake.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/favorites/favorite_factory_binding.h"
#include "client/idl/entity_base.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr LONG kNoPermission = 6100;
constexpr LONG kReadOnlyField = 11112;
constexpr std::u16string_view kNoPermissionText = u"You do not have the required permissions to execute this action.";

// Frees a VARIANT on every path.
struct Held {
  VARIANT value;
  Held() { VariantInit(&value); }
  ~Held() { VariantClear(&value); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// The text a put of the value stores, as the put trims it.
CBstr PutText(const VARIANT& value) {
  // Only trailing spaces and tabs are dropped: "abc \t" becomes "abc", while leading blanks stay
  // and count as a difference.
  std::u16string text(CBstr(value).View());
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
  return CBstr(std::move(text));
}

// The public flag of the folder of an id, read through the connection's
// favorite-folder factory.
HRESULT TargetFolderIsPublic(CRemApiLinkXPtr link, LONG folderId, bool& isPublic) {
  isPublic = false;
  CComPtr<IDispatch> factoryObject;
  HRESULT hr = link.GetFavoriteFolderFactory(&factoryObject);
  if (FAILED(hr)) return hr;
  // A success that brings no object is turned into a failure, so that the calls below have
  // something to work on.
  if (!factoryObject) return E_FAIL;
  CComPtr<IBaseFactory> factory;
  if (FAILED(hr = factoryObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
  Held key;
  key.value.vt = VT_I4;
  key.value.lVal = folderId;
  CComPtr<IDispatch> folderObject;
  if (FAILED(hr = factory->get_Item(key.value, &folderObject))) return hr;
  if (!folderObject) return E_FAIL;
  CComPtr<IBaseField> folder;
  if (FAILED(hr = folderObject->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&folder)))) return hr;
  Held flag;
  // SysAllocString reads up to a terminating null, so publicColumn must view a null-terminated
  // text.
  BSTR column = SysAllocString(kFavoriteFolderKind.publicColumn.data());
  hr = folder->get_Field(column, &flag.value);
  // Freed before the result is tested, so that a failed read does not leak the name.
  SysFreeString(column);
  if (FAILED(hr)) return hr;
  isPublic = IsPublicFlag(CBstr(flag.value));
  return S_OK;
}

}  // namespace

template <class Shape>
HRESULT CFavoriteEntity<Shape>::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(kind_.nameColumn), CBstr(kind_.publicColumn), CBstr(kind_.moduleColumn)};
  return S_OK;
}

template <class Shape>
HRESULT CFavoriteEntity<Shape>::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CRemApiLinkXPtr own = link;
  CComPtr<IDispatch> made;
  const HRESULT hr = own.GetFavoriteFolderFactory(&made);
  if (FAILED(hr)) return hr;
  if (!made) return E_FAIL;
  return made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

template <class Shape>
HRESULT CFavoriteEntity<Shape>::IsPublic(bool& isPublic) {
  isPublic = false;
  CBstr flag;
  const HRESULT hr = this->GetFieldString(CBstr(kind_.publicColumn), flag);
  if (FAILED(hr)) return hr;
  isPublic = IsPublicFlag(flag);
  return S_OK;
}

template <class Shape>
HRESULT CFavoriteEntity<Shape>::Require(FavoriteAction action, bool isPublic) {
  bool enabled = false;
  const HRESULT hr = IsFavoriteActionEnabled(link_, FavoritePermissionName(kind_, action, isPublic), enabled);
  if (FAILED(hr)) return hr;
  return enabled ? S_OK : this->Fail(kNoPermission, kNoPermissionText);
}

template <class Shape>
HRESULT CFavoriteEntity<Shape>::CheckModify() {
  bool isPublic = false;
  const HRESULT hr = IsPublic(isPublic);
  if (FAILED(hr)) return hr;
  return Require(FavoriteAction::kModify, isPublic);
}

template <class Shape>
HRESULT CFavoriteEntity<Shape>::CheckMove(const VARIANT& target) {
  Held id;
  // The target may come as text or as a number: "12" becomes 12. A value that does not convert
  // ends the move here with the conversion's own error.
  HRESULT hr = VariantChangeType(&id.value, &target, 0, VT_I4);
  if (FAILED(hr)) return hr;
  bool itemPublic = false;
  if (FAILED(hr = IsPublic(itemPublic))) return hr;
  bool targetPublic = false;
  if (FAILED(hr = TargetFolderIsPublic(link_, id.value.lVal, targetPublic))) return hr;
  // A move takes the item out of one folder and into another; a private
  // side of a folder's move needs no right (its name is empty).
  if (itemPublic == targetPublic) {
    // Both sides have the same public flag, so both rights are asked for that flag, delete before
    // add, and the first refusal ends the check.
    if (FAILED(hr = Require(FavoriteAction::kDelete, targetPublic))) return hr;
    return Require(FavoriteAction::kAdd, targetPublic);
  }
  // Only the public side is asked. A public item going to a private folder needs the public delete
  // right; a private item going to a public folder needs the public add right.
  return itemPublic ? Require(FavoriteAction::kDelete, true) : Require(FavoriteAction::kAdd, true);
}

template <class Shape>
HRESULT CFavoriteEntity<Shape>::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                          PutOrigin origin) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  this->get_Virtual(&isVirtual);
  if (isVirtual == VARIANT_FALSE) {
    // This test comes before the values are compared, so a posted item refuses these columns even
    // when the put would store what they already hold.
    for (const std::u16string_view column : {kind_.ownerColumn, kind_.publicColumn, kind_.moduleColumn}) {
      if (name.EqualsNoCase(CBstr(column))) return this->Fail(kReadOnlyField, u"%s:%s", kind_.readOnlyText, column);
    }
    CBstr current;
    // The stored text is compared with the text the put would store, so putting "abc " over "abc"
    // counts as no change and asks for no right.
    const HRESULT read = this->GetFieldString(name, current);
    // An unknown field is the put's own error.
    if (SUCCEEDED(read) && !(PutText(value) == current)) {
      const HRESULT allowed =
          name.EqualsNoCase(CBstr(kind_.parentColumn)) ? CheckMove(value) : CheckModify();
      if (FAILED(allowed)) return allowed;
    }
  }
  return Shape::put_Field(name, value, wrapper, origin);
}

template <class Shape>
HRESULT CFavoriteEntity<Shape>::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  // Cleared first, so that a refused right or a failed read leaves the caller no earlier record.
  record = CBstr();
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  this->get_Virtual(&isVirtual);
  if (isVirtual != VARIANT_FALSE) {
    bool isPublic = false;
    HRESULT hr = IsPublic(isPublic);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = Require(FavoriteAction::kAdd, isPublic))) return hr;
  }
  return Shape::BuildPostRecordLocked(inRecord, record);
}

// The template's bodies are defined here, and the header declares both shapes extern, so these two
// instantiations supply the code other files link to. A further shape needs a line here too.
template class CFavoriteEntity<CQvBaseChildField>;
template class CFavoriteEntity<CQvBaseTreeField>;

HRESULT CQvBaseFavoriteFolder::CreateChildFactory(const FavoriteKind& kind, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const FactoryClass* row = FindFactoryClass(kind.isFolder ? u"CFavoriteFolderFactory" : u"CFavoriteFactory");
  if (!row) return E_UNEXPECTED;
  // The folder's flag is read before anything is made, since the new factory must carry it and a
  // failed read should leave nothing to undo.
  bool isPublic = false;
  HRESULT hr = IsPublic(isPublic);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);

  CComPtr<IUnknown> made;
  if (FAILED(hr = CreateFactoryObjectOfClass(*row, &made))) return hr;
  CComPtr<IFactoryAnswerIntake> intake;
  // The new factory is set up through two interfaces: the first binds it to this folder's type,
  // key and link, the second gives it the public flag. The smart pointer owns it meanwhile, so an
  // early return releases it.
  if (FAILED(hr = made->QueryInterface(IFactoryAnswerIntake::kIid, reinterpret_cast<void**>(&intake)))) return hr;
  Held key;
  GetKeyText().CopyToVariant(&key.value);
  if (FAILED(hr = intake->InitializeFactory(kFavoriteFolderTypeCode, key.value, isVirtual, Link()))) return hr;
  CComPtr<IFavoriteFactoryBinding> binding;
  if (FAILED(hr = made->QueryInterface(IFavoriteFactoryBinding::kIid, reinterpret_cast<void**>(&binding)))) return hr;
  binding->SetPublicFactory(isPublic);
  // Handed out only after both steps have succeeded; this query adds the reference that the caller
  // owns.
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
}

// The link passed in is not used, because CreateChildFactory takes the one the folder was made
// with. If the second kind fails, the first factory is still in the list, so only S_OK means that
// both are there.
HRESULT CQvBaseFavoriteFolder::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories,
                                                 const CRemApiLinkXPtr&) {
  factories.clear();
  for (const FavoriteKind* kind : {&kFavoriteFolderKind, &kFavoriteKind}) {
    CComPtr<IDispatch> made;
    HRESULT hr = CreateChildFactory(*kind, &made);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> factory;
    if (FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
    factories.push_back(factory);
  }
  return S_OK;
}
