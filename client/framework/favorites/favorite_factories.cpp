/*
 * Makes the entities of favorites and favorite folders, wraps them for automation and checks the
 * user's rights before one is added or removed. Both kinds share one template, which tells them
 * apart by its kind record. Methods that need the project or the link copy them under the
 * factory's lock and do the longer work after letting it go. Registering sets the makers that
 * build these factories for their class rows, and unregistering clears them.
 */
#include "client/framework/favorites/favorite_factories.h"

#include <new>

#include "client/core/entities/entity_key.h"
#include "client/core/link/owner_connection.h"
#include "client/core/link/remote_context.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/favorites/favorite_conversion.h"
#include "client/framework/favorites/favorite_entities.h"
#include "client/framework/favorites/favorite_items.h"
#include "client/framework/favorites/favorite_permissions.h"
#include "platform/com/activation.h"

namespace {

constexpr LONG kCannotAdd = 1421;
constexpr LONG kCannotRemove = 1422;
constexpr char16_t kNoPermissionText[] = u"You do not have the required permissions to execute this action.";

// Gives each factory class a plain function that SetFactoryObjectMaker can store; the interface
// the object shows comes from the factory class's own OwnFace.
template <class Factory>
HRESULT MakeFavoriteFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<typename Factory::OwnFace, Factory>>(row, factory);
}

}  // namespace

template <class IFactory>
IUnknown* CFavoriteFactoryBase<IFactory>::OwnFaceFor(REFIID iid) {
  if (iid == IFavoriteFactoryBinding::kIid) return static_cast<IFavoriteFactoryBinding*>(this);
  bool own = iid == IBaseFactoryEx::kIid || iid == IFactory::kIid;
  // The favorites factory answers IFavoriteFactory with the same pointer as IFavoriteFactory2. For
  // the folder factory this line is compiled out, and that id gets null here.
  if constexpr (std::is_same_v<IFactory, IFavoriteFactory2>) own = own || iid == IFavoriteFactory::kIid;
  // The cast goes through IDispatchImpl so that the pointer is the interface part of that very
  // base.
  return own ? static_cast<IFactory*>(static_cast<IDispatchImpl<IFactory>*>(this)) : nullptr;
}

template <class IFactory>
HRESULT CFavoriteFactoryBase<IFactory>::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> base = this->ItemBinding();
  if (!base) return this->Fail(1021, u"Not connected to a project.");
  RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
  CRemApiLinkXPtr link;
  {
    // Project and link are read under one lock, so that the binding and the entity are made from a
    // pair that belongs together.
    const CBaseFactory::ScopedLock guard(this);
    project = this->project_;
    link = this->link_;
  }
  try {
    // The entity is made over the binding kept for the base one, not over the base binding itself.
    const std::shared_ptr<CItemBinding> binding = bindings_.For(base, project, link);
    if (!binding) return E_FAIL;
    std::shared_ptr<CFactoryEntity> entity;
    if (kind_.isFolder) {
      entity = std::make_shared<CQvBaseFavoriteFolder>(binding, link);
    } else {
      entity = std::make_shared<CQvBaseFavorite>(binding, link);
    }
    item = RefPtr<ICachedEntity>(new SharedEntityRef(std::move(entity)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

template <class IFactory>
HRESULT CFavoriteFactoryBase<IFactory>::InitItemSubtype(CQvBaseField& item, const VARIANT& key,
                                                        const CRemApiLinkXPtr& link) {
  // An item that is not an owned field takes the base factory's way. An owned one gets its default
  // subtype from this factory's owner key, whose text is read under the lock and turned into an id
  // after it.
  auto* owned = dynamic_cast<CQvBaseOwnedField*>(&item);
  if (!owned) return CBaseFactory::InitItemSubtype(item, key, link);
  CBstr owner;
  {
    const CBaseFactory::ScopedLock guard(this);
    this->GetOwnerKeyText(owner);
  }
  return owned->InitDefaultSubtype(CExtensibleID::GetIdFromText(owner), link);
}

// The caller passes the error number, so one check serves both uses: a refused add answers 1421
// and a refused removal 1422, with the same text.
template <class IFactory>
HRESULT CFavoriteFactoryBase<IFactory>::Require(const CBstr& permission, LONG refusal) {
  CRemApiLinkXPtr link;
  {
    const CBaseFactory::ScopedLock guard(this);
    link = this->link_;
  }
  bool enabled = false;
  const HRESULT hr = IsFavoriteActionEnabled(link, permission, enabled);
  if (FAILED(hr)) return hr;
  return enabled ? S_OK : this->Fail(refusal, kNoPermissionText);
}

template <class IFactory>
HRESULT CFavoriteFactoryBase<IFactory>::CheckCanRemoveItem(IDispatch* item, const CBstr&) {
  // A null item counts as private, so the private form of the delete right is asked. With an item,
  // a flag that cannot be read ends the check with the read's error.
  bool isPublic = false;
  if (item) {
    CComPtr<IBaseField> entity;
    HRESULT hr = item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
    if (FAILED(hr)) return hr;
    VARIANT flag;
    VariantInit(&flag);
    BSTR column = SysAllocString(CBstr(kind_.publicColumn).c_str());
    hr = entity->get_Field(column, &flag);
    SysFreeString(column);
    // The text is taken before the VARIANT is cleared, and the result is tested only after both
    // the column name and the VARIANT are freed, so that no path leaks them.
    const CBstr text(flag);
    VariantClear(&flag);
    if (FAILED(hr)) return hr;
    isPublic = IsPublicFlag(text);
  }
  return Require(FavoritePermissionName(kind_, FavoriteAction::kDelete, isPublic), kCannotRemove);
}

// There is no item to look at yet, so the factory's own flag decides: a public factory asks the
// kind's public add right, a private one asks kManagePrivateFavorites whatever its kind.
template <class IFactory>
HRESULT CFavoriteFactoryBase<IFactory>::CheckCanAddItem() {
  // A private folder needs no right of its own, but adding one to a
  // factory does.
  const CBstr permission = IsPublicFactory() ? FavoritePermissionName(kind_, FavoriteAction::kAdd, true)
                                             : CBstr(kManagePrivateFavorites);
  return Require(permission, kCannotAdd);
}

template <class IFactory>
HRESULT CFavoriteFactoryBase<IFactory>::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity,
                                                             IDispatch** item) {
  try {
    // The trace is made before the pointer is tested and may itself run out of memory, which is
    // why the handler below tests the pointer again.
    const CLogRecord trace = WrapperTrace("CreateItemCOMWrapper", this);
    if (!item) return E_POINTER;
    *item = nullptr;
    CRemApiLinkXPtr link;
    {
      const CBaseFactory::ScopedLock guard(this);
      link = this->link_;
    }
    return CreateFavoriteItem(link, entity, kind_.isFolder, item);
  } catch (const std::bad_alloc&) {
    // Memory running out in the trace or the attach is the same failure
    // as for the object itself, as the template's own wrapping answers it:
    // nothing is handed out, and the entity stays its caller's.
    if (item) *item = nullptr;
    return E_OUTOFMEMORY;
  }
}

template class CFavoriteFactoryBase<IFavoriteFactory2>;
template class CFavoriteFactoryBase<IFavoriteFolderFactory>;

HRESULT CFavoriteFactory::Convert(BSTR filterXml, BSTR* FilterText) {
  const CLogRecord trace = WrapperTrace("Convert", this);
  if (!FilterText) return E_POINTER;
  *FilterText = nullptr;
  CComPtr<IFavoritesConversion> component;
  // The component is created before the connection is looked for, so where it cannot be created
  // the caller gets that error even when no project is connected.
  HRESULT hr = CoCreateInstance(kFavoritesConversionClsid, nullptr, CLSCTX_INPROC_SERVER, IFavoritesConversion::kIid,
                                reinterpret_cast<void**>(&component));
  if (FAILED(hr)) return hr;
  if (!component) return E_NOINTERFACE;
  CRemApiLinkXPtr link;
  {
    const CBaseFactory::ScopedLock guard(this);
    link = link_;
  }
  // The connection is reached from the link through its context and then its owner; if either is
  // missing, the answer is 1021.
  const CRemApiContext* context = link.Context();
  IOwnerConnection* owner = context ? context->Owner() : nullptr;
  if (!owner) return Fail(1021, u"Project is not connected.");
  CComPtr<IDispatch> object;
  if (FAILED(hr = owner->GetConnectionObject(&object))) return hr;
  if (!object) return E_UNEXPECTED;
  CComPtr<IQvConnection> connection;
  if (FAILED(hr = object->QueryInterface(IQvConnection::kIid, reinterpret_cast<void**>(&connection)))) return hr;
  // The component writes to a local, so the caller's pointer stays null until the conversion has
  // succeeded. From then on the caller owns the text.
  BSTR text = nullptr;
  hr = component->Convert(connection.get(), filterXml, &text);
  // A conversion that fails is the caller's failure, whatever text it left.
  if (FAILED(hr)) {
    SysFreeString(text);
    return hr;
  }
  *FilterText = text;
  // Returns the component's own code, so that a success other than S_OK reaches the caller.
  return hr;
}

// A name without a row is passed over, so one kind can be registered without the other.
void RegisterFavoriteFactories() {
  if (const FactoryClass* row = FindFactoryClass(u"CFavoriteFactory")) {
    SetFactoryObjectMaker(*row, &MakeFavoriteFactory<CFavoriteFactory>);
  }
  if (const FactoryClass* row = FindFactoryClass(u"CFavoriteFolderFactory")) {
    SetFactoryObjectMaker(*row, &MakeFavoriteFactory<CFavoriteFolderFactory>);
  }
}

void UnregisterFavoriteFactories() {
  // These names must match the ones registered above, or a maker would stay set.
  for (const char16_t* name : {u"CFavoriteFactory", u"CFavoriteFolderFactory"}) {
    if (const FactoryClass* row = FindFactoryClass(name)) SetFactoryObjectMaker(*row, nullptr);
  }
}
