// The items of a factory: key texts, the project's object cache of the
// table, and the making of an item on its first use.
#include "client/core/entities/entity_key.h"
#include "client/core/text/value_text.h"
#include "client/framework/factory/base_factory.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"

namespace {

// The VARIANT a by-reference VARIANT refers to; the key itself otherwise.
const VARIANT& Referred(const VARIANT& key) {
  // Follows one level only; a reference to a plain type, such as VT_BYREF with VT_I4, comes back
  // as it is.
  if (key.vt == (VT_BYREF | VT_VARIANT) && key.pvarVal) return *key.pvarVal;
  return key;
}

// A text that is a number as it stands ("12", not "12a" or "012").
bool IsPlainNumber(const CBstr& text) {
  const CBstr decimal(StrToLong(text.View()));
  return !text.IsEmpty() && decimal.EqualsNoCase(text);
}

// Null when the item is empty or of another class. The pointer is borrowed: the RefPtr has to
// outlive its use.
CFactoryEntity* EntityOf(const RefPtr<ICachedEntity>& item) { return dynamic_cast<CFactoryEntity*>(item.get()); }

}  // namespace

// Only a VT_I4 key is built up with the owner's key. VT_NULL gives an empty text with S_OK, and
// other types give their own text, so a string "12" stays "12" here; GetItem turns such strings
// into VT_I4 first.
HRESULT CBaseFactory::KeyToText(const VARIANT& keyIn, CBstr& text) {
  const VARIANT& key = Referred(keyIn);
  text = CBstr();
  if (key.vt == VT_NULL) return S_OK;
  if (key.vt != VT_I4) {
    text = CBstr(CBstr::FromVariant(key));
    return S_OK;
  }
  const qv::sys::CriticalSectionLock guard(lock_);
  // A list answer asks for the key text of every record: the owner's key
  // is parsed once.
  if (!ownerKeyParsed_ || ownerKeyParsedFrom_ != ownerKey_.text) {
    ownerKeyParsed_ = CExtensibleID::Parse(ownerKey_.text);
    ownerKeyParsedFrom_ = ownerKey_.text;
  }
  if (!ownerKeyParsed_) {
    // Before the factory is bound there is no key text to build on.
    text = CBstr(key.lVal);
    return S_OK;
  }
  // The parsed key is shared by all calls, so id and type are both set anew each time, under the
  // lock.
  ownerKeyParsed_->SetId(key.lVal);
  ownerKeyParsed_->SetType(tableName_);
  text = ownerKeyParsed_->ToString();
  return S_OK;
}

HRESULT CBaseFactory::EntityIdOfKey(const VARIANT& key, VARIANT* id) {
  if (!id) return E_POINTER;
  // Initializes without clearing, so the caller must not pass a VARIANT that still owns a value.
  VariantInit(id);
  return VariantCopy(id, &key);
}

HRESULT CBaseFactory::CacheItem(const RefPtr<ICachedEntity>& item) {
  CQvBaseField* entity = EntityOf(item);
  if (!entity) return E_INVALIDARG;
  const CBstr key = entity->GetKeyText();
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!project_) return Fail(5010, u"Invalid project data pointer.");
  // The project's lock comes after the factory's here, in UncacheItem and in FindCachedItem;
  // turning the order round in one of them could deadlock.
  const auto projectLock = project_->Lock();
  project_->GetObjectCacheForTable(tableName_).Insert(key, item);
  return S_OK;
}

HRESULT CBaseFactory::UncacheItem(const VARIANT& key) {
  if (Referred(key).vt == VT_EMPTY) return E_INVALIDARG;
  CBstr text;
  const HRESULT hr = KeyToText(key, text);
  if (FAILED(hr)) return hr;
  // Let go after the locks below: the cache may hold the entity's last
  // reference, and its teardown takes the entity's lock and the store's.
  RefPtr<ICachedEntity> removed;
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!project_) return Fail(5010, u"Invalid project data pointer.");
  const auto projectLock = project_->Lock();
  // What Remove answers is not looked at: a key that was not cached also gives S_OK.
  project_->GetObjectCacheForTable(tableName_).Remove(text, removed);
  return S_OK;
}

HRESULT CBaseFactory::FindCachedItem(const VARIANT& key, RefPtr<ICachedEntity>& item) {
  if (Referred(key).vt == VT_EMPTY) return E_INVALIDARG;
  CBstr text;
  const HRESULT hr = KeyToText(key, text);
  if (FAILED(hr)) return hr;
  const qv::sys::CriticalSectionLock guard(lock_);
  // A VT_NULL key has an empty text and so is never found: GetItem makes a new object for it each
  // time.
  if (text.IsEmpty()) return S_FALSE;
  if (!project_) return Fail(5010, u"Invalid project data pointer.");
  const auto projectLock = project_->Lock();
  return project_->GetObjectCacheForTable(tableName_).Find(text, item) == 0 && item ? S_OK : S_FALSE;
}

HRESULT CBaseFactory::InitItemSubtype(CQvBaseField& item, const VARIANT&, const CRemApiLinkXPtr&) {
  return item.InitDefaultSubtype();
}

// Brings the key into its cached form, looks it up, and on a miss makes, initializes and caches
// the item. The pointer in item carries no reference of its own; a caller that needs the object to
// stay passes ref as well.
HRESULT CBaseFactory::GetItem(const VARIANT& keyIn, CQvBaseField** item, RefPtr<ICachedEntity>* ref) {
  if (!item) return E_POINTER;
  *item = nullptr;
  const VARIANT& given = Referred(keyIn);
  if (given.vt == VT_EMPTY) return E_INVALIDARG;

  // The key is rewritten below, so the work is done on a copy, which the guard clears on every
  // return.
  VARIANT key;
  VariantInit(&key);
  VariantCopy(&key, &given);
  struct Clear {
    VARIANT& v;
    ~Clear() { VariantClear(&v); }
  } clearKey{key};

  CBstr owner;
  {
    const qv::sys::CriticalSectionLock guard(lock_);
    owner = ownerKey_.text;
  }
  CBstr domain, project, type;
  LONG number = 0;
  const CBstr keyText(CBstr::FromVariant(key));
  const bool ownerIsKey = CExtensibleID::ParseExtensible(owner, domain, project, type, number);
  // Under an owner with an extensible key, a bare 12 or "12" becomes VT_I4 12, and KeyToText then
  // makes it the full key text, so both forms find the same cached item. A text that already
  // parses as a full key is left alone.
  if (ownerIsKey && !CExtensibleID::ParseExtensible(keyText, domain, project, type, number) &&
      (key.vt == VT_I4 || IsPlainNumber(keyText)) && keyText.Find(u'~') < 0 && keyText.Find(u'.') < 0) {
    HRESULT hr = VariantChangeType(&key, &key, 0, VT_I4);
    if (FAILED(hr)) return hr;
    CBstr text;
    if (FAILED(hr = KeyToText(key, text))) return hr;
    VariantClear(&key);
    // These tables use the text form even where the branch above did not apply; if no text can be
    // made, the key stays as given.
    text.CopyToVariant(&key);
  } else if (tableName_ == u"HOSTS" || tableName_ == u"HOST_GROUP") {
    CBstr text;
    if (SUCCEEDED(KeyToText(key, text)) && !text.IsEmpty()) {
      VariantClear(&key);
      text.CopyToVariant(&key);
    }
  }

  RefPtr<ICachedEntity> held;
  HRESULT hr = FindCachedItem(key, held);
  if (FAILED(hr)) return Fail(6700, u"Failed to get cached object.");
  CFactoryEntity* entity = nullptr;
  if (hr == S_FALSE) {
    if (FAILED(hr = CreateItemObject(held))) return hr;
    entity = EntityOf(held);
    if (!entity) return E_NOINTERFACE;
    bool isNew = false;
    bool fatherVirtual = false;
    CRemApiLinkXPtr link;
    {
      // The state is copied out so that this method does not hold the factory's lock while the
      // entity initializes.
      const qv::sys::CriticalSectionLock guard(lock_);
      isNew = itemNew_;
      fatherVirtual = ownerIsVirtual_;
      link = link_;
    }
    VARIANT id;
    VariantInit(&id);
    if (FAILED(hr = EntityIdOfKey(key, &id))) return hr;
    hr = entity->InitializeEntity(link, key.vt == VT_NULL, isNew, fatherVirtual, id);
    VariantClear(&id);
    if (FAILED(hr)) return hr;
    const qv::sys::CriticalSectionLock guard(lock_);
    for (int group = 0; group < kFieldGroups; ++group) {
      if (groups_[group]->Filled()) entity->TakeFieldGroup(groups_[group], group);
    }
    if (FAILED(hr = InitItemSubtype(*entity, key, link_))) return hr;
    // Cached last, once field groups and subtype are set, so that no lookup finds a half-made
    // item; a failure before this leaves the cache without it.
    if (FAILED(CacheItem(held))) return Fail(6700, u"Failed to cache object.");
  } else {
    entity = EntityOf(held);
    if (!entity) return Fail(6700, u"Failed to get cached object.");
    const qv::sys::CriticalSectionLock guard(lock_);
    // The cached item may have been made before the groups changed, so it is given this factory's
    // filled groups again.
    for (int group = 0; group < kFieldGroups; ++group) {
      if (groups_[group]->Filled()) entity->TakeFieldGroup(groups_[group], group);
    }
  }
  *item = entity;
  if (ref) *ref = held;
  return S_OK;
}

HRESULT CBaseFactory::GetItemId(IDispatch* item, VARIANT* id) {
  if (!item || !id) return E_POINTER;
  CComPtr<IBaseField> field;
  HRESULT hr = item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
  if (FAILED(hr)) return hr;
  return field->get_ID(id);
}
