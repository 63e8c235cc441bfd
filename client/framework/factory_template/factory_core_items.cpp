// The factory's items: the entity objects it makes for its table, owned so
// that they can subscribe to their project's notifications, wrapped into
// automation objects of the class's items, and new items added.
#include <memory>
#include <new>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/factory_template/added_item.h"
#include "client/framework/factory_template/extensible_entity.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/framework/factory_template/shared_entity_ref.h"

namespace {
constexpr UINT kEmptyParameterMessage = 236;
}  // namespace

HRESULT CFactoryTemplateCore::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  try {
    item = RefPtr<ICachedEntity>(new SharedEntityRef(MakeFactoryEntity(row_, binding)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CFactoryTemplateCore::ItemBody(const VARIANT& key, IDispatch** item) {
  const CLogRecord trace = WrapperTrace("get_Item", this);
  if (!item) return E_POINTER;
  *item = nullptr;
  CQvBaseField* entity = nullptr;
  std::shared_ptr<CQvBaseField> shared;
  {
    const ScopedLock guard(this);
    RefPtr<ICachedEntity> held;
    HRESULT hr = GetItem(key, &entity, &held);
    if (FAILED(hr)) return hr;
    shared = entity->weak_from_this().lock();
    // An entity another kind of factory put into the cache has no shared
    // owner: the automation object keeps the cache's count instead, and
    // the entity is not subscribed from here.
    if (!shared) {
      try {
        shared = std::shared_ptr<CQvBaseField>(std::make_shared<RefPtr<ICachedEntity>>(held), entity);
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      entity = nullptr;
    }
    // The wrapper takes a reference of its own; shared stays for the
    // subscription below.
    if (FAILED(hr = CreateItemCOMWrapper(shared, item))) return hr;
  }
  if (entity && entity->SubscriptionKey().kind == -1) {
    CBstr owner;
    GetOwnerKeyText(owner);
    // A refused subscription leaves the item without notifications; the
    // item itself is still good.
    entity->Subscribe(CKeyedText{GetOwnerTypeCode(), owner});
  }
  return S_OK;
}

HRESULT CFactoryTemplateCore::HandOutAdded(LONG id, const CRemApiLinkXPtr& link, CComPtr<IDispatch>& item) {
  return HandOutAddedItem(link, TableName(), &item, [&](IDispatch** made) { return ItemBody(IdKey(id), made); });
}

HRESULT CFactoryTemplateCore::AddUnderParent(const VARIANT& data, const char16_t* parentColumn, LONG parentId,
                                             CComPtr<IDispatch>& item) {
  const CRemApiLinkXPtr link = Link();
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Fail(1800, u"This method is disabled by event handler.");
  }
  CFrec request;
  request.Add(u"TABLE_NAME", TableName());
  request.AddLong(parentColumn, parentId);
  CBstr answerText;
  HRESULT hr = CallGeneric(CBstr(u"PostSimpleKeyEntity"), request, answerText);
  if (FAILED(hr)) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  const LONG id = answer.GetLong(u"ID");
  if (id <= 0) return Fail(1421, u"Server failed to create requested object");
  return HandOutAdded(id, link, item);
}

bool CFactoryTemplateCore::HasOwner() const {
  return row_.family == FactoryFamily::kOwned || (overrides_ && overrides_->IsOwned());
}

HRESULT CFactoryTemplateCore::AddItemBody(const VARIANT& data, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;

  // An owned class's item is posted under its owner's id: a factory not
  // bound to an owner with an id makes none, and drops no list either.
  if (data.vt == VT_NULL && HasOwner()) {
    CBstr owner;
    GetOwnerKeyText(owner);
    if (CExtensibleID::GetIdFromText(owner) == -1) {
      const GUID source = FieldType() ? FieldType()->typeGuid : GUID{};
      return Global::MakeError(E_INVALIDARG, kEmptyParameterMessage, source, IID_IBaseFactory);
    }
  }

  HRESULT hr = InvalidateListCache();
  if (FAILED(hr)) return hr;
  // Items are made from a null key only; anything else, by reference or
  // not, is refused rather than answered with success and no item.
  if (data.vt != VT_NULL) return E_INVALIDARG;

  CComPtr<IDispatch> made;
  {
    // The factory marks the items it makes as new only for this one: the
    // lock keeps other threads' look-ups out while the mark is set, and
    // the mark is gone before the sinks hear of the item, since a sink
    // may look existing items up.
    const ScopedLock guard(this);
    SetItemNew(true);
    struct ClearNew {
      CFactoryTemplateCore& factory;
      ~ClearNew() { factory.SetItemNew(false); }
    } clearNew{*this};
    if (FAILED(hr = ItemBody(data, &made))) return hr;
  }
  if (FAILED(hr = AcceptNewItem(made.get()))) return hr;
  CRemApiLinkXPtr link;
  {
    const ScopedLock guard(this);
    link = link_;
  }
  VARIANT added;
  VariantInit(&added);
  added.vt = VT_DISPATCH;
  added.pdispVal = made.get();  // borrowed for the event
  if (link.NotifyAddingItem(TableName(), added) == VARIANT_FALSE) {
    return Fail(1800, u"This method is disabled by event handler.");
  }
  *item = made.Detach();
  return S_OK;
}
