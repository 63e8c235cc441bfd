/*
 * Keeps the in-filter flags beside the items by running the CFactoryListCore step first and then
 * repeating it on inFilter_, so that a flag and its item share one slot. Adding, removing,
 * replacing and swapping ask FlagsInStep before the items change, and leave the flags alone if the
 * counts already differed. The core's methods are called outside flagsLock_, so another thread can
 * come between the two steps; a flag step that uses a slot checks it again under the lock.
 */
#include "client/framework/lists/hierarchy_support_list.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "client/core/errors/global_errors.h"

void CHierarchySupportList::SetInFilterFlags(const std::vector<bool>& flags) {
  // Copied before the lock is taken: if the copy runs out of memory, the old flags are still
  // whole.
  std::vector<bool> copy(flags);
  const std::lock_guard guard(flagsLock_);
  inFilter_ = std::move(copy);
}

HRESULT CHierarchySupportList::get_IsInFilter(LONG index, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  const LONG count = ItemCount();
  if (index < 1 || index > count) return E_INVALIDARG;
  const std::lock_guard guard(flagsLock_);
  // With 3 items and 2 flags no slot can be trusted, so even index 1 gets S_FALSE.
  if (inFilter_.size() != static_cast<std::size_t>(count)) return S_FALSE;
  *result = inFilter_[static_cast<std::size_t>(index) - 1] ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

bool CHierarchySupportList::FlagsInStep() {
  const auto count = static_cast<std::size_t>(ItemCount());
  const std::lock_guard guard(flagsLock_);
  return inFilter_.size() == count;
}

void CHierarchySupportList::GiveUpFlags() {
  const std::lock_guard guard(flagsLock_);
  inFilter_.clear();
  inFilter_.shrink_to_fit();
}

HRESULT CHierarchySupportList::FlagStepFailed() {
  GiveUpFlags();
  return Global::MakeQvError(kUnknownError, IID_NULL, IID_IHierarchySupportList);
}

HRESULT CHierarchySupportList::RoomForOneMoreFlag() {
  try {
    const std::lock_guard guard(flagsLock_);
    if (inFilter_.size() == inFilter_.capacity()) {
      // Doubling keeps repeated adds cheap; size + 1 covers the empty vector, where doubling gives
      // 0 and one place is still needed.
      inFilter_.reserve(std::max(inFilter_.size() * 2, inFilter_.size() + 1));
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void CHierarchySupportList::ClearItems() {
  CFactoryListCore::ClearItems();
  const std::lock_guard guard(flagsLock_);
  // Done whatever the counts were: no flags for no items is in step again, so items added later
  // get their flags.
  inFilter_.clear();
}

HRESULT CHierarchySupportList::ReserveItems(std::size_t count) {
  const HRESULT hr = CFactoryListCore::ReserveItems(count);
  if (FAILED(hr)) return hr;
  try {
    const std::lock_guard guard(flagsLock_);
    inFilter_.reserve(count);
  } catch (...) {
    return FlagStepFailed();
  }
  return S_OK;
}

HRESULT CHierarchySupportList::AppendItem(const VARIANT& item) {
  // Asked before the item goes in: afterwards 3 flags would face 4 items and look out of step.
  const bool inStep = FlagsInStep();
  if (inStep) {
    const HRESULT room = RoomForOneMoreFlag();
    if (FAILED(room)) return room;
  }
  const HRESULT hr = CFactoryListCore::AppendItem(item);
  if (FAILED(hr) || !inStep) return hr;
  try {
    const std::lock_guard guard(flagsLock_);
    inFilter_.push_back(true);
  } catch (...) {
    GiveUpFlags();
  }
  return hr;
}

HRESULT CHierarchySupportList::InsertItemAt(std::size_t slot, const VARIANT& item) {
  const bool inStep = FlagsInStep();
  if (inStep) {
    const HRESULT room = RoomForOneMoreFlag();
    if (FAILED(room)) return room;
  }
  const HRESULT hr = CFactoryListCore::InsertItemAt(slot, item);
  if (FAILED(hr) || !inStep) return hr;
  try {
    const std::lock_guard guard(flagsLock_);
    // Later flags move up with their items: inserting at slot 1 of {true, false} gives {true,
    // true, false}. A slot equal to the size appends.
    if (slot <= inFilter_.size()) inFilter_.insert(inFilter_.begin() + static_cast<std::ptrdiff_t>(slot), true);
  } catch (...) {
    GiveUpFlags();
  }
  return hr;
}

HRESULT CHierarchySupportList::RemoveItemAt(std::size_t slot) {
  const bool inStep = FlagsInStep();
  const HRESULT hr = CFactoryListCore::RemoveItemAt(slot);
  if (FAILED(hr) || !inStep) return hr;
  const std::lock_guard guard(flagsLock_);
  // Closes the gap as the items did: removing slot 0 of {false, true} leaves {true}.
  if (slot < inFilter_.size()) inFilter_.erase(inFilter_.begin() + static_cast<std::ptrdiff_t>(slot));
  return hr;
}

HRESULT CHierarchySupportList::ReplaceItemAt(std::size_t slot, const VARIANT& item) {
  const bool inStep = FlagsInStep();
  const HRESULT hr = CFactoryListCore::ReplaceItemAt(slot, item);
  if (FAILED(hr) || !inStep) return hr;
  // The new item was put there by the client: it counts as matching.
  const std::lock_guard guard(flagsLock_);
  if (slot < inFilter_.size()) inFilter_[slot] = true;
  return hr;
}

HRESULT CHierarchySupportList::SwapItems(std::size_t first, std::size_t second) {
  const bool inStep = FlagsInStep();
  const HRESULT hr = CFactoryListCore::SwapItems(first, second);
  if (FAILED(hr) || !inStep) return hr;
  const std::lock_guard guard(flagsLock_);
  if (first < inFilter_.size() && second < inFilter_.size()) {
    // A plain bool holds the value itself; a vector<bool> element is a proxy, and auto would
    // follow the assignment below.
    const bool was = inFilter_[first];
    inFilter_[first] = inFilter_[second];
    inFilter_[second] = was;
  }
  return hr;
}
