/*
 * Makes facets and hands them their component's id, which is taken from the owner key at
 * initialization. AddItem has two ways: null data yields an unsaved facet held in memory, and
 * other data is posted to the server at once, with the facet then handed out by its new id. Both
 * let the event handler refuse, the posted way before anything is sent and the unsaved way once
 * the item exists.
 */
#include "client/entities/business_components/facets/facet_factory.h"

#include <memory>
#include <mutex>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/entities/business_components/facets/item_data.h"

namespace {

constexpr LONG kEventRefused = 1800;
constexpr LONG kWrongData = 24008;
constexpr LONG kNotCreated = 1421;

HRESULT Refuse(LONG code, const OLECHAR* text) {
  return Global::MakeQvError(code, text, EntityClasses::Facet.clsid, IID_IBaseFactory);
}

HRESULT RefuseData() { return Refuse(kWrongData, u"Wrong number of array elements."); }

}  // namespace

HRESULT CFacetFactory::InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                         const CRemApiLinkXPtr& link) {
  {
    // The factory lock is taken before stateLock_, and both are let go before the base class
    // initializes.
    const ScopedLock guard(this);
    const LONG component = component_items::OwnerIdOfKey(ownerKey);
    const std::lock_guard state(stateLock_);
    ownerComponentId_ = component;
  }
  return Keyed::InitializeFactory(ownerTypeCode, ownerKey, ownerIsVirtual, link);
}

LONG CFacetFactory::OwnerComponentId() {
  const std::lock_guard guard(stateLock_);
  return ownerComponentId_;
}

HRESULT CFacetFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  const HRESULT hr = Keyed::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  // The owner id can only be handed to a CQvBaseFacet, so an item of another class is refused.
  auto* facet = dynamic_cast<CQvBaseFacet*>(&item);
  if (!facet) return E_NOINTERFACE;
  // A null key marks a new facet, for which InitFacet also fills the owner column.
  return facet->InitFacet(OwnerComponentId(), key.vt == VT_NULL);
}

HRESULT CFacetFactory::AddNamed(const VARIANT& data, CComPtr<IDispatch>& item) {
  // The factory's owner, when its key names a stored component.
  CBstr ownerText;
  GetOwnerKeyText(ownerText);
  const LONG ownerKeyId = CExtensibleID::GetIdFromText(ownerText);
  // An owner id of 0 or less counts as no stored component.
  const LONG factoryOwner = ownerKeyId > 0 ? ownerKeyId : -1;

  const CRemApiLinkXPtr link = Link();
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Refuse(kEventRefused, u"This method is disabled by event handler.");
  }
  component_items::AddItemData read;
  bool wrongSize = false;
  HRESULT hr = component_items::ReadAddItemData(data, read, wrongSize);
  if (FAILED(hr)) return hr;
  if (wrongSize) return RefuseData();
  const LONG givenOwner = read.number.value_or(-1);
  // The owner must come from one side. With factory owner 12, data naming component 7 is refused;
  // with no stored owner, 7 is accepted and sent as OWNER_ID, while data without a number reads as
  // -1 and is refused.
  if (factoryOwner > 0 ? givenOwner > 0 : givenOwner < 0) return RefuseData();
  if (read.text.IsEmpty()) return RefuseData();

  CFrec values;
  values.Add(u"FCT_SUBTYPE_ID", read.text);
  CFrec request;
  request.Add(u"TABLE_NAME", TableName());
  request.AddLong(u"OWNER_ID", factoryOwner > 0 ? factoryOwner : givenOwner);
  // The new facet's column values travel as a record written out as text inside the request
  // record.
  request.Add(u"NEW_VALUES", values.WriteText());
  CBstr answerText;
  if (FAILED(hr = CallGeneric(CBstr(u"PostSimpleKeyEntity"), request, answerText))) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  const LONG id = answer.GetLong(u"ID");
  // The call itself can succeed without a usable id, so 0 and -1 are turned into an error here.
  if (id == 0 || id == -1) return Refuse(kNotCreated, u"Server failed to create requested object");
  return HandOutAdded(id, link, item);
}

HRESULT CFacetFactory::AddUnsaved(const VARIANT& data, CComPtr<IDispatch>& item) {
  // A component not posted yet makes its facets all the same: they wait
  // for its id (event 9), unlike the items of the other owned classes.
  CComPtr<IDispatch> made;
  {
    // The new-item flag belongs to the factory, not to one call, so the lock is held from setting
    // it until ClearNew resets it. ClearNew is destroyed before the guard and also runs on an
    // early return or a throw.
    const ScopedLock guard(this);
    SetItemNew(true);
    struct ClearNew {
      CFacetFactory& factory;
      ~ClearNew() { factory.SetItemNew(false); }
    } clearNew{*this};
    const HRESULT hr = ItemBody(data, &made);
    if (FAILED(hr)) return hr;
  }
  VARIANT added;
  VariantInit(&added);
  added.vt = VT_DISPATCH;
  added.pdispVal = made.get();  // borrowed for the event
  // The handler is asked after the block, when this function no longer holds the factory lock. On
  // refusal made drops its reference and item stays untouched.
  if (Link().NotifyAddingItem(TableName(), added) == VARIANT_FALSE) {
    return Refuse(kEventRefused, u"This method is disabled by event handler.");
  }
  item = std::move(made);
  return S_OK;
}

HRESULT CFacetFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    const VARIANT& given = component_items::GivenData(ItemData);
    // The list cache is dropped before the add, so this happens even when the add then fails.
    HRESULT hr = InvalidateListCache();
    if (FAILED(hr)) return hr;
    if (given.vt == VT_EMPTY) return E_INVALIDARG;
    CComPtr<IDispatch> made;
    if (given.vt == VT_NULL) {
      if (FAILED(hr = AddUnsaved(given, made))) return hr;
    } else if (FAILED(hr = AddNamed(given, made))) {
      return hr;
    }
    *pItem = made.Detach();
    return S_OK;
  });
}

void RegisterFacetFactory() { InstallKeyedFactory<CFacetFactory>(u"CFacetFactory"); }

void UnregisterFacetFactory() { RemoveKeyedFactory(u"CFacetFactory"); }
