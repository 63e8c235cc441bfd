/*
 * Implements what the factory lists share over one value store whose entries are keys or entity
 * objects. Calls that name a 1-based position check it, turn it into a 0-based slot and go on to
 * the virtual item operations. Those that take an item reduce it to its held value first, and the
 * ratio slots then follow the store's change. Reading runs the other way: the held value is
 * fetched and, if it is a key, the bound owner makes the object. The store must have been made
 * before any member that uses it runs. Owner, ratios and recently read objects each have their own
 * lock.
 */
#include "client/framework/lists/factory_list_core.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/values/enumerated_items.h"
#include "client/idl/entity_base.h"
#include "platform/automation/safearray.h"
#include "platform/com/enumerator.h"
#include "platform/com/object.h"
#include "platform/errors/com_error.h"

namespace {

// The object a valid item holds (by value or by reference); null for none.
IDispatch* ObjectOf(const VARIANT& item) {
  if (item.vt == VT_DISPATCH) return item.pdispVal;
  // The outer pointer is tested before it is followed. A null inner pointer comes back as null,
  // which callers treat as no object.
  if (item.vt == (VT_DISPATCH | VT_BYREF) && item.ppdispVal) return *item.ppdispVal;
  return nullptr;
}

// The value owns a reference of its own, so whoever receives it must clear it.
VARIANT ObjectVariant(IDispatch* object) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  if (object) object->AddRef();
  return value;
}

// A VARIANT cleared when it goes.
struct HeldVariant {
  VARIANT v;
  HeldVariant() { VariantInit(&v); }
  ~HeldVariant() { VariantClear(&v); }
  // A copy would clear the same value a second time, so copying is ruled out.
  HeldVariant(const HeldVariant&) = delete;
  HeldVariant& operator=(const HeldVariant&) = delete;
};

// The keys in the list's store as they are when each is read.
class StoredKeys final : public IListKeys {
 public:
  explicit StoredKeys(IList& store) : store_(store) {}
  std::size_t Count() override {
    LONG count = 0;
    // A failed or negative count reads as 0, so the conversion to an unsigned size cannot turn it
    // into a huge number.
    return SUCCEEDED(store_.get_Count(&count)) && count > 0 ? static_cast<std::size_t>(count) : 0;
  }
  HRESULT KeyAt(std::size_t index, VARIANT* key) override {
    return store_.get_Item(static_cast<LONG>(index) + 1, key);
  }

 private:
  IList& store_;
};

}  // namespace

CFactoryListCore::~CFactoryListCore() = default;

HRESULT CFactoryListCore::MakeStore() {
  CComObject<CVariantList>* store = nullptr;
  const HRESULT hr = CComObject<CVariantList>::CreateInstance(&store);
  if (FAILED(hr)) return hr;
  // storeRef_ owns the store. The raw store_ beside it reaches what IList does not offer, such as
  // ReserveItems and FindAndReplaceItem, and is valid only as long as that reference.
  storeRef_ = CComPtr<IList>(static_cast<IList*>(store));
  store_ = store;
  return S_OK;
}

void CFactoryListCore::SetSource(const CRemApiLinkXPtr& link, const CBstr& tableName, const CBstr& filterText) {
  link_ = link;
  tableName_ = tableName;
  filterText_ = filterText;
}

void CFactoryListCore::SetOwner(const std::shared_ptr<IFactoryListItemSource>& owner, IUnknown* keeper,
                                bool keyMode) {
  {
    // Only the owner and its keeper are guarded. keyMode_ is read elsewhere without a lock, which
    // relies on this call coming before the list is handed out.
    const std::lock_guard guard(ownerLock_);
    owner_ = owner;
    keeper_ = CComPtr<IUnknown>(keeper);
  }
  // Without an owner nobody can make the object of a key.
  keyMode_ = keyMode && owner;
}

HRESULT CFactoryListCore::SetKeys(const std::vector<VARIANT>& keys) {
  // Ratios belong to the items of a fill from records, which sets them
  // after the keys.
  GiveUpRatios();
  store_->ClearItems();
  // The keys go straight to the store. This class's own AppendItem takes objects only and would
  // refuse a key with E_INVALIDARG.
  HRESULT hr = store_->ReserveItems(keys.size());
  for (std::size_t i = 0; i < keys.size() && SUCCEEDED(hr); ++i) hr = store_->AppendItem(keys[i]);
  return hr;
}

void CFactoryListCore::SetTotalCount(LONG total) { totalCount_ = total; }

std::shared_ptr<IFactoryListItemSource> CFactoryListCore::Owner() {
  // The copied shared pointer keeps the owner alive through the caller's use of it, even if
  // BindOwner puts another in its place meanwhile.
  const std::lock_guard guard(ownerLock_);
  return owner_;
}

CComPtr<IUnknown> CFactoryListCore::BindOwner(const std::shared_ptr<IFactoryListItemSource>& owner,
                                               IUnknown* keeper) {
  CComPtr<IUnknown> was;
  const std::lock_guard guard(ownerLock_);
  if (!owner_) return was;  // a list made without an owner stays without one
  owner_ = owner;
  was = std::move(keeper_);
  keeper_ = CComPtr<IUnknown>(keeper);
  return was;
}

void CFactoryListCore::AddCacheHold() {
  const std::lock_guard guard(ownerLock_);
  ++cacheHolds_;
}

void CFactoryListCore::RemoveCacheHold() {
  const std::lock_guard guard(ownerLock_);
  // The count is unsigned: going below 0 would wrap to the largest value, and no reference count
  // would match it again.
  if (cacheHolds_ > 0) --cacheHolds_;
}

CComPtr<IUnknown> CFactoryListCore::TakeKeeperIfOnlyCached(ULONG left) {
  CComPtr<IUnknown> was;
  // left is the list's reference count after a release, and each cache hold accounts for one
  // reference. With one hold, a fall from 2 to 1 hands the keeper over; with no hold, the 1 left
  // is a caller's and the keeper stays. At 0 the list itself is going and its keeper goes with it.
  if (left != 0 && left == cacheHolds_) was = std::move(keeper_);
  return was;
}

LONG CFactoryListCore::ItemCount() {
  // If the store cannot answer, the count stays 0, and the members that check a position against
  // it refuse every position.
  LONG count = 0;
  store_->get_Count(&count);
  return count;
}

// ---- reading ------------------------------------------------------------------

HRESULT CFactoryListCore::get_Count(LONG* count) { return store_->get_Count(count); }

void CFactoryListCore::KeepRead(IDispatch* object) {
  CComPtr<IDispatch> dropped;
  {
    const std::lock_guard guard(keptLock_);
    dropped = std::move(kept_[nextKept_]);
    kept_[nextKept_] = CComPtr<IDispatch>(object);
    // nextKept_ names the oldest entry once the ring is full: after ten reads it is back at 0, and
    // the eleventh object pushes out the first.
    nextKept_ = (nextKept_ + 1) % kKeptObjects;
  }
  // The object pushed out of the ring goes after the lock: its release may
  // run an entity's code.
}

// The caller owns the values returned and must clear each one, since a vector does not do so for a
// VARIANT.
std::vector<VARIANT> CFactoryListCore::KeySnapshot() {
  std::vector<VARIANT> keys;
  LONG count = 0;
  store_->get_Count(&count);
  keys.reserve(static_cast<std::size_t>(count));
  for (LONG i = 1; i <= count; ++i) {
    VARIANT key;
    VariantInit(&key);
    // The list may get shorter during the loop. The copy then ends early, and the vector's size,
    // not count, says how many keys there are.
    if (FAILED(store_->get_Item(i, &key))) break;
    keys.push_back(key);
  }
  return keys;
}

// An object held in the store is handed out as it is and does not enter the ring. A key goes to
// the owner, which makes the object and then places it among its neighbours. Either way the caller
// gets a reference to release.
HRESULT CFactoryListCore::ObjectAt(std::size_t slot, IDispatch** object, const std::vector<VARIANT>* keys) {
  *object = nullptr;
  HeldVariant held;
  HRESULT hr = store_->get_Item(static_cast<LONG>(slot) + 1, &held.v);
  if (FAILED(hr)) return hr;
  if (IDispatch* kept = ObjectOf(held.v)) {
    kept->AddRef();
    *object = kept;
    return S_OK;
  }
  // Without key mode nothing can turn a plain value into an object.
  if (!keyMode_) return E_UNEXPECTED;
  CComPtr<IDispatch> made;
  try {
    const std::shared_ptr<IFactoryListItemSource> owner = Owner();
    hr = owner ? owner->FetchItem(held.v, &made) : E_UNEXPECTED;
    if (FAILED(hr)) return hr;
    if (!made) return E_UNEXPECTED;
    // The neighbours are the keys as a walk over the whole list took them,
    // or as they are now, read from the store only where the placement
    // asks: a copy of every key for each item read made a walk over a
    // long list quadratic.
    if (owner && keys) {
      CVectorListKeys walked(*keys);
      owner->PlaceItem(made.get(), walked, slot);
    } else if (owner) {
      StoredKeys now(*store_);
      owner->PlaceItem(made.get(), now, slot);
    }
  } catch (const qv::ComError& error) {
    // The owner reports trouble by throwing. It becomes an HRESULT here, because callers of the
    // automation faces expect no C++ exception.
    return Global::MakeQvError(error, IID_NULL, IID_IFactoryList);
  }
  // The ring takes its reference while made still has one. After Detach made is null and there
  // would be nothing to keep.
  KeepRead(made.get());
  *object = made.Detach();
  return S_OK;
}

HRESULT CFactoryListCore::get_Item(LONG index, VARIANT* item) {
  if (!item) return E_POINTER;
  // Set to empty before the position is checked, so that the caller can clear the item after any
  // later failure.
  VariantInit(item);
  if (index < 1 || index > ItemCount()) return kInvalidIndex;
  CComPtr<IDispatch> object;
  // An item gone between the check and the read is the store's 0x80070585.
  const HRESULT hr = ObjectAt(static_cast<std::size_t>(index) - 1, &object);
  if (FAILED(hr)) return hr;
  item->vt = VT_DISPATCH;
  item->pdispVal = object.Detach();
  return S_OK;
}

// Makes the objects before the walker exists: in key mode, a list of 500 keys asks the owner for
// 500 items before the caller sees the first.
HRESULT CFactoryListCore::get__NewEnum(IUnknown** items) {
  if (!items) return E_POINTER;
  *items = nullptr;
  std::vector<VARIANT> objects;
  std::vector<VARIANT> keys = KeySnapshot();
  const LONG count = static_cast<LONG>(keys.size());
  HRESULT hr = S_OK;
  for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) {
    CComPtr<IDispatch> object;
    // The item is read from the store as it is now; the snapshot limits the number of steps and
    // serves the placement. Items appended after it was taken are not walked.
    hr = ObjectAt(static_cast<std::size_t>(i), &object, &keys);
    // An item removed meanwhile ends the walk where the list now ends.
    if (hr == kInvalidIndex) {
      hr = S_OK;
      break;
    }
    if (SUCCEEDED(hr)) objects.push_back(ObjectVariant(object.get()));
  }
  using Enum = CComEnumOnSTL<IEnumVARIANT, VARIANT, qv::com::CopyVariant, std::vector<VARIANT>>;
  IEnumVARIANT* walker = nullptr;
  if (SUCCEEDED(hr)) hr = Enum::Create(FactoryFace(), objects, &walker);
  // Both vectors own their values, so they are cleared before the result is tested, on success and
  // failure alike.
  for (VARIANT& object : objects) VariantClear(&object);
  for (VARIANT& key : keys) VariantClear(&key);
  if (FAILED(hr)) return hr;
  *items = walker;
  return S_OK;
}

HRESULT CFactoryListCore::get_Ratio(LONG index, LONG* ratio) {
  if (!ratio) return E_POINTER;
  *ratio = 0;
  const LONG count = ItemCount();
  if (index < 1 || index > count) return E_INVALIDARG;
  const std::lock_guard guard(ratiosLock_);
  // A list never filled from records has no slots and ends here too. S_FALSE tells this 0 from a
  // real ratio of 0, which comes with S_OK.
  if (ratios_.size() != static_cast<std::size_t>(count)) return S_FALSE;
  // Not one ratio per item: the list has none to answer.
  for (const std::optional<LONG>& slot : ratios_) {
    if (!slot) return S_FALSE;
  }
  *ratio = *ratios_[static_cast<std::size_t>(index) - 1];
  return S_OK;
}

bool CFactoryListCore::RatiosInStep() {
  // The store is asked before ratiosLock_ is taken, because its count takes the store's own lock
  // and the two must not nest.
  const auto count = static_cast<std::size_t>(ItemCount());
  const std::lock_guard guard(ratiosLock_);
  // No slots is not in step even when there are no items: what is added to an emptied list gets no
  // slots.
  return !ratios_.empty() && ratios_.size() == count;
}

HRESULT CFactoryListCore::RoomForOneMoreRatio() {
  try {
    const std::lock_guard guard(ratiosLock_);
    // Four full slots grow to room for nine. The slot added after the store's change then needs no
    // allocation that could fail.
    if (ratios_.size() == ratios_.capacity()) ratios_.reserve(ratios_.size() * 2 + 1);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void CFactoryListCore::GiveUpRatios() {
  const std::lock_guard guard(ratiosLock_);
  ratios_.clear();
}

// Decides what the store keeps for an item, and IndexOfItem uses it too, so that a search compares
// like with like. An object without IBaseField is held as itself even in key mode. The caller
// clears the held value.
HRESULT CFactoryListCore::HeldValueOf(const VARIANT& item, VARIANT* held) {
  VariantInit(held);
  IDispatch* object = ObjectOf(item);
  if (!object) return E_INVALIDARG;
  if (keyMode_) {
    CComPtr<IBaseField> entity;
    if (SUCCEEDED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) {
      VARIANT_BOOL isVirtual = VARIANT_FALSE;
      // An entity that cannot say whether it is virtual is treated as posted and held by its ID.
      if (FAILED(entity->get_Virtual(&isVirtual)) || isVirtual != VARIANT_TRUE) {
        return entity->get_ID(held);
      }
    }
  }
  // Item mode, and a new entity in key mode: the object itself.
  *held = ObjectVariant(object);
  return S_OK;
}

HRESULT CFactoryListCore::IndexOfItem(VARIANT item, LONG* index) {
  if (!index) return E_POINTER;
  *index = -1;
  HeldVariant wanted;
  // A plain value, such as a key, is compared as a copy with any reference resolved. One that
  // cannot be copied matches nothing: S_OK with -1.
  if (ObjectOf(item)) {
    const HRESULT hr = HeldValueOf(item, &wanted.v);
    if (FAILED(hr)) return hr;
  } else if (FAILED(VariantCopyInd(&wanted.v, &item))) {
    return S_OK;
  }
  return store_->IndexOfItem(wanted.v, index);
}

// ---- fields, refresh ----------------------------------------------------------

HRESULT CFactoryListCore::get_Fields(IList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  const std::shared_ptr<IFactoryListItemSource> owner = Owner();
  if (!owner) return Global::MakeQvError(QvOLE_DBNOTCONNECTED, IID_NULL, IID_IFactoryList);
  try {
    return owner->GetFields(fields);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_IFactoryList);
  }
}

HRESULT CFactoryListCore::Refresh() {
  if (keyMode_) {
    HeldVariant keys;
    HRESULT hr = S_OK;
    try {
      const std::shared_ptr<IFactoryListItemSource> owner = Owner();
      // The new keys are fetched before anything is cleared, so an owner that fails leaves the old
      // items in place.
      hr = owner ? owner->FetchIds(filterText_, &keys.v) : E_UNEXPECTED;
    } catch (const qv::ComError& error) {
      return Global::MakeQvError(error, IID_NULL, IID_IFactoryList);
    }
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> fresh;
    if (keys.v.vt == (VT_ARRAY | VT_VARIANT) && keys.v.parray) {
      LONG low = 0;
      // Starting below low makes the loop run zero times if the bounds cannot be read. Bounds 0
      // and 2 give three keys.
      LONG high = -1;
      SafeArrayGetLBound(keys.v.parray, 1, &low);
      SafeArrayGetUBound(keys.v.parray, 1, &high);
      for (LONG i = low; i <= high; ++i) {
        VARIANT key;
        VariantInit(&key);
        if (SUCCEEDED(SafeArrayGetElement(keys.v.parray, &i, &key))) fresh.push_back(key);
      }
    }
    // The virtual call also drops the ratios, which belonged to the old keys. The new ones bypass
    // AppendItem, which takes objects only.
    ClearItems();
    hr = store_->ReserveItems(fresh.size());
    for (std::size_t i = 0; i < fresh.size() && SUCCEEDED(hr); ++i) hr = store_->AppendItem(fresh[i]);
    // SafeArrayGetElement gave a copy of each key, so these are cleared even when the store
    // refused one of them.
    for (VARIANT& key : fresh) VariantClear(&key);
    return hr;
  }
  const LONG count = ItemCount();
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IDispatch> object;
    HRESULT hr = ObjectAt(static_cast<std::size_t>(i), &object);
    // The list got shorter since the count was taken: the items that are left have been refreshed,
    // so this is success.
    if (hr == kInvalidIndex) break;
    if (FAILED(hr)) return hr;
    CComPtr<IBaseField> entity;
    if (FAILED(hr = object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) return hr;
    if (FAILED(hr = entity->Refresh())) return hr;
  }
  return S_OK;
}

// ---- changes ------------------------------------------------------------------

HRESULT CFactoryListCore::Add(VARIANT item) {
  if (!IsValidItem(item)) return E_INVALIDARG;
  return AppendItem(item);
}

HRESULT CFactoryListCore::Remove(LONG index) {
  if (index < 1 || index > ItemCount()) return E_INVALIDARG;
  return RemoveItemAt(static_cast<std::size_t>(index) - 1);
}

HRESULT CFactoryListCore::Insert(LONG index, VARIANT item) {
  // With three items, positions 1 to 3 are accepted and 4 is refused. Position 1 becomes slot 0,
  // in front of the first item.
  if (index < 1 || index > ItemCount() || !IsValidItem(item)) return E_INVALIDARG;
  return InsertItemAt(static_cast<std::size_t>(index) - 1, item);
}

HRESULT CFactoryListCore::Swap(LONG first, LONG second) {
  const LONG count = ItemCount();
  if (first < 1 || first > count || second < 1 || second > count) return E_INVALIDARG;
  return SwapItems(static_cast<std::size_t>(first) - 1, static_cast<std::size_t>(second) - 1);
}

HRESULT CFactoryListCore::put_Item(LONG index, VARIANT item) {
  if (index < 1 || index > ItemCount()) return kInvalidIndex;
  // A bad item is refused here as Add and Insert refuse it; a position that
  // went meanwhile is the replace's own kInvalidIndex.
  if (!IsValidItem(item) || !ObjectOf(item)) return E_INVALIDARG;
  return ReplaceItemAt(static_cast<std::size_t>(index) - 1, item);
}

HRESULT CFactoryListCore::Clear() {
  ClearItems();
  return S_OK;
}

HRESULT CFactoryListCore::CopyFrom(IEnumVARIANT* source, LONG count) {
  if (!source) return E_POINTER;
  if (count < 0) return E_INVALIDARG;
  // The arguments are checked first, so a null source or a negative count leaves the items alone.
  // The new ones go in through AppendItem and are reduced to keys just as added ones are.
  ClearItems();
  return TakeEnumeratedItems(source, count, [this](const VARIANT& item) {
    return IsValidItem(item) ? AppendItem(item) : E_INVALIDARG;
  });
}

// ---- ids, total ---------------------------------------------------------------

HRESULT CFactoryListCore::IsIdListSupported(VARIANT_BOOL* supported) {
  if (!supported) return E_POINTER;
  *supported = HoldsObjects() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CFactoryListCore::GetIdList(IList** ids) {
  if (!ids) return E_POINTER;
  *ids = nullptr;
  CComObject<CVariantList>* list = nullptr;
  HRESULT hr = CComObject<CVariantList>::CreateInstance(&list);
  if (FAILED(hr)) return hr;
  // From here keep owns the new list, so a failed copy frees it. The raw pointer stays usable
  // because the reference is only passed on at the end.
  CComPtr<IList> keep(static_cast<IList*>(list));
  if (FAILED(hr = CopyIdsTo(keep.get()))) return hr;
  LONG total = 0;
  get_TotalCount(&total);
  // The ID list reports this list's total, not its own length: 50 IDs out of 250 matches still
  // answer 250.
  list->SetTotalCount(total);
  *ids = keep.Detach();
  return S_OK;
}

// Only -1 means that the server gave no total; a total of 0 is answered as 0 whatever the list
// holds.
HRESULT CFactoryListCore::get_TotalCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = totalCount_ == -1 ? ItemCount() : totalCount_;
  return S_OK;
}

// ---- item operations ----------------------------------------------------------

bool CFactoryListCore::IsValidItem(const VARIANT& item) {
  // Only the type is looked at. A null object passes here and is refused with E_INVALIDARG by
  // HeldValueOf.
  return item.vt == VT_DISPATCH || item.vt == (VT_DISPATCH | VT_BYREF);
}

void CFactoryListCore::ClearItems() {
  store_->ClearItems();
  GiveUpRatios();
}

HRESULT CFactoryListCore::ReserveItems(std::size_t count) { return store_->ReserveItems(count); }

HRESULT CFactoryListCore::AppendItem(const VARIANT& item) {
  HeldVariant held;
  HRESULT hr = HeldValueOf(item, &held.v);
  if (FAILED(hr)) return hr;
  // Asked before the store changes: afterwards there is one item more than there are slots, and
  // the answer would be false. The other item operations keep the same order.
  const bool inStep = RatiosInStep();
  if (inStep && FAILED(hr = RoomForOneMoreRatio())) return hr;
  if (FAILED(hr = store_->AppendItem(held.v)) || !inStep) return hr;
  // An item a client adds has no ratio of its own (room was made).
  const std::lock_guard guard(ratiosLock_);
  ratios_.emplace_back();
  return hr;
}

HRESULT CFactoryListCore::InsertItemAt(std::size_t slot, const VARIANT& item) {
  HeldVariant held;
  HRESULT hr = HeldValueOf(item, &held.v);
  if (FAILED(hr)) return hr;
  const bool inStep = RatiosInStep();
  if (inStep && FAILED(hr = RoomForOneMoreRatio())) return hr;
  if (FAILED(hr = store_->InsertItemAt(slot, held.v)) || !inStep) return hr;
  const std::lock_guard guard(ratiosLock_);
  // A slot equal to the size is still a place, at the end. Inserting at slot 1 of 90, 40 gives 90,
  // none, 40, so 40 stays with its item.
  if (slot <= ratios_.size()) {
    ratios_.emplace(ratios_.begin() + static_cast<std::ptrdiff_t>(slot));
  } else {
    ratios_.clear();
  }
  return hr;
}

HRESULT CFactoryListCore::RemoveItemAt(std::size_t slot) {
  const bool inStep = RatiosInStep();
  const HRESULT hr = store_->RemoveItemAt(slot);
  if (FAILED(hr) || !inStep) return hr;
  const std::lock_guard guard(ratiosLock_);
  // Unlike in an insert, the slot itself must exist. Removing slot 0 of 90, 40 leaves 40 in slot
  // 0, where its item now stands.
  if (slot < ratios_.size()) {
    ratios_.erase(ratios_.begin() + static_cast<std::ptrdiff_t>(slot));
  } else {
    ratios_.clear();
  }
  return hr;
}

HRESULT CFactoryListCore::ReplaceItemAt(std::size_t slot, const VARIANT& item) {
  HeldVariant held;
  const HRESULT hr = HeldValueOf(item, &held.v);
  if (FAILED(hr)) return hr;  // the item's own answer, E_INVALIDARG too
  // The store refuses only a slot it no longer has: the position went
  // since put_Item checked it.
  const bool inStep = RatiosInStep();
  const HRESULT replaced = store_->ReplaceItemAt(slot, held.v);
  if (SUCCEEDED(replaced) && inStep) {
    // Another item stands there now: the ratio was its predecessor's.
    const std::lock_guard guard(ratiosLock_);
    if (slot < ratios_.size()) ratios_[slot].reset();
  }
  return replaced == E_INVALIDARG ? kInvalidIndex : replaced;
}

HRESULT CFactoryListCore::SwapItems(std::size_t first, std::size_t second) {
  const bool inStep = RatiosInStep();
  const HRESULT hr = store_->SwapItems(first, second);
  if (FAILED(hr) || !inStep) return hr;
  const std::lock_guard guard(ratiosLock_);
  // The lock was free since RatiosInStep answered, so another call may have changed the ratios.
  // Both slots are checked again before they are touched.
  if (first < ratios_.size() && second < ratios_.size()) {
    std::swap(ratios_[first], ratios_[second]);
  } else {
    ratios_.clear();
  }
  return hr;
}

HRESULT CFactoryListCore::CopyIdsTo(IList* ids) {
  if (!ids) return E_POINTER;
  const LONG count = ItemCount();
  for (LONG i = 1; i <= count; ++i) {
    HeldVariant held;
    if (FAILED(store_->get_Item(i, &held.v))) break;
    HRESULT hr = S_OK;
    if (IDispatch* object = ObjectOf(held.v)) {
      CComPtr<IBaseField> entity;
      // An object without IBaseField has no ID to give and is passed over, so the result can be
      // shorter than the list.
      if (FAILED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) continue;
      HeldVariant id;
      if (FAILED(hr = entity->get_ID(&id.v))) return hr;
      hr = ids->Add(id.v);
    } else {
      // A value that is not an object is already the key.
      hr = ids->Add(held.v);
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CFactoryListCore::Rekey(const VARIANT& was, IDispatch* object) {
  // In item mode the object stays what is held, whatever ID the post gave it.
  if (!keyMode_) return S_OK;
  CComPtr<IBaseField> entity;
  HRESULT hr = object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
  if (FAILED(hr)) return hr;
  HeldVariant id;
  // The ID is read before the store is touched, so an object that cannot give one leaves its entry
  // as it was.
  if (FAILED(hr = entity->get_ID(&id.v))) return hr;
  // Looked for by what it was held as, since the client may have moved it,
  // and replaced in the same step, since it may be moving it now. Whatever
  // the list keeps beside the item (a hierarchy list's flag) stays with it:
  // the item is the same, only held by another value. An item the client
  // removed meanwhile has no place left to update.
  hr = store_->FindAndReplaceItem(was, id.v);
  // Any success code of the store becomes S_OK, so that only real failures reach the caller.
  return FAILED(hr) ? hr : S_OK;
}
