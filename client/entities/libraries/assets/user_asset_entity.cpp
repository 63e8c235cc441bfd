/*
 * Supplies the steps that CAssetStorageManager calls during an upload, download or clean: path and
 * rights checks, the owner's folders, and the repository items that name the content. Items are
 * reached through a factory the asset service binds to this asset, and folders through the owner
 * object fetched over the connection. GetItemPath reads the name, RemoveRepositoryItems drops the
 * old items and CreateRepositoryItem records the new one, in that order during an upload. Nothing
 * is cached here, so each step asks again.
 */
#include "client/entities/libraries/assets/user_asset_entity.h"

#include <filesystem>
#include <system_error>

#include "client/core/errors/global_errors.h"
#include "client/framework/shared_entity_faces/entity_support_services.h"
#include "client/idl/resources.h"
#include "platform/files/containment.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace {

// One code can go with several messages: kBadPath stands for a path not given and one not found,
// kNoOwnerPaths for a missing server or client folder. The message id tells them apart.
constexpr LONG kBadPath = 1070;
constexpr UINT kNotFoundMessage = 664;
constexpr UINT kNotGivenMessage = 666;
constexpr LONG kSeveralItems = 5210;
constexpr UINT kSeveralItemsMessage = 670;
constexpr LONG kNoOwnerPaths = 0x4003;
constexpr UINT kNoServerPathMessage = 665;
constexpr UINT kNoClientPathMessage = 671;
constexpr char16_t kItemPath[] = u"ARI_PATH";

// The caller must clear the returned VARIANT; handing it to PutField does so.
VARIANT TextArgument(const CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  text.CopyToVariant(&value);
  return value;
}

// A field of an item as text.
HRESULT FieldOf(IDispatch* item, const char16_t* column, CBstr& text) {
  text = CBstr();
  CComPtr<IBaseField> fields;
  HRESULT hr = E_UNEXPECTED;
  // hr starts as E_UNEXPECTED so that a null item, which skips QueryInterface, still returns a
  // failure.
  if (!item || FAILED(hr = item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)))) {
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  BSTR name = SysAllocString(column);
  VARIANT value;
  VariantInit(&value);
  hr = fields->get_Field(name, &value);
  SysFreeString(name);
  if (SUCCEEDED(hr)) text = CBstr(CBstr::FromVariant(value));
  VariantClear(&value);
  return hr;
}

// Takes over the value and clears it whether the put succeeds or not, so a caller must not clear
// or reuse a text VARIANT it passed in.
HRESULT PutField(IBaseField* item, const char16_t* column, VARIANT value) {
  BSTR name = SysAllocString(column);
  const HRESULT hr = item->put_Field(name, value);
  SysFreeString(name);
  VariantClear(&value);
  return hr;
}

}  // namespace

// An upload also calls this with an empty text to get the "not given" error when its path ends in
// no name.
HRESULT CBaseUserAsset::CheckUploadPath(const CBstr& localPath) {
  if (localPath.IsEmpty()) return Global::MakeQvError(kBadPath, kNotGivenMessage, IID_NULL, IID_NULL);
  std::error_code error;
  const std::filesystem::path path(qv::text::Utf16ToUtf8(qv::sys::ToNativePath(localPath.View())));
  // The error_code overload does not throw; a path that cannot be examined is therefore reported
  // as not found.
  if (!std::filesystem::exists(path, error)) {
    return Global::MakeQvError(kBadPath, kNotFoundMessage, IID_NULL, IID_NULL);
  }
  return S_OK;
}

// An id of -1 means the key gives no usable id, and callers stop before using it.
HRESULT CBaseUserAsset::GetEntityId(LONG& id) {
  id = static_cast<LONG>(CExtensibleID::GetIdFromText(GetKeyText()));
  return id == -1 ? E_UNEXPECTED : S_OK;
}

// The right depends on the owner's type alone; the id is fetched only because OwnerOf returns
// both.
HRESULT CBaseUserAsset::CheckOwnerModifyGranted() {
  LONG ownerId = -1;
  CBstr ownerType;
  OwnerOf(ownerId, ownerType);
  if (!MayModifyItemsOf(Link(), ownerType)) return RefuseModify(TableName());
  return S_OK;
}

HRESULT CBaseUserAsset::OwnerPath(bool server, CBstr& path) {
  path = CBstr();
  LONG ownerId = -1;
  CBstr ownerType;
  OwnerOf(ownerId, ownerType);
  const UINT message = server ? kNoServerPathMessage : kNoClientPathMessage;
  // An asset without an owner and an owner that offers no ISupportAssetsInternal get the same
  // error, while a failed lookup of the owner keeps its own.
  if (ownerId == -1 || ownerType.IsEmpty()) return Global::MakeQvError(kNoOwnerPaths, message, IID_NULL, IID_NULL);
  CRemApiLinkXPtr link = Link();
  CComPtr<IDispatch> owner;
  HRESULT hr = link.GetItemByTableNameAndId(ownerType, ownerId, &owner);
  if (FAILED(hr)) return hr;
  CComPtr<ISupportAssetsInternal> paths;
  if (!owner || FAILED(owner->QueryInterface(ISupportAssetsInternal::kIid, reinterpret_cast<void**>(&paths)))) {
    return Global::MakeQvError(kNoOwnerPaths, message, IID_NULL, IID_NULL);
  }
  BSTR text = nullptr;
  hr = server ? paths->get_ServerRepositoryPath(&text) : paths->get_ClientRepositoryPath(&text);
  path = CBstr(text);
  SysFreeString(text);
  return hr;
}

HRESULT CBaseUserAsset::ItemFactory(CComPtr<IBaseFactory>& factory) {
  factory.Release();
  const std::shared_ptr<IEntityAssetService> service = EntityAssetService();
  if (!service) return REGDB_E_CLASSNOTREG;
  CComPtr<IDispatch> made;
  HRESULT hr = service->RepositoryItemFactory(*this, nullptr, Link(), &made);
  if (FAILED(hr)) return hr;
  // The service may succeed yet make nothing; hr is then a success code, which the next line turns
  // into E_UNEXPECTED.
  if (!made || FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) {
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  return S_OK;
}

HRESULT CBaseUserAsset::Items(CComPtr<IBaseFactory>& factory, CComPtr<IList>& items) {
  items.Release();
  HRESULT hr = ItemFactory(factory);
  if (FAILED(hr)) return hr;
  BSTR none = SysAllocString(u"");
  hr = factory->NewList(none, &items);
  SysFreeString(none);
  // A success without a list becomes a failure, so callers can use items unchecked.
  if (SUCCEEDED(hr) && !items) hr = E_UNEXPECTED;
  return hr;
}

HRESULT CBaseUserAsset::GetItemPath(CBstr& name) {
  name = CBstr();
  CComPtr<IBaseFactory> factory;
  CComPtr<IList> items;
  HRESULT hr = Items(factory, items);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = items->get_Count(&count))) return hr;
  // No item is a success with an empty name, which the storage part takes as an asset without
  // content.
  if (count == 0) return S_OK;
  // With two items it is unclear which names the content, so upload, download and clean all stop
  // here.
  if (count > 1) return Global::MakeQvError(kSeveralItems, kSeveralItemsMessage, IID_NULL, IID_NULL);
  VARIANT item;
  VariantInit(&item);
  // The list counts from 1.
  if (FAILED(hr = items->get_Item(1, &item))) return hr;
  CBstr path;
  hr = item.vt == VT_DISPATCH ? FieldOf(item.pdispVal, kItemPath, path) : E_UNEXPECTED;
  VariantClear(&item);
  if (FAILED(hr)) return hr;
  // The name is the storage's filter and is joined to local folders: it
  // must be one name in the owner's folder, whatever the server holds.
  if (!path.IsEmpty() && qv::sys::CheckSingleName(path.View()) != qv::sys::PathRefusal::kNone) {
    return Fail(kBadPath, u"%s is not a valid name of an asset's content.", path.View());
  }
  name = path;
  return S_OK;
}

// Stops at the first failure, leaving items already removed as removed. The count is read once and
// the index only rises, so the walk relies on the list keeping its places while the factory
// removes items.
HRESULT CBaseUserAsset::RemoveRepositoryItems() {
  CComPtr<IBaseFactory> factory;
  CComPtr<IList> items;
  HRESULT hr = Items(factory, items);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = items->get_Count(&count))) return hr;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = items->get_Item(i, &item))) return hr;
    CComPtr<IBaseField> fields;
    if (item.vt != VT_DISPATCH || !item.pdispVal ||
        FAILED(hr = item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)))) {
      VariantClear(&item);
      return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    // fields holds its own reference, so the VARIANT can go now.
    VariantClear(&item);
    VARIANT id;
    VariantInit(&id);
    hr = fields->get_ID(&id);
    // The loop drops its reference before the factory removes the item by id.
    fields.Release();
    if (SUCCEEDED(hr)) hr = factory->RemoveItem(id);
    VariantClear(&id);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Last step of an upload, after the content is stored and the old items are cleaned away.
HRESULT CBaseUserAsset::CreateRepositoryItem(const CBstr& name) {
  if (name.IsEmpty()) return Global::MakeQvError(kBadPath, kNotGivenMessage, IID_NULL, IID_NULL);
  CComPtr<IBaseFactory> factory;
  HRESULT hr = ItemFactory(factory);
  if (FAILED(hr)) return hr;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> made;
  if (FAILED(hr = factory->AddItem(none, &made))) return hr;
  CComPtr<IBaseField> item;
  if (!made || FAILED(hr = made->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&item)))) {
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  LONG id = -1;
  // Without the asset's id the item could not be tied to it, so this fails before Post.
  if (FAILED(hr = GetEntityId(id))) return hr;
  VARIANT ownerId;
  VariantInit(&ownerId);
  ownerId.vt = VT_I4;
  ownerId.lVal = id;
  VARIANT filter;
  VariantInit(&filter);
  filter.vt = VT_I4;
  filter.lVal = 1;
  // The item names the content; the other columns go as the server's
  // defaults would have them, whatever their puts answer.
  (void)PutField(item.get(), u"ARI_OWNER_ID", ownerId);
  if (FAILED(hr = PutField(item.get(), kItemPath, TextArgument(name)))) return hr;
  (void)PutField(item.get(), u"ARI_OWNER_TYPE", TextArgument(CBstr(kUserAssetsTable)));
  (void)PutField(item.get(), u"ARI_SUPPORT_COPY_PASTE", TextArgument(CBstr(u"1")));
  (void)PutField(item.get(), u"ARI_SUPPORT_VERSIONING", TextArgument(CBstr(u"1")));
  (void)PutField(item.get(), u"ARI_FILTER", filter);
  // The result of Post becomes the result of the whole upload.
  return item->Post();
}
