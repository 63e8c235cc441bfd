#pragma once
// CFlowFactory<IFactory, Entity, Item>: what the factories of flow rows,
// iterations, iteration values and flow parameters share.
//   - Items-auto-post: whoever opens the factory says whether the items it
//     hands out post each change at once (IFLCInternal); Item sets each
//     item's AutoPost to it.
//   - OverrideOwnerVersionId / OverrideOwnerBaselineId: only a factory
//     without an owner (1002 otherwise) lists at a version or a baseline;
//     setting one clears the other and drops the unfiltered list.
//   - Creating on the server at once (AddItem of a value): the add check,
//     the adding event (1800), "PostSimpleKeyEntity", the new item through
//     Item (1421 without an id), the added event.
#include <string_view>

#include "client/core/entities/entity_key.h"
#include "client/core/records/frec.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/framework/entity_object/kept_error_info.h"
#include "client/framework/factory_template/added_item.h"
#include "client/idl/flows.h"

namespace flows {

inline constexpr LONG kNoOwnerVersionOverride = 1002;
inline constexpr LONG kServerMadeNothing = 1421;
inline constexpr LONG kEventRefused = 1800;

// A new factory of a class (by its row's name) owned by the entity of the
// type code and key, its items' AutoPost given; null and the failure when
// it cannot be made or bound.
HRESULT OpenFlowFactory(std::u16string_view factoryClass, LONG ownerTypeCode, const CBstr& ownerKey, bool ownerIsNew,
                        const CRemApiLinkXPtr& link, bool itemsAutoPost, IDispatch** factory);

// The ID of an object through its IBaseField face.
HRESULT IdOfObject(IDispatch* object, VARIANT& id);

// The factory's filter ordered ascending by one column, as text.
HRESULT OrderedFilterText(IBaseFactory* factory, const char16_t* column, CBstr& text);
// Whether a key text names an item of a baseline or a version.
bool IsContextKey(const CBstr& key);

// The key text of the item of an id and table in the context (project,
// baseline or version) of another item's key text.
CBstr KeyTextInContext(const CBstr& ownKey, LONG id, const CBstr& table);

// Asks the factory for the item of an id and table as seen from the item
// of ownKey: in its baseline or version when it is of one (the item then
// carries that context), else by the plain id.
HRESULT ItemInContext(const CBstr& ownKey, IDispatch* factoryObject, LONG id, const CBstr& table, IDispatch** item);

// A member's failure raised again under the object that failed: the source
// is "<className>::<id>::<member>", so that a caller working through a long
// flow learns which row or iteration it was; the HRESULT and the
// description (none when the failure left no error information) stay the
// failure's own. A success passes through untouched.
HRESULT RaiseForMember(HRESULT hr, std::u16string_view className, const VARIANT& id, std::u16string_view member);

// As above with the id the entity gives (get_ID).
template <class Entity>
HRESULT RaiseForMember(HRESULT hr, std::u16string_view className, Entity* entity, std::u16string_view member) {
  if (SUCCEEDED(hr)) return hr;
  VARIANT id;
  VariantInit(&id);
  if (entity) {
    // Reading the id must not replace the failure's own information.
    const KeptErrorInfo kept;
    entity->get_ID(&id);
  }
  const HRESULT raised = RaiseForMember(hr, className, id, member);
  VariantClear(&id);
  return raised;
}

}  // namespace flows

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
template <class IFactory, class Entity, class Item>
class CFlowFactory : public CKeyedFactory<IFactory, Entity, Item>, public IFLCInternal {
  using Keyed = CKeyedFactory<IFactory, Entity, Item>;

 public:
  IUnknown* OwnFaceFor(REFIID iid) {
    if (iid == IFLCInternal::kIid) return static_cast<IFLCInternal*>(this);
    return Keyed::OwnFaceFor(iid);
  }

  // ---- IFLCInternal
  HRESULT SetItemsAutoPost(VARIANT_BOOL autoPost) override {
    const CBaseFactory::ScopedLock guard(this);
    itemsAutoPost_ = autoPost == VARIANT_TRUE;
    return S_OK;
  }

  HRESULT get_Item(VARIANT ItemKey, IDispatch** pItem) override {
    const CLogRecord trace = WrapperTrace("get_Item", this);
    if (!pItem) return E_POINTER;
    *pItem = nullptr;
    try {
      return ItemWithAutoPost(ItemKey, pItem);
    } catch (...) {
      return this->FailCaught();
    }
  }

  HRESULT put_OverrideOwnerVersionId(LONG newVal) override {
    const CLogRecord trace = WrapperTrace("put_OverrideOwnerVersionId", this);
    return Override(newVal, -1, u"OverrideOwnerVersionId should only be used for stateless factories.");
  }
  HRESULT put_OverrideOwnerBaselineId(LONG newVal) override {
    const CLogRecord trace = WrapperTrace("put_OverrideOwnerBaselineId", this);
    return Override(-1, newVal, u"OverrideOwnerBaselineId should only be used for stateless factories.");
  }

  // The id of the owner's key; -1 for a factory without an owner.
  LONG OwnerId() {
    CBstr owner;
    this->GetOwnerKeyText(owner);
    return owner.IsEmpty() ? -1 : CExtensibleID::GetIdFromText(owner);
  }
  bool ItemsAutoPost() {
    const CBaseFactory::ScopedLock guard(this);
    return itemsAutoPost_;
  }

 protected:
  using Keyed::Keyed;

  // Item, then the item's AutoPost: a failure to set it is the call's.
  HRESULT ItemWithAutoPost(const VARIANT& key, IDispatch** item) {
    CComPtr<IDispatch> found;
    HRESULT hr = this->ItemBody(key, &found);
    if (FAILED(hr) || !found) return hr;
    CComPtr<IBaseField> field;
    if (FAILED(hr = found->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) return hr;
    if (FAILED(hr = field->put_AutoPost(ItemsAutoPost() ? VARIANT_TRUE : VARIANT_FALSE))) return hr;
    *item = found.Detach();
    return S_OK;
  }

  // The add check (the kept lists dropped once it passes) and the adding
  // event, for a value that creates on the server at once.
  HRESULT MayAdd(const VARIANT& data) {
    HRESULT hr = this->CheckCanAddItem();
    if (FAILED(hr)) return hr;
    // The lists kept so far miss the new row.
    if (FAILED(hr = this->InvalidateListCache())) return hr;
    if (this->Link().NotifyAddingItem(this->TableName(), data) == VARIANT_FALSE) {
      return this->Fail(flows::kEventRefused, u"This method is disabled by event handler.");
    }
    return S_OK;
  }

  // "PostSimpleKeyEntity" of the request; the new item through Item
  // (an answer ID of 0 or -1 made nothing), told as added. answer: the
  // server's answer record.
  HRESULT CreateOnServer(const CFrec& request, CFrec& answer, IDispatch** item) {
    CBstr text;
    HRESULT hr = this->CallGeneric(CBstr(u"PostSimpleKeyEntity"), request, text);
    if (FAILED(hr)) return hr;
    answer = CFrec(text);
    answer.ReadRecord();
    const LONG id = answer.Exists(u"ID") ? answer.GetLong(u"ID") : 0;
    if (id == 0 || id == -1) return this->Fail(flows::kServerMadeNothing, u"Server failed to create requested object");
    return HandOutAddedItem(this->Link(), this->TableName(), item,
                            [&](IDispatch** made) { return ItemWithAutoPost(IdKey(id), made); });
  }

  // The owner's entries; for a factory without an owner, the version or
  // baseline it was told to list at.
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override {
    const HRESULT hr = Keyed::AddOwnerContext(request, filter);
    if (FAILED(hr) || OwnerId() != -1) return hr;
    LONG version = -1;
    LONG baseline = -1;
    {
      const CBaseFactory::ScopedLock guard(this);
      version = versionOverride_;
      baseline = baselineOverride_;
    }
    if (version >= 0) {
      request.AddLong(u"VERSION_NUMBER", version);
    } else if (baseline >= 0) {
      request.AddLong(u"BASELINE_ID", baseline);
    }
    return S_OK;
  }

 private:
  HRESULT Override(LONG version, LONG baseline, const OLECHAR* refusal) {
    try {
      if (OwnerId() != -1) return this->Fail(flows::kNoOwnerVersionOverride, refusal);
      {
        const CBaseFactory::ScopedLock guard(this);
        versionOverride_ = version;
        baselineOverride_ = baseline;
      }
      // The unfiltered list was read at the earlier version.
      return this->CBaseFactory::RemoveCachedList(CBstr(u"[empty]"));
    } catch (...) {
      return this->FailCaught();
    }
  }

  // Under the factory's lock.
  bool itemsAutoPost_ = false;
  LONG versionOverride_ = -1;
  LONG baselineOverride_ = -1;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
