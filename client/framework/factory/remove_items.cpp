// Removing items: every key of a key, an array, a list or an item is
// checked and offered to the connection's sinks before anything goes; the
// posted ones are removed on the server by the factory class, then from
// the object cache. The sinks are outside code and are called with the
// factory's lock let go (a sink may hand the item to another thread that
// needs the factory); the lock is held only around the list cache and the
// removal itself, so RemoveItems is not to be called under it.
#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/core/text/value_text.h"
#include "client/framework/factory/base_factory.h"
#include "platform/automation/safearray.h"
#include "platform/com/com_ptr.h"

namespace {

// What an item's ID adds to the ids of a removal; nothing for an item the
// server does not hold yet (a negative id). A key text stands for its id;
// any other text, the key of a type keyed by text, goes as it is.
bool RemovalId(const VARIANT& id, CBstr& text) {
  if (id.vt == VT_I4) {
    text = CBstr(id.lVal);
    return id.lVal >= 0;
  }
  text = CBstr(CBstr::FromVariant(id));
  const LONG fromKey = CExtensibleID::GetIdFromText(text);
  if (fromKey != -1) {
    text = CBstr(fromKey);
    return fromKey >= 0;
  }
  return StrToLong(text.View()) >= 0;
}

}  // namespace

HRESULT CBaseFactory::BeforeRemoveItems(const CBstr&, const CBstr&, CFrec&) { return S_OK; }
HRESULT CBaseFactory::AfterRemoveItems(const CBstr&, const CBstr&, CFrec&) { return S_OK; }

HRESULT CBaseFactory::CheckCanRemoveItem(IDispatch* item, const CBstr& table) {
  RefPtr<CProjectData> project;
  CRemApiLinkXPtr link;
  {
    const qv::sys::CriticalSectionLock guard(lock_);
    if (!project_) return Fail(5010, u"Invalid project data pointer.");
    project = project_;
    link = link_;
  }
  // Asked with the lock let go: the permissions may read the item (its
  // owner), and a read that names its item reaches the connection's sinks.
  std::shared_ptr<ICustomizationPermissions> permissions;
  const HRESULT hr = project->GetPermissions(link, permissions);
  if (FAILED(hr)) return hr;
  return permissions ? permissions->CheckCanRemoveItemOf(item, table) : E_FAIL;
}

HRESULT CBaseFactory::CheckCanAddItem() {
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!project_) return Fail(5010, u"Invalid project data pointer.");
  std::shared_ptr<ICustomizationPermissions> permissions;
  const HRESULT hr = project_->GetPermissions(link_, permissions);
  if (FAILED(hr)) return hr;
  return permissions ? permissions->CheckCanAddItem(tableName_) : E_FAIL;
}

HRESULT CBaseFactory::RemoveOne(IDispatch* item, bool checkPermission, std::u16string& ids) {
  HRESULT hr = S_OK;
  if (checkPermission && PrepareRemoveItems() != 1 && FAILED(hr = CheckCanRemoveItem(item, tableName_))) return hr;
  if (!FireDeletingItem(item)) return Fail(1800, u"This method is disabled by event handler.");
  VARIANT id;
  VariantInit(&id);
  hr = GetItemId(item, &id);
  CBstr text;
  const bool posted = SUCCEEDED(hr) && RemovalId(id, text);
  VariantClear(&id);
  if (FAILED(hr)) return hr;
  if (posted) {
    ids += text.View();
    ids += u',';
  }
  return S_OK;
}

HRESULT CBaseFactory::CollectRemoval(const VARIANT& key, bool checkPermission, std::u16string& ids) {
  if (key.vt == VT_DISPATCH) {
    if (!key.pdispVal) return E_INVALIDARG;
    CComPtr<IList> list;
    if (SUCCEEDED(key.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list))) && list) {
      LONG count = 0;
      HRESULT hr = list->get_Count(&count);
      if (FAILED(hr)) return hr;
      // A list holds items or their keys, each taken as a key of its own.
      for (LONG i = 1; i <= count; ++i) {
        VARIANT element;
        VariantInit(&element);
        if (SUCCEEDED(hr = list->get_Item(i, &element))) hr = CollectRemoval(element, checkPermission, ids);
        VariantClear(&element);
        if (FAILED(hr)) return hr;
      }
      return S_OK;
    }
    return RemoveOne(key.pdispVal, checkPermission, ids);
  }
  CComPtr<IDispatch> item;
  const HRESULT hr = get_Item(key, &item);
  if (FAILED(hr)) return hr;
  if (!item) return E_INVALIDARG;
  return RemoveOne(item.get(), checkPermission, ids);
}

HRESULT CBaseFactory::RemoveItems(const VARIANT& keysIn, bool checkPermission) {
  const VARIANT& keys = keysIn.vt == (VT_BYREF | VT_VARIANT) && keysIn.pvarVal ? *keysIn.pvarVal : keysIn;
  if (keys.vt == VT_EMPTY || keys.vt == VT_NULL) return E_INVALIDARG;
  RemoveCachedList(u"[empty]");

  std::u16string ids;
  HRESULT hr = S_OK;
  const VARTYPE arrayOfVariants = VT_ARRAY | VT_VARIANT;
  if (keys.vt == arrayOfVariants || keys.vt == (arrayOfVariants | VT_BYREF)) {
    SAFEARRAY* array = keys.vt & VT_BYREF ? (keys.pparray ? *keys.pparray : nullptr) : keys.parray;
    if (!array) return E_INVALIDARG;
    LONG low = 0, high = -1;
    if (FAILED(hr = SafeArrayGetLBound(array, 1, &low)) || FAILED(hr = SafeArrayGetUBound(array, 1, &high))) {
      return hr;
    }
    for (LONG i = low; i <= high; ++i) {
      VARIANT element;
      VariantInit(&element);
      if (SUCCEEDED(hr = SafeArrayGetElement(array, &i, &element))) hr = CollectRemoval(element, checkPermission, ids);
      VariantClear(&element);
      if (FAILED(hr)) return hr;
    }
  } else if (FAILED(hr = CollectRemoval(keys, checkPermission, ids))) {
    return hr;
  }
  if (ids.empty()) return S_OK;

  ids.pop_back();
  if (FAILED(hr = RemoveCollected(CBstr(ids)))) return hr;
  FireDeleteItem();
  return S_OK;
}

HRESULT CBaseFactory::RemoveCollected(const CBstr& idsText) {
  const qv::sys::CriticalSectionLock guard(lock_);
  CFrec request;
  HRESULT hr = BeforeRemoveItems(idsText, CBstr(), request);
  if (FAILED(hr)) return hr;
  // The items of a type keyed by text are cached under their key texts;
  // the others under the key text of their number.
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  const bool textKeys = binding && binding->type.keyType != VT_I4;
  std::vector<CBstr> parts;
  idsText.SplitByChar(u',', parts);
  for (const CBstr& part : parts) {
    if (part.IsEmpty()) continue;
    VARIANT id;
    VariantInit(&id);
    if (textKeys) {
      part.CopyToVariant(&id);
    } else {
      id.vt = VT_I4;
      id.lVal = StrToLong(part.View());
    }
    UncacheItem(id);
    VariantClear(&id);
  }
  return AfterRemoveItems(idsText, CBstr(), request);
}
