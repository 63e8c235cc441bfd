/*
 * Registers a flat list's faces for late binding, and wraps a factory list in a second counted
 * object. That object's life brackets one cache hold, added only once its reference to the list is
 * taken.
 */
#include "client/framework/lists/factory_list.h"

#include <new>

CFactoryList::CFactoryList() : XMultiDualImpl(&MultiDualClassNames<CFactoryList>()) {
  RegisterDualFace<IFactoryList>(this);
  RegisterDualFace<IFactoryList>(this);
  RegisterDualFace<IList2>(this);
}

CCachedFactoryList::CCachedFactoryList(CFactoryListCore* list)
    : list_(list), listRef_(list->FactoryFace()) {
  list_->AddCacheHold();
}

CCachedFactoryList::~CCachedFactoryList() {
  // The hold goes before the reference, so that a caller's reference left
  // over is not taken for the cache's.
  list_->RemoveCacheHold();
}

HRESULT CCachedFactoryList::Create(CFactoryListCore* list, IUnknown** holder) {
  if (!holder) return E_POINTER;
  *holder = nullptr;
  if (!list) return E_INVALIDARG;
  auto* made = new (std::nothrow) CCachedFactoryList(list);
  if (!made) return E_OUTOFMEMORY;
  *holder = made;
  return S_OK;
}

HRESULT CCachedFactoryList::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown) {
    AddRef();
    *object = static_cast<IUnknown*>(this);
    return S_OK;
  }
  // The face answered here is the list's and is counted there, not by this holder, so asking it
  // for IUnknown gives the list's identity instead of this one.
  return listRef_->QueryInterface(iid, object);
}

ULONG CCachedFactoryList::AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG CCachedFactoryList::Release() {
  const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}
