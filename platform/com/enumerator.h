#pragma once
// CComEnumOnSTL: an enumerator (IEnumVARIANT, IEnumConnections, ...) over a
// container that another object owns. The enumerator holds a reference to
// that owner for as long as it lives, so the container stays valid; it keeps
// a position, not an iterator, so items appended meanwhile are seen and
// never leave it pointing into freed storage.
//
// Copy is a policy with
//   static void init(T* p);                       // an empty item
//   static HRESULT copy(T* to, const Item* from);  // a new copy the caller owns
//   static void destroy(T* p);                    // frees a copy
#include <cstddef>
#include <mutex>
#include <new>
#include <utility>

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

  // owner keeps items alive; the enumerator takes a reference to it.
  HRESULT Init(IUnknown* owner, const Container& items) {
    owner_ = owner;
    items_ = &items;
    position_ = 0;
    return S_OK;
  }

  // A new enumerator, holding one reference, over the owner's items.
  static HRESULT Create(IUnknown* owner, const Container& items, Base** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Object* e = nullptr;
    const HRESULT hr = Object::CreateInstance(&e);
    if (FAILED(hr)) return hr;
    e->Init(owner, items);
    e->AddRef();
    *out = e;
    return S_OK;
  }

  HRESULT Next(ULONG celt, T* rgelt, ULONG* pceltFetched) override {
    if (!rgelt || (celt > 1 && !pceltFetched)) return E_POINTER;
    if (pceltFetched) *pceltFetched = 0;
    std::lock_guard lock(*this);
    if (!items_) return E_FAIL;
    ULONG done = 0;
    while (done < celt && position_ < items_->size()) {
      const HRESULT hr = Copy::copy(&rgelt[done], &(*items_)[position_]);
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
    if (!items_) return E_FAIL;
    const std::size_t left = items_->size() > position_ ? items_->size() - position_ : 0;
    if (celt > left) {
      position_ = items_->size();
      return S_FALSE;
    }
    position_ += celt;
    return S_OK;
  }

  HRESULT Reset() override {
    std::lock_guard lock(*this);
    if (!items_) return E_FAIL;
    position_ = 0;
    return S_OK;
  }

  HRESULT Clone(Base** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    std::lock_guard lock(*this);
    if (!items_) return E_FAIL;
    Base* copy = nullptr;
    const HRESULT hr = Create(owner_.get(), *items_, &copy);
    if (FAILED(hr)) return hr;
    static_cast<Object*>(copy)->position_ = position_;
    *ppEnum = copy;
    return S_OK;
  }

  // For std::lock_guard.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

 private:
  CComPtr<IUnknown> owner_;
  const Container* items_ = nullptr;
  std::size_t position_ = 0;
};
