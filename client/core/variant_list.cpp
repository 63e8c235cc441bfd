/*
 * Keeps an ordered list of VARIANTs that the list owns as its own copies. Incoming values are
 * copied before the lock is taken, and a removed value is cleared after it is let go. Methods that
 * take a position turn it into a slot under the same hold in which they use it. Enumeration runs
 * over a separate snapshot object that owns its copies and keeps the list alive.
 */
#include "client/core/variant_list.h"

#include <utility>

#include "platform/com/enum_variant.h"
#include "platform/com/enumerator.h"

namespace {

// Win32 error 1413, "invalid index", as an HRESULT.
constexpr HRESULT kInvalidIndex = HRESULT_FROM_WIN32(1413);

// The items an enumerator walks: copied when it was asked for, with a
// reference to the list so that the list lives as long as its enumerators.
class ListSnapshot : public CComObjectRootEx<CComMultiThreadModel>, public IUnknown {
 public:
  QV_INTERFACE_MAP_BEGIN(ListSnapshot)
    QV_INTERFACE(IUnknown)
  QV_INTERFACE_MAP_END()

  ~ListSnapshot() {
    // The vector holds plain structs and frees nothing they point at, so each copy has to be
    // cleared by hand.
    for (VARIANT& item : items) VariantClear(&item);
  }

  std::vector<VARIANT> items;
  CComPtr<IUnknown> list;
};

// A copy that never holds a reference into the caller's storage: an item
// passed by reference is stored as the value it points at.
HRESULT CopyItem(VARIANT* to, const VARIANT& from) {
  // VariantCopyInd clears its destination first, so the destination must not hold stray bytes.
  VariantInit(to);
  return VariantCopyInd(to, &from);
}

}  // namespace

CVariantList::~CVariantList() {
  for (VARIANT& item : items_) VariantClear(&item);
}

HRESULT CVariantList::CreateList(IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  return qv::com::CreateObject<CVariantList>(nullptr, IID_IList, reinterpret_cast<void**>(list));
}

// Takes no lock itself: the caller must hold it until it is done with the slot. With three items,
// 1 gives slot 0 and 3 gives slot 2; 0 and 4 fail and leave the slot untouched.
bool CVariantList::Slot(LONG index, std::size_t* slot) const {
  if (index < 1 || static_cast<std::size_t>(index) > items_.size()) return false;
  *slot = static_cast<std::size_t>(index) - 1;
  return true;
}

HRESULT CVariantList::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  const std::lock_guard lock(lock_);
  *count = static_cast<LONG>(items_.size());
  return S_OK;
}

HRESULT CVariantList::get_Item(LONG index, VARIANT* item) {
  if (!item) return E_POINTER;
  // Makes the result empty when the position is bad. Whatever the caller's VARIANT held before is
  // overwritten, not released.
  VariantInit(item);
  const std::lock_guard lock(lock_);
  std::size_t slot = 0;
  if (!Slot(index, &slot)) return kInvalidIndex;
  return VariantCopy(item, &items_[slot]);
}

HRESULT CVariantList::get__NewEnum(IUnknown** items) {
  if (!items) return E_POINTER;
  *items = nullptr;
  using Holder = CComObject<ListSnapshot, qv::com::NoModuleLock>;
  using Enum = CComEnumOnSTL<IEnumVARIANT, VARIANT, qv::com::CopyVariant, std::vector<VARIANT>>;
  Holder* holder = nullptr;
  HRESULT hr = Holder::CreateInstance(&holder);
  if (FAILED(hr)) return hr;
  // Owns the snapshot from here on, so an early return destroys it together with the copies made
  // so far.
  CComPtr<IUnknown> keep(static_cast<IUnknown*>(holder));
  {
    const std::lock_guard lock(lock_);
    holder->items.reserve(items_.size());
    for (const VARIANT& item : items_) {
      VARIANT copy;
      hr = CopyItem(&copy, item);
      if (FAILED(hr)) return hr;
      holder->items.push_back(copy);
    }
  }
  holder->list = static_cast<IList*>(this);
  IEnumVARIANT* walker = nullptr;
  hr = Enum::Create(holder, holder->items, &walker);
  if (FAILED(hr)) return hr;
  *items = walker;
  return S_OK;
}

HRESULT CVariantList::Add(VARIANT item) {
  VARIANT copy;
  const HRESULT hr = CopyItem(&copy, item);
  if (FAILED(hr)) return hr;
  const std::lock_guard lock(lock_);
  items_.push_back(copy);
  return S_OK;
}

HRESULT CVariantList::Remove(LONG index) {
  VARIANT removed;
  {
    const std::lock_guard lock(lock_);
    std::size_t slot = 0;
    if (!Slot(index, &slot)) return E_INVALIDARG;
    // The struct moves out bit by bit and its ownership with it; erase does not clear the item.
    removed = items_[slot];
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(slot));
  }
  // Cleared outside the lock: releasing an object may call back into us.
  VariantClear(&removed);
  return S_OK;
}

HRESULT CVariantList::Insert(LONG index, VARIANT item) {
  VARIANT copy;
  const HRESULT hr = CopyItem(&copy, item);
  if (FAILED(hr)) return hr;
  {
    const std::lock_guard lock(lock_);
    std::size_t slot = 0;
    if (Slot(index, &slot)) {
      // The new item goes before the one at that position: X inserted at 2 into A, B, C gives A,
      // X, B, C.
      items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(slot), copy);
      return S_OK;
    }
  }
  VariantClear(&copy);
  return E_INVALIDARG;
}

HRESULT CVariantList::Swap(LONG first, LONG second) {
  const std::lock_guard lock(lock_);
  std::size_t a = 0;
  std::size_t b = 0;
  if (!Slot(first, &a) || !Slot(second, &b)) return E_INVALIDARG;
  // Only the structs trade places, so no reference count changes under the lock.
  std::swap(items_[a], items_[b]);
  return S_OK;
}
