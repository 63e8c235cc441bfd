/*
 * Stores a list's items in one of two modes: eager, with the values held directly, or on demand,
 * with identifiers whose objects are fetched at each read into a small ring. A refresh moves an
 * eager store that has a source to on-demand mode, and nothing here moves it back. The VARIANTs
 * are raw structures, so this code initialises and clears them by hand. One recursive lock guards
 * all state and stays held during calls to the source, which lets the same thread re-enter.
 */
#include "client/core/factories/factory_list_items.h"

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "platform/automation/safearray.h"
#include "platform/errors/com_error.h"

namespace {

// The identifier of an item as text: an object's "ID" property, any other
// value itself.
HRESULT IdText(const VARIANT& item, CBstr& text) {
  // Stays empty until Invoke or VariantCopy fills it, which is why the early return after a failed
  // name look-up has nothing to clear.
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = S_OK;
  if (item.vt == VT_DISPATCH && item.pdispVal) {
    LPOLESTR name = const_cast<LPOLESTR>(u"ID");
    DISPID id = 0;
    hr = item.pdispVal->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS none{};
    hr = item.pdispVal->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
  } else {
    hr = VariantCopy(&value, &item);
  }
  if (SUCCEEDED(hr)) {
    VARIANT converted;
    VariantInit(&converted);
    // Brings numeric and text identifiers to one form: a VT_I4 of 42 becomes "42". The output text
    // is left untouched if the conversion fails.
    hr = VariantChangeType(&converted, &value, 0, VT_BSTR);
    if (SUCCEEDED(hr)) text = CBstr(converted.bstrVal);
    VariantClear(&converted);
  }
  VariantClear(&value);
  return hr;
}

}  // namespace

CFactoryListItemStore::CFactoryListItemStore(IFactoryListItemSource* source) : source_(source) {
  // GetItem clears a slot before writing it, and the destructor clears all ten, so even slots
  // never used must hold a valid empty VARIANT.
  for (VARIANT& slot : ring_) VariantInit(&slot);
}

CFactoryListItemStore::~CFactoryListItemStore() {
  ClearIds();
  for (VARIANT& item : items_) VariantClear(&item);
  for (VARIANT& slot : ring_) VariantClear(&slot);
}

HRESULT CFactoryListItemStore::AddItem(const VARIANT& item) {
  const std::lock_guard lock(lock_);
  VARIANT& slot = items_.emplace_back();
  VariantInit(&slot);
  return VariantCopy(&slot, &item);
}

bool CFactoryListItemStore::OnDemand() const {
  const std::lock_guard lock(lock_);
  return onDemand_;
}

HRESULT CVectorListKeys::KeyAt(std::size_t index, VARIANT* key) {
  // Set before the range check, so the caller can clear the key after an error too.
  VariantInit(key);
  if (index >= keys_.size()) return E_INVALIDARG;
  return VariantCopy(key, &keys_[index]);
}

std::size_t CFactoryListItemStore::Count() const {
  const std::lock_guard lock(lock_);
  return onDemand_ ? ids_.size() : items_.size();
}

VARIANT* CFactoryListItemStore::GetItem(std::size_t index) {
  const std::lock_guard lock(lock_);
  if (!onDemand_) return index < items_.size() ? &items_[index] : nullptr;
  if (index >= ids_.size() || !source_) return nullptr;
  CComPtr<IDispatch> item;
  try {
    const HRESULT hr = source_->FetchItem(ids_[index], &item);
    if (FAILED(hr)) return nullptr;
    if (item) {
      // Lends ids_ without copying it. The view ends with this block, so PlaceItem may use it only
      // during the call.
      CVectorListKeys keys(ids_);
      source_->PlaceItem(item.get(), keys, index);
    }
  } catch (const qv::ComError& error) {
    Global::MakeQvError(error, IID_NULL, IID_NULL);
    return nullptr;
  }
  std::size_t slotIndex = ringPosition_;
  // Reads 1 to 10 fill slots 0 to 9, and the tenth wraps ringPosition_ to 0. From then on
  // ringUsed_ stays at 10 and ringPosition_ picks the oldest slot, so read 11 overwrites slot 0.
  if (ringUsed_ < kRingSize) slotIndex = ringUsed_++;
  VARIANT& slot = ring_[slotIndex];
  // Releases the object left by the read ten before this one; a caller that needs it longer must
  // hold its own reference.
  VariantClear(&slot);
  slot.vt = VT_DISPATCH;
  // Hands the fetched reference to the slot without another AddRef. A successful fetch that found
  // no object leaves VT_DISPATCH with a null pointer, so callers must check pdispVal as well as
  // the returned address.
  slot.pdispVal = item.Detach();
  ringPosition_ = static_cast<unsigned short>((ringPosition_ + 1) % kRingSize);
  return &slot;
}

HRESULT CFactoryListItemStore::RefreshItems(const CBstr& text) {
  const std::lock_guard lock(lock_);
  if (!source_) return S_OK;
  try {
    CBstr request = text;
    if (onDemand_) {
      // The ring goes on where it was: an item read before the refresh may
      // still be in use, and keeps its slot for the next nine reads.
      ClearIds();
    } else {
      std::u16string joined;
      for (std::size_t i = 0; i < items_.size(); ++i) {
        CBstr id;
        const HRESULT hr = IdText(items_[i], id);
        if (FAILED(hr)) return hr;
        // Items with the identifiers 3, 7 and 12 give "3,7,12"; an empty list gives an empty
        // request.
        if (i > 0) joined += u',';
        joined += id.View();
      }
      request = CBstr(joined);
    }
    VARIANT ids;
    VariantInit(&ids);
    HRESULT hr = source_->FetchIds(request, &ids);
    if (SUCCEEDED(hr)) hr = AppendIds(ids);
    VariantClear(&ids);
    if (FAILED(hr)) return hr;
    // Set only once the identifiers are in, so a failed first refresh leaves the store serving its
    // eager items. Those items are not cleared after the switch either, since their addresses may
    // have been handed out.
    onDemand_ = true;
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  }
}

HRESULT CFactoryListItemStore::AppendIds(const VARIANT& ids) {
  // Any other type, including an empty VARIANT, counts as no identifiers and is not an error.
  if (ids.vt != (VT_ARRAY | VT_VARIANT) || !ids.parray) return S_OK;
  LONG lower = 0, upper = -1;
  HRESULT hr = SafeArrayGetLBound(ids.parray, 1, &lower);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(ids.parray, 1, &upper);
  if (FAILED(hr)) return hr;
  // Walks the array's own bounds, which need not start at 0: bounds 1 to 3 add three identifiers,
  // and an empty array with upper below lower adds none.
  for (LONG i = lower; i <= upper; ++i) {
    VARIANT& id = ids_.emplace_back();
    VariantInit(&id);
    hr = SafeArrayGetElement(ids.parray, &i, &id);
    if (FAILED(hr)) {
      ids_.pop_back();
      return hr;
    }
  }
  return S_OK;
}

void CFactoryListItemStore::ClearIds() {
  for (VARIANT& id : ids_) VariantClear(&id);
  ids_.clear();
}

HRESULT CFactoryListItemStore::PostItems() {
  const std::lock_guard lock(lock_);
  if (!source_) return S_OK;
  try {
    return source_->Post(CBstr(u"[empty]"));
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  }
}

HRESULT CFactoryListItemStore::get_Fields(IList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  const std::lock_guard lock(lock_);
  // Checked under the lock, because a refresh on another thread may be changing the mode.
  if (!source_ || !onDemand_) return Global::MakeQvError(QvOLE_DBNOTCONNECTED, IID_NULL, IID_NULL);
  try {
    return source_->GetFields(fields);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  }
}
