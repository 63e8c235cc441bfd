/*
 * Turns a factory's owner binding into list requests, new items and their wrappers, with one
 * template serving three interfaces. The table name, not the template argument, decides which
 * entity and wrapper class is made. Owner id and table are shared state: methods copy them under
 * the factory's lock and use the copies after releasing it, so permission lookups run without that
 * guard. An add passes the argument, binding and grant checks before the base class makes the
 * item, and InitItemSubtype gives a new item its owner and defaults.
 */
#include "client/entities/libraries/assets/eri_factory.h"

#include <new>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/factories/object_type_table.h"
#include "client/entities/libraries/assets/asset_relation.h"
#include "client/entities/libraries/assets/asset_relation_factory.h"
#include "client/entities/libraries/assets/repository_item.h"
#include "client/entities/libraries/assets/user_asset.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "platform/text/case.h"

namespace {

constexpr UINT kEmptyParameterMessage = 236;
constexpr UINT kNullOnlyMessage = 615;
constexpr LONG kNullOnly = 1202;

// A whole decimal number of at most 32 bits, else -1.
LONG PlainId(std::u16string_view text) {
  // Ten digits are enough for 2147483647 and cannot overflow the long long. "2147483648" gives -1,
  // as do signs and spaces, while "007" gives 7.
  if (text.empty() || text.size() > 10) return -1;
  long long value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value > 0x7FFFFFFFLL ? -1 : static_cast<LONG>(value);
}

bool IsRelations(const CBstr& table) { return qv::text::EqualsNoCase(table.View(), u"ASSET_RELATIONS"); }
bool IsUserAssets(const CBstr& table) { return qv::text::EqualsNoCase(table.View(), kUserAssetsTable); }
bool IsRepositoryItems(const CBstr& table) {
  return qv::text::EqualsNoCase(table.View(), u"ASSET_REPOSITORY_ITEMS");
}

}  // namespace

// A VT_I4 key is taken as it stands. Other keys are read as text, first as an extensible key and
// then, if that yields -1, as a plain decimal number.
LONG OwnerIdOfKey(const VARIANT& key) {
  if (key.vt == VT_I4) return key.lVal;
  const CBstr text(CBstr::FromVariant(key));
  const LONG id = CExtensibleID::GetIdFromText(text);
  return id != -1 ? id : PlainId(text.View());
}

template <class IFactory>
CBstr CBaseERIFactory<IFactory>::TableOfType(LONG typeCode) {
  // A code of zero or below, an unregistered code or an absent type table gives empty text, which
  // leaves the factory bound to no table.
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* owner = types && typeCode > 0 ? types->FindByNumber(typeCode) : nullptr;
  return owner ? owner->tableName : CBstr();
}

template <class IFactory>
HRESULT CBaseERIFactory<IFactory>::AddOwnerContext(CFrec& request, const CBstr&) {
  LONG ownerId = -1;
  CBstr ownerType;
  CBstr ownerKey;
  {
    // Id, table and key text are read under one lock so that they describe the same binding even
    // if another thread rebinds the factory.
    const typename Base::ScopedLock guard(this);
    ownerId = ownerId_;
    ownerType = ownerType_;
    this->GetOwnerKeyText(ownerKey);
  }
  if (ownerId != -1) request.AddLong(u"OWNER_ID", ownerId);
  if (!ownerType.IsEmpty()) request.Add(u"FATHER_ID_TYPE", ownerType);
  // An owner seen in a baseline or at a version lists its items there.
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(ownerKey);
  // A null or plain key fails both casts and adds neither number, so the request names no baseline
  // or version.
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get())) {
    request.AddLong(u"BASELINE_ID", baselined->GetBaselineId());
  } else if (const auto* versioned = dynamic_cast<const CVersionedID*>(key.get())) {
    request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
  }
  return S_OK;
}

template <class IFactory>
HRESULT CBaseERIFactory<IFactory>::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> base = this->ItemBinding();
  if (!base) return this->Fail(1021, u"Not connected to a project.");
  try {
    const std::shared_ptr<CItemBinding> binding = bindings_.For(base, this->Project(), this->Link());
    if (!binding) return this->Fail(1021, u"Not connected to a project.");
    // The entity constructors dereference this lookup's result, so an unknown table must stop
    // here.
    if (!FindEriColumns(binding->type.tableName)) return E_UNEXPECTED;
    std::shared_ptr<CFactoryEntity> entity;
    if (IsRelations(binding->type.tableName)) {
      entity = std::make_shared<CBaseAssetRelation>(binding, this->Link());
    } else if (IsUserAssets(binding->type.tableName)) {
      entity = std::make_shared<CBaseUserAsset>(binding, this->Link());
    } else {
      // With the table known and the other two ruled out, only ASSET_REPOSITORY_ITEMS is left.
      entity = std::make_shared<CBaseAssetRepositoryItem>(binding, this->Link());
    }
    item = RefPtr<ICachedEntity>(new SharedEntityRef(std::move(entity)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

template <class IFactory>
HRESULT CBaseERIFactory<IFactory>::InitItemSubtype(CQvBaseField& item, const VARIANT&, const CRemApiLinkXPtr&) {
  LONG ownerId = -1;
  CBstr ownerType;
  {
    const typename Base::ScopedLock guard(this);
    ownerId = ownerId_;
    ownerType = ownerType_;
  }
  // This result is kept and returned at the end, so a success code other than S_OK still reaches
  // the caller.
  HRESULT hr = item.InitDefaultSubtype();
  if (FAILED(hr)) return hr;
  auto* owned = dynamic_cast<CBaseERIField*>(&item);
  if (!owned) return hr;
  const HRESULT bound = owned->BindNewToOwner(ownerId, ownerType);
  if (FAILED(bound)) return bound;
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  item.get_Virtual(&isVirtual);
  // Defaults are for new items only; an existing item's stored values must not be overwritten.
  if (isVirtual != VARIANT_TRUE) return hr;
  // A new relation holds no condition until a client gives it one; a new
  // repository item's content can be copied and versioned.
  if (IsRelations(item.TableName())) {
    item.SetFieldValueKeepOriginal(CBstr(u"ASR_CONDITION"), CBstr(u"NONE"));
  } else if (IsRepositoryItems(item.TableName())) {
    // Held as "1" here; the create request turns both flags into "Y" through FlagText.
    item.SetFieldValueKeepOriginal(CBstr(u"ARI_SUPPORT_COPY_PASTE"), CBstr(u"1"));
    item.SetFieldValueKeepOriginal(CBstr(u"ARI_SUPPORT_VERSIONING"), CBstr(u"1"));
  }
  return hr;
}

template <class IFactory>
HRESULT CBaseERIFactory<IFactory>::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  if (!entity) return Base::CreateItemCOMWrapper(std::move(entity), item);
  if (IsRelations(entity->TableName())) return WrapItemAs<CAssetRelation>(*this, entity, item);
  if (IsUserAssets(entity->TableName())) return WrapItemAs<CUserAsset>(*this, entity, item);
  return WrapItemAs<CAssetRepositoryItem>(*this, entity, item);
}

template <class IFactory>
HRESULT CBaseERIFactory<IFactory>::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  // Callers come through COM, where a C++ exception must not cross the interface, so one thrown
  // below becomes error 5000.
  try {
    return AddItemChecked(ItemData, pItem);
  } catch (...) {
    return this->Fail(5000, u"Unknown error");
  }
}

template <class IFactory>
HRESULT CBaseERIFactory<IFactory>::AddItemChecked(const VARIANT& data, IDispatch** item) {
  // Runs before the argument checks, so a refused add also drops the cached list.
  HRESULT hr = this->InvalidateListCache();
  if (FAILED(hr)) return hr;
  if (data.vt == VT_EMPTY) return E_INVALIDARG;
  // A reference to a variant does not pass, whatever it holds: a missing or empty one gives
  // E_INVALIDARG, the others 1202. Only a direct VT_NULL goes on.
  if (data.vt == (VT_BYREF | VT_VARIANT)) {
    if (!data.pvarVal || data.pvarVal->vt == VT_EMPTY) return E_INVALIDARG;
    return Global::MakeQvError(kNullOnly, kNullOnlyMessage, IID_NULL, IID_NULL);
  }
  if (data.vt != VT_NULL) return Global::MakeQvError(kNullOnly, kNullOnlyMessage, IID_NULL, IID_NULL);
  LONG ownerId = -1;
  CBstr ownerType;
  {
    const typename Base::ScopedLock guard(this);
    ownerId = ownerId_;
    ownerType = ownerType_;
  }
  // Both halves of the binding are needed: a table with id -1 is refused just like an id without a
  // table.
  if (ownerType.IsEmpty() || ownerId == -1) {
    return Global::MakeError(E_INVALIDARG, kEmptyParameterMessage, IID_NULL, IID_NULL);
  }
  CBstr table;
  // The grant comes last because finding it may mean loading the owning user asset. A lookup
  // failure is returned as it is, not as a refusal.
  if (FAILED(hr = PermissionTableOf(this->Link(), ownerType, ownerId, table))) return hr;
  if (!MayModifyItemsOf(this->Link(), table)) return RefuseModify(this->TableName());
  // The item and the adding event as for any factory.
  return this->AddItemBody(data, item);
}

// The template's members are defined in this source, so these instantiations supply them to the
// other sources that use the three factories.
template class CBaseERIFactory<IUserAssetFactory>;
template class CBaseERIFactory<IAssetRepositoryItemFactory>;
template class CBaseERIFactory<IAssetRelationFactory>;

HRESULT CUserAssetFactory::FillQvFields() {
  const HRESULT hr = CBaseERIFactory::FillQvFields();
  if (FAILED(hr)) return hr;
  return AddVirtualFields({CBstr(u"UAS_VC_VERSION_NUMBER")});
}

namespace {

// The classes whose makers UnregisterAssetFactories clears by name. A class registered directly
// below must be listed here too, or its maker stays set.
constexpr const char16_t* kPlainClasses[] = {u"CUserAssetFactory", u"CAssetRepositoryItemFactory"};

}  // namespace

void RegisterAssetFactories() {
  // A class name without a row is skipped silently, and the remaining classes are still
  // registered.
  if (const FactoryClass* row = FindFactoryClass(u"CUserAssetFactory")) {
    SetFactoryObjectMaker(*row, [](const FactoryClass& made, IUnknown** factory) {
      return MakeFactoryObject<CFactoryObject<IUserAssetFactory, CUserAssetFactory>>(made, factory);
    });
  }
  if (const FactoryClass* row = FindFactoryClass(u"CAssetRepositoryItemFactory")) {
    SetFactoryObjectMaker(*row, [](const FactoryClass& made, IUnknown** factory) {
      return MakeFactoryObject<CFactoryObject<IAssetRepositoryItemFactory, CAssetRepositoryItemFactory>>(made,
                                                                                                      factory);
    });
  }
  RegisterAssetRelationFactory();
}

void UnregisterAssetFactories() {
  for (const char16_t* name : kPlainClasses) {
    if (const FactoryClass* row = FindFactoryClass(name)) SetFactoryObjectMaker(*row, nullptr);
  }
  UnregisterAssetRelationFactory();
}
