#pragma once
// CComEnumOnSTL: an enumerator (IEnumVARIANT, IEnumConnections, ...) over a
// snapshot of a container: Create copies the items at once, and the
// enumerator and its clones walk those copies and never read the container
// again, so that its owner may change or drop its items meanwhile. The
// caller holds whatever lock guards the container while Create runs. The
// owner, when given, is kept alive for as long as the enumerator lives, as
// a collection lives as long as its enumerators.
//
// Copy is a policy with
//   static void init(T* p);                       // an empty item
//   static HRESULT copy(T* to, const Item* from);  // a new copy the caller owns
//   static void destroy(T* p);                    // frees a copy
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/com/object.h"

namespace qv::com {

struct CopyVariant {
  static void init(VARIANT* p) { VariantInit(p); }
  static HRESULT copy(VARIANT* to, const VARIANT* from) {
    VariantInit(to);
    return VariantCopy(to, from);
  }
  static void destroy(VARIANT* p) { VariantClear(p); }
};

template <class I>
struct CopyInterface {
  static void init(I** p) { *p = nullptr; }
  static HRESULT copy(I** to, I* const* from) {
    *to = *from;
    if (*to) (*to)->AddRef();
    return S_OK;
  }
  static void destroy(I** p) {
    if (*p) (*p)->Release();
    *p = nullptr;
  }
};

}  // namespace qv::com

template <class Base, class T, class Copy, class Container, class LockPolicy = qv::com::ModuleLockHolder>
class CComEnumOnSTL : public CComObjectRootEx<CComMultiThreadModel>, public Base {
 public:
  using Object = CComObject<CComEnumOnSTL, LockPolicy>;

  QV_INTERFACE_MAP_BEGIN(CComEnumOnSTL)
    QV_INTERFACE(Base)
  QV_INTERFACE_MAP_END()

  // A new enumerator, holding one reference, over copies of the items as
  // they are now; owner (may be null) is kept alive with it.
  static HRESULT Create(IUnknown* owner, const Container& items, Base** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::shared_ptr<const Snapshot> snapshot;
    try {
      auto copies = std::make_shared<Snapshot>();
      copies->items.reserve(items.size());
      for (const auto& item : items) {
        T copy;
        Copy::init(&copy);
        if (const HRESULT hr = Copy::copy(&copy, &item); FAILED(hr)) return hr;
        copies->items.push_back(copy);
      }
      snapshot = std::move(copies);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return Make(owner, std::move(snapshot), 0, out);
  }

  HRESULT Next(ULONG celt, T* rgelt, ULONG* pceltFetched) override {
    if (!rgelt || (celt > 1 && !pceltFetched)) return E_POINTER;
    if (pceltFetched) *pceltFetched = 0;
    std::lock_guard lock(*this);
    const std::vector<T>& items = snapshot_->items;
    ULONG done = 0;
    while (done < celt && position_ < items.size()) {
      const HRESULT hr = Copy::copy(&rgelt[done], &items[position_]);
      if (FAILED(hr)) {
        for (ULONG i = 0; i < done; ++i) Copy::destroy(&rgelt[i]);
        return hr;
      }
      ++done;
      ++position_;
    }
    if (pceltFetched) *pceltFetched = done;
    return done == celt ? S_OK : S_FALSE;
  }

  HRESULT Skip(ULONG celt) override {
    std::lock_guard lock(*this);
    const std::size_t left = snapshot_->items.size() - position_;
    if (celt > left) {
      position_ = snapshot_->items.size();
      return S_FALSE;
    }
    position_ += celt;
    return S_OK;
  }

  HRESULT Reset() override {
    std::lock_guard lock(*this);
    position_ = 0;
    return S_OK;
  }

  // The clone shares the copies; it starts where this one stands.
  HRESULT Clone(Base** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    std::lock_guard lock(*this);
    return Make(owner_.get(), snapshot_, position_, ppEnum);
  }

  // For std::lock_guard.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

 private:
  struct Snapshot {
    Snapshot() = default;
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ~Snapshot() {
      for (T& item : items) Copy::destroy(&item);
    }
    std::vector<T> items;
  };

  static HRESULT Make(IUnknown* owner, std::shared_ptr<const Snapshot> snapshot, std::size_t position, Base** out) {
    Object* e = nullptr;
    const HRESULT hr = Object::CreateInstance(&e);
    if (FAILED(hr)) return hr;
    e->owner_ = owner;
    e->snapshot_ = std::move(snapshot);
    e->position_ = position;
    e->AddRef();
    *out = e;
    return S_OK;
  }

  CComPtr<IUnknown> owner_;
  std::shared_ptr<const Snapshot> snapshot_;
  std::size_t position_ = 0;
};
