#include "client/core/values/variant_list.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "client/core/values/enumerated_items.h"
#include "client/idl/entity_base.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/enum_variant.h"
#include "platform/com/enumerator.h"

namespace {

// Win32 error 1413, "invalid index", as an HRESULT.
constexpr HRESULT kInvalidIndex = HRESULT_FROM_WIN32(1413);

// CopyFrom reserves room for at most this many items ahead: the count is
// the caller's word, and a source may well yield fewer.
constexpr std::size_t kMostReservedAhead = 4096;

// A copy that never holds a reference into the caller's storage: an item
// passed by reference is stored as the value it points at.
HRESULT CopyItem(VARIANT* to, const VARIANT& from) {
  VariantInit(to);
  return VariantCopyInd(to, &from);
}

// The same copy for the items an enumerator walks.
struct EnumeratedItemCopy {
  static void init(VARIANT* p) { VariantInit(p); }
  static HRESULT copy(VARIANT* to, const VARIANT* from) { return CopyItem(to, *from); }
  static void destroy(VARIANT* p) { VariantClear(p); }
};

void ClearAll(std::vector<VARIANT>* items) {
  for (VARIANT& item : *items) VariantClear(&item);
  items->clear();
}

// Numbers are compared across their widths, as a script writes 1 as a
// 16-bit number where the list may hold it as 32 bits.
struct Number {
  enum Kind { kNone, kSigned, kUnsigned, kReal } kind = kNone;
  std::int64_t s = 0;
  std::uint64_t u = 0;
  double r = 0;
};

Number NumberOf(const VARIANT& v) {
  Number n;
  switch (v.vt) {
    case VT_I1: n.kind = Number::kSigned; n.s = v.cVal; break;
    case VT_I2: n.kind = Number::kSigned; n.s = v.iVal; break;
    case VT_I4: n.kind = Number::kSigned; n.s = v.lVal; break;
    case VT_INT: n.kind = Number::kSigned; n.s = v.intVal; break;
    case VT_I8: n.kind = Number::kSigned; n.s = v.llVal; break;
    case VT_UI1: n.kind = Number::kUnsigned; n.u = v.bVal; break;
    case VT_UI2: n.kind = Number::kUnsigned; n.u = v.uiVal; break;
    case VT_UI4: n.kind = Number::kUnsigned; n.u = v.ulVal; break;
    case VT_UINT: n.kind = Number::kUnsigned; n.u = v.uintVal; break;
    case VT_UI8: n.kind = Number::kUnsigned; n.u = v.ullVal; break;
    case VT_R4: n.kind = Number::kReal; n.r = v.fltVal; break;
    case VT_R8: n.kind = Number::kReal; n.r = v.dblVal; break;
    default: break;
  }
  return n;
}

double RealOf(const Number& n) {
  switch (n.kind) {
    case Number::kSigned: return static_cast<double>(n.s);
    case Number::kUnsigned: return static_cast<double>(n.u);
    default: return n.r;
  }
}

bool SameNumber(const Number& a, const Number& b) {
  if (a.kind == Number::kReal || b.kind == Number::kReal) return RealOf(a) == RealOf(b);
  if (a.kind == b.kind) return a.kind == Number::kSigned ? a.s == b.s : a.u == b.u;
  const Number& s = a.kind == Number::kSigned ? a : b;
  const Number& u = a.kind == Number::kSigned ? b : a;
  return s.s >= 0 && static_cast<std::uint64_t>(s.s) == u.u;
}

// Objects are the same when they are the same object, whichever of its
// faces each VARIANT holds.
bool SameObject(IUnknown* a, IUnknown* b) {
  if (!a || !b) return a == b;
  CComPtr<IUnknown> ia;
  CComPtr<IUnknown> ib;
  if (FAILED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia))) ||
      FAILED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib)))) {
    return a == b;
  }
  return ia.get() == ib.get();
}

bool IsObject(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

// Value equality of two VARIANTs that hold no references: texts by their
// characters (case counts), numbers by value, objects by identity; other
// kinds only when of the same type and value. Arrays never match.
bool SameValue(const VARIANT& a, const VARIANT& b) {
  const Number na = NumberOf(a);
  const Number nb = NumberOf(b);
  if (na.kind != Number::kNone || nb.kind != Number::kNone) {
    return na.kind != Number::kNone && nb.kind != Number::kNone && SameNumber(na, nb);
  }
  if (IsObject(a.vt) && IsObject(b.vt)) return SameObject(a.punkVal, b.punkVal);
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_BSTR: return qv::BstrView(a.bstrVal) == qv::BstrView(b.bstrVal);
    case VT_BOOL: return (a.boolVal != 0) == (b.boolVal != 0);
    case VT_DATE: return a.date == b.date;
    case VT_CY: return a.cyVal.int64 == b.cyVal.int64;
    case VT_ERROR: return a.scode == b.scode;
    default: return false;
  }
}

// SameValue without asking objects anything: the same object only when
// the very pointer is held.
bool SameHeldValue(const VARIANT& a, const VARIANT& b) {
  if (IsObject(a.vt) && IsObject(b.vt)) return a.punkVal == b.punkVal;
  return SameValue(a, b);
}

}  // namespace

CVariantList::Hold::Hold(CVariantList& list) : list_(list), lock_(list.lock_) { ++list_.depth_; }

CVariantList::Hold::~Hold() {
  std::vector<VARIANT> dropped;
  if (--list_.depth_ == 0) dropped.swap(list_.dropped_);
  lock_.unlock();
  ClearAll(&dropped);
}

CVariantList::~CVariantList() {
  ClearAll(&items_);
  ClearAll(&dropped_);
}

HRESULT CVariantList::CreateList(IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  return qv::com::CreateObject<CVariantList>(nullptr, IID_IList, reinterpret_cast<void**>(list));
}

bool CVariantList::Slot(LONG index, std::size_t* slot) const {
  if (index < 1 || static_cast<std::size_t>(index) > items_.size()) return false;
  *slot = static_cast<std::size_t>(index) - 1;
  return true;
}

std::vector<VARIANT> CVariantList::Snapshot() {
  std::vector<VARIANT> copies;
  const Hold hold(*this);
  copies.reserve(items_.size());
  for (const VARIANT& item : items_) {
    VARIANT copy;
    if (FAILED(CopyItem(&copy, item))) VariantInit(&copy);
    copies.push_back(copy);
  }
  return copies;
}

HRESULT CVariantList::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  const Hold hold(*this);
  *count = static_cast<LONG>(items_.size());
  return S_OK;
}

HRESULT CVariantList::get_Item(LONG index, VARIANT* item) {
  if (!item) return E_POINTER;
  VariantInit(item);
  const Hold hold(*this);
  std::size_t slot = 0;
  if (!Slot(index, &slot)) return kInvalidIndex;
  return VariantCopy(item, &items_[slot]);
}

HRESULT CVariantList::get__NewEnum(IUnknown** items) {
  if (!items) return E_POINTER;
  *items = nullptr;
  // The enumerator walks copies made now and keeps the list alive while it
  // lives, so the list may change meanwhile.
  using Enum = CComEnumOnSTL<IEnumVARIANT, VARIANT, EnumeratedItemCopy, std::vector<VARIANT>>;
  IEnumVARIANT* walker = nullptr;
  HRESULT hr = S_OK;
  {
    const Hold hold(*this);
    hr = Enum::Create(static_cast<IList*>(this), items_, &walker);
  }
  if (FAILED(hr)) return hr;
  *items = walker;
  return S_OK;
}

HRESULT CVariantList::Add(VARIANT item) {
  if (!IsValidItem(item)) return E_INVALIDARG;
  return AppendItem(item);
}

HRESULT CVariantList::Remove(LONG index) {
  const Hold hold(*this);
  std::size_t slot = 0;
  if (!Slot(index, &slot)) return E_INVALIDARG;
  return RemoveItemAt(slot);
}

HRESULT CVariantList::Insert(LONG index, VARIANT item) {
  const Hold hold(*this);
  std::size_t slot = 0;
  if (!Slot(index, &slot) || !IsValidItem(item)) return E_INVALIDARG;
  return InsertItemAt(slot, item);
}

HRESULT CVariantList::Swap(LONG first, LONG second) {
  const Hold hold(*this);
  std::size_t a = 0;
  std::size_t b = 0;
  if (!Slot(first, &a) || !Slot(second, &b)) return E_INVALIDARG;
  return SwapItems(a, b);
}

HRESULT CVariantList::put_Item(LONG index, VARIANT item) {
  const Hold hold(*this);
  std::size_t slot = 0;
  if (!Slot(index, &slot)) return kInvalidIndex;
  if (!IsValidItem(item)) return E_INVALIDARG;
  return ReplaceItemAt(slot, item);
}

HRESULT CVariantList::Clear() {
  ClearItems();
  return S_OK;
}

HRESULT CVariantList::IndexOfItem(VARIANT item, LONG* index) {
  if (!index) return E_POINTER;
  *index = -1;
  VARIANT wanted;
  const HRESULT hr = CopyItem(&wanted, item);
  if (FAILED(hr)) return hr;
  // Compared on copies: telling objects apart asks them, which must not
  // happen under the lock.
  std::vector<VARIANT> items = Snapshot();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (SameValue(items[i], wanted)) {
      *index = static_cast<LONG>(i) + 1;
      break;
    }
  }
  ClearAll(&items);
  VariantClear(&wanted);
  return S_OK;
}

HRESULT CVariantList::CopyFrom(IEnumVARIANT* source, LONG count) {
  if (!source) return E_POINTER;
  if (count < 0) return E_INVALIDARG;
  {
    const Hold hold(*this);
    ClearItems();
    const HRESULT hr = ReserveItems(std::min(static_cast<std::size_t>(count), kMostReservedAhead));
    if (FAILED(hr)) return hr;
  }
  return TakeEnumeratedItems(source, count, [this](const VARIANT& item) {
    return IsValidItem(item) ? AppendItem(item) : E_INVALIDARG;
  });
}

HRESULT CVariantList::IsIdListSupported(VARIANT_BOOL* supported) {
  if (!supported) return E_POINTER;
  *supported = HoldsObjects() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CVariantList::GetIdList(IList** ids) {
  if (!ids) return E_POINTER;
  *ids = nullptr;
  CComObject<CVariantList>* list = nullptr;
  HRESULT hr = CComObject<CVariantList>::CreateInstance(&list);
  if (FAILED(hr)) return hr;
  CComPtr<IList> keep(static_cast<IList*>(list));
  hr = CopyIdsTo(keep.get());
  if (FAILED(hr)) return hr;
  {
    const Hold hold(*this);
    list->SetTotalCount(total_count_);
  }
  *ids = keep.Detach();
  return S_OK;
}

HRESULT CVariantList::get_TotalCount(LONG* count) {
  if (!count) return E_POINTER;
  const Hold hold(*this);
  *count = total_count_ == -1 ? static_cast<LONG>(items_.size()) : total_count_;
  return S_OK;
}

void CVariantList::SetTotalCount(LONG total) {
  const Hold hold(*this);
  total_count_ = total;
}

bool CVariantList::IsValidItem(const VARIANT&) { return true; }

void CVariantList::ClearItems() {
  const Hold hold(*this);
  dropped_.insert(dropped_.end(), items_.begin(), items_.end());
  items_.clear();
}

HRESULT CVariantList::ReserveItems(std::size_t count) {
  const Hold hold(*this);
  try {
    items_.reserve(count);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Memory running out while the list grows passes on as the exception it
// is, the copy let go after the lock (its release may run the item's code)
// and the list as it was.
HRESULT CVariantList::AppendItem(const VARIANT& item) {
  VARIANT copy;
  const HRESULT hr = CopyItem(&copy, item);
  if (FAILED(hr)) return hr;
  try {
    const Hold hold(*this);
    items_.push_back(copy);
  } catch (...) {
    VariantClear(&copy);
    throw;
  }
  return S_OK;
}

HRESULT CVariantList::InsertItemAt(std::size_t slot, const VARIANT& item) {
  VARIANT copy;
  const HRESULT hr = CopyItem(&copy, item);
  if (FAILED(hr)) return hr;
  try {
    const Hold hold(*this);
    if (slot > items_.size()) {
      dropped_.push_back(copy);
      return E_INVALIDARG;
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(slot), copy);
  } catch (...) {
    VariantClear(&copy);
    throw;
  }
  return S_OK;
}

HRESULT CVariantList::RemoveItemAt(std::size_t slot) {
  const Hold hold(*this);
  if (slot >= items_.size()) return E_INVALIDARG;
  dropped_.push_back(items_[slot]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(slot));
  return S_OK;
}

HRESULT CVariantList::ReplaceItemAt(std::size_t slot, const VARIANT& item) {
  // The one copy is made before anything changes and then takes the old
  // item's place, so an item that cannot be copied, or memory running out
  // while the old item is set aside, leaves the list as it was.
  VARIANT copy;
  const HRESULT hr = CopyItem(&copy, item);
  if (FAILED(hr)) return hr;
  bool placed = false;
  try {
    const Hold hold(*this);
    if (slot < items_.size()) {
      dropped_.push_back(items_[slot]);
      items_[slot] = copy;
      placed = true;
    }
  } catch (...) {
    VariantClear(&copy);
    throw;
  }
  if (placed) return S_OK;
  VariantClear(&copy);
  return E_INVALIDARG;
}

HRESULT CVariantList::SwapItems(std::size_t first, std::size_t second) {
  const Hold hold(*this);
  if (first >= items_.size() || second >= items_.size()) return E_INVALIDARG;
  std::swap(items_[first], items_[second]);
  return S_OK;
}

HRESULT CVariantList::FindAndReplaceItem(const VARIANT& was, const VARIANT& now) {
  VARIANT wanted;
  HRESULT hr = CopyItem(&wanted, was);
  if (FAILED(hr)) return hr;
  VARIANT copy;
  if (FAILED(hr = CopyItem(&copy, now))) {
    VariantClear(&wanted);
    return hr;
  }
  {
    const Hold hold(*this);
    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [&](const VARIANT& item) { return SameHeldValue(item, wanted); });
    if (found == items_.end()) {
      hr = S_FALSE;
      dropped_.push_back(copy);
    } else {
      dropped_.push_back(*found);
      *found = copy;
    }
  }
  VariantClear(&wanted);
  return hr;
}

HRESULT CVariantList::CopyIdsTo(IList* ids) {
  if (!ids) return E_POINTER;
  // The entities are asked outside the lock: an entity may call back.
  std::vector<VARIANT> items = Snapshot();
  HRESULT hr = S_OK;
  for (VARIANT& item : items) {
    if (!IsObject(item.vt) || !item.punkVal) continue;
    CComPtr<IBaseField> entity;
    if (FAILED(item.punkVal->QueryInterface(IID_IBaseField, reinterpret_cast<void**>(&entity)))) continue;
    VARIANT id;
    VariantInit(&id);
    hr = entity->get_ID(&id);
    if (SUCCEEDED(hr)) hr = ids->Add(id);
    VariantClear(&id);
    if (FAILED(hr)) break;
  }
  ClearAll(&items);
  return hr;
}

bool CVariantList::HoldsObjects() {
  VARIANT first;
  VariantInit(&first);
  {
    const Hold hold(*this);
    if (items_.empty() || FAILED(CopyItem(&first, items_.front()))) return false;
  }
  bool entity = false;
  if (IsObject(first.vt) && first.punkVal) {
    CComPtr<IBaseField> face;
    entity = SUCCEEDED(first.punkVal->QueryInterface(IID_IBaseField, reinterpret_cast<void**>(&face)));
  }
  VariantClear(&first);
  return entity;
}
