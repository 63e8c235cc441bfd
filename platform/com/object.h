#pragma once
// The object framework: classes that implement several interfaces list them
// in an ordered interface map; CComObject<T> supplies IUnknown for a class
// (atomic reference count, the module lock while it lives, destruction on
// the last Release); CComAggregate<T> lets an outer object aggregate it.
//
//   class CCalc : public CComObjectRootEx<CComMultiThreadModel>,
//                 public CComCoClass<CCalc, &CLSID_Calc>,
//                 public IDispatchImpl<ICalc>, public ISupportErrorInfo {
//     QV_INTERFACE_MAP_BEGIN(CCalc)
//       QV_INTERFACE(ICalc)                  // the first entry is the object's identity
//       QV_INTERFACE_AS(IDispatch, ICalc)    // IDispatch answered by ICalc's face
//       QV_INTERFACE(ISupportErrorInfo)
//       QV_INTERFACE_AGGREGATE(IMarshal, marshaler_)
//     QV_INTERFACE_MAP_END()
//   };
//
// QueryInterface walks the map in order, so the order is visible: the
// first entry answers IUnknown, and a blind aggregate placed before an
// entry answers first.
#include <atomic>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/automation/unknown.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/module_lock.h"
#include "platform/locks/ranked.h"

namespace qv::com {

struct InterfaceEntry {
  enum class Kind : unsigned char { kEnd, kInterface, kChain, kAggregate, kAggregateBlind };
  Kind kind = Kind::kEnd;
  const IID* iid = nullptr;
  IUnknown* (*cast)(void* self) = nullptr;             // kInterface: the interface of the object
  void* (*to_base)(void* self) = nullptr;              // kChain: the base-class part of the object
  const InterfaceEntry* (*base_map)() = nullptr;       // kChain: the base class's own map
  IUnknown* (*inner)(void* self) = nullptr;            // kAggregate*: the aggregated inner unknown
};

template <class T, class I>
IUnknown* CastToInterface(void* self) {
  return static_cast<I*>(static_cast<T*>(self));
}

template <class T, class B>
void* CastToBase(void* self) {
  return static_cast<B*>(static_cast<T*>(self));
}

inline IUnknown* RawUnknown(IUnknown* p) { return p; }
inline IUnknown* RawUnknown(const CComPtr<IUnknown>& p) { return p.get(); }

// QueryInterface over a map; self points at the class the map belongs to.
// The interface found is AddRef'd through itself, so that an aggregated
// object counts on its outer object.
HRESULT InternalQueryInterface(void* self, const InterfaceEntry* map, REFIID iid, void** ppv);
// The object's identity: the interface of the map's first entry.
IUnknown* IdentityOf(void* self, const InterfaceEntry* map);

// Takes the module lock for as long as it lives. Hidden, like everything
// that counts towards a module's lock, so that each module's objects count
// in that module even when another module holds the same template.
class [[gnu::visibility("hidden")]] ModuleLockHolder {
 public:
  ModuleLockHolder() { ModuleLock(); }
  ModuleLockHolder(const ModuleLockHolder&) = delete;
  ModuleLockHolder& operator=(const ModuleLockHolder&) = delete;
  ~ModuleLockHolder() { ModuleUnlock(); }
};

// A class whose own lock has a rank of its own names it.
template <class T>
void RankObjectLock(qv::locks::RecursiveMutex& lock) {
  if constexpr (requires { T::kObjectLockRank; }) lock.AssignRank(T::kObjectLockRank, T::kObjectLockName);
}

// Objects of the runtime itself (streams, the marshaler, type information)
// belong to no server module and hold no module lock.
class NoModuleLock {};

}  // namespace qv::com

// The threading model of the objects: every object may be called from any
// thread; reference counts are atomic.
struct CComMultiThreadModel {};

template <class ThreadModel>
class CComObjectRootEx {
 public:
  static_assert(std::is_same_v<ThreadModel, CComMultiThreadModel>, "objects here are free-threaded");

  CComObjectRootEx() = default;
  CComObjectRootEx(const CComObjectRootEx&) = delete;
  CComObjectRootEx& operator=(const CComObjectRootEx&) = delete;

  ULONG InternalAddRef() { return static_cast<ULONG>(qv_ref_.fetch_add(1, std::memory_order_relaxed) + 1); }
  ULONG InternalRelease() { return static_cast<ULONG>(qv_ref_.fetch_sub(1, std::memory_order_acq_rel) - 1); }

  // The object's own lock, for classes that want one; re-entrant.
  void Lock() { qv_lock_.lock(); }
  void Unlock() { qv_lock_.unlock(); }

  // Runs once after construction with the count raised by one; a failure
  // destroys the object and becomes the result of its creation.
  HRESULT FinalConstruct() { return S_OK; }
  // Runs at the start of destruction.
  void FinalRelease() {}

  // The outer object when aggregated, else the object's own identity.
  IUnknown* GetControllingUnknown() const { return qv_controlling_; }

 protected:
  ~CComObjectRootEx() = default;

  // A count that a stray AddRef/Release pair during destruction can never
  // bring back to zero.
  void MarkDestroyed() { qv_ref_.store(0x3FFFFFFF, std::memory_order_relaxed); }

  std::atomic<LONG> qv_ref_{0};
  // Ranked as a component object's until the class names its own rank
  // (static members kObjectLockRank and kObjectLockName).
  qv::locks::RecursiveMutex qv_lock_{qv::locks::Rank::kComponentObject, "component object"};
  IUnknown* qv_controlling_ = nullptr;
};

// Supplies IUnknown for a class of the framework. LockPolicy is
// ModuleLockHolder for the classes of a server module.
template <class T, class LockPolicy = qv::com::ModuleLockHolder>
class [[gnu::visibility("hidden")]] CComObject final : private LockPolicy, public T {
 public:
  template <class... Args>
  explicit CComObject(Args&&... args) : T(std::forward<Args>(args)...) {
    qv::com::RankObjectLock<T>(this->qv_lock_);
    this->qv_controlling_ = qv::com::IdentityOf(static_cast<T*>(this), T::InterfaceMap());
  }
  ~CComObject() { this->FinalRelease(); }

  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    return qv::com::InternalQueryInterface(static_cast<T*>(this), T::InterfaceMap(), iid, ppv);
  }
  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override {
    const ULONG left = this->InternalRelease();
    if (left == 0) {
      this->MarkDestroyed();
      delete this;
    }
    return left;
  }

  // The new object has no reference yet: the caller adds the first. A
  // constructor that throws (most often a member's allocation failing)
  // has had its built parts destroyed by the language, the module lock
  // included: the creation answers E_OUTOFMEMORY with nothing handed out,
  // so no exception crosses a creation function.
  template <class... Args>
  static HRESULT CreateInstance(CComObject** pp, Args&&... args) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    CComObject* p = nullptr;
    try {
      p = new (std::nothrow) CComObject(std::forward<Args>(args)...);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    if (!p) return E_OUTOFMEMORY;
    p->InternalAddRef();
    const HRESULT hr = p->FinalConstruct();
    p->InternalRelease();
    if (FAILED(hr)) {
      p->MarkDestroyed();
      delete p;
      return hr;
    }
    *pp = p;
    return S_OK;
  }
};

// An object aggregated by an outer object: its own interfaces delegate
// IUnknown to the outer object; the outer object holds this inner unknown,
// which controls the inner object's lifetime and answers its interfaces.
template <class T, class LockPolicy = qv::com::ModuleLockHolder>
class [[gnu::visibility("hidden")]] CComAggregate final : private LockPolicy, public IUnknown {
 public:
  explicit CComAggregate(IUnknown* outer) : contained_(outer) {}
  ~CComAggregate() { contained_.FinalRelease(); }

  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (iid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return qv::com::InternalQueryInterface(static_cast<T*>(&contained_), T::InterfaceMap(), iid, ppv);
  }
  ULONG AddRef() override { return contained_.InternalAddRef(); }
  ULONG Release() override {
    const ULONG left = contained_.InternalRelease();
    if (left == 0) {
      contained_.Destroyed();
      delete this;
    }
    return left;
  }

  T* Object() { return &contained_; }

  // outer must not be null. The new inner unknown has no reference yet.
  static HRESULT CreateInstance(IUnknown* outer, CComAggregate** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (!outer) return E_INVALIDARG;
    CComAggregate* p = nullptr;
    try {
      p = new (std::nothrow) CComAggregate(outer);
    } catch (...) {
      return E_OUTOFMEMORY;  // as CComObject's: a throwing constructor
    }
    if (!p) return E_OUTOFMEMORY;
    p->AddRef();
    const HRESULT hr = p->contained_.FinalConstruct();
    p->contained_.InternalRelease();
    if (FAILED(hr)) {
      p->contained_.Destroyed();
      delete p;
      return hr;
    }
    *pp = p;
    return S_OK;
  }

 private:
  class Contained final : public T {
   public:
    explicit Contained(IUnknown* outer) {
      qv::com::RankObjectLock<T>(this->qv_lock_);
      this->qv_controlling_ = outer;
    }
    HRESULT QueryInterface(REFIID iid, void** ppv) override { return this->qv_controlling_->QueryInterface(iid, ppv); }
    ULONG AddRef() override { return this->qv_controlling_->AddRef(); }
    ULONG Release() override { return this->qv_controlling_->Release(); }
    void Destroyed() { this->MarkDestroyed(); }
  };
  Contained contained_;
};

namespace qv::com {

template <class T, class = void>
struct Aggregatable : std::true_type {};
template <class T>
struct Aggregatable<T, std::void_t<decltype(T::kAggregatable)>> : std::bool_constant<T::kAggregatable> {};

// Creates an object of class T (aggregated when outer is given) and asks
// it for riid.
template <class T, class LockPolicy = ModuleLockHolder>
HRESULT CreateObject(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) {
    if constexpr (!Aggregatable<T>::value) {
      return CLASS_E_NOAGGREGATION;
    } else {
      if (riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
      CComAggregate<T, LockPolicy>* p = nullptr;
      const HRESULT hr = CComAggregate<T, LockPolicy>::CreateInstance(outer, &p);
      if (FAILED(hr)) return hr;
      p->AddRef();
      *ppv = static_cast<IUnknown*>(p);
      return S_OK;
    }
  }
  CComObject<T, LockPolicy>* p = nullptr;
  const HRESULT hr = CComObject<T, LockPolicy>::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  p->AddRef();
  const HRESULT qi = p->QueryInterface(riid, ppv);
  p->Release();
  return qi;
}

}  // namespace qv::com

// The class identifier of a creatable class and its creation function.
// A class that must not be aggregated declares
// `static constexpr bool kAggregatable = false;`.
template <class T, const CLSID* pclsid>
class CComCoClass {
 public:
  static const CLSID& GetObjectCLSID() { return *pclsid; }
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    return qv::com::CreateObject<T>(outer, riid, ppv);
  }
};

#define QV_INTERFACE_MAP_BEGIN(Class)                                    \
 public:                                                                 \
  static const ::qv::com::InterfaceEntry* InterfaceMap() {               \
    using QvMapClass = Class;                                            \
    static constexpr ::qv::com::InterfaceEntry kQvInterfaceEntries[] = {

// The interface I, answered by the class's base I.
#define QV_INTERFACE(I)                                                                                \
  ::qv::com::InterfaceEntry{::qv::com::InterfaceEntry::Kind::kInterface, &IidOf<I>(),                 \
                            &::qv::com::CastToInterface<QvMapClass, I>, nullptr, nullptr, nullptr},

// The interface I, answered by the base Via (which derives from I).
#define QV_INTERFACE_AS(I, Via)                                                                        \
  ::qv::com::InterfaceEntry{::qv::com::InterfaceEntry::Kind::kInterface, &IidOf<I>(),                 \
                            &::qv::com::CastToInterface<QvMapClass, Via>, nullptr, nullptr, nullptr},

// The entries of the base class Base, at this place in the order.
#define QV_INTERFACE_CHAIN(Base)                                                                       \
  ::qv::com::InterfaceEntry{::qv::com::InterfaceEntry::Kind::kChain, nullptr, nullptr,                \
                            &::qv::com::CastToBase<QvMapClass, Base>, &Base::InterfaceMap, nullptr},

// I is answered by the inner unknown held in the member (IUnknown* or
// CComPtr<IUnknown>); nothing when the member is null.
#define QV_INTERFACE_AGGREGATE(I, member)                                                              \
  ::qv::com::InterfaceEntry{::qv::com::InterfaceEntry::Kind::kAggregate, &IidOf<I>(), nullptr,        \
                            nullptr, nullptr,                                                         \
                            [](void* self) -> IUnknown* {                                             \
                              return ::qv::com::RawUnknown(static_cast<QvMapClass*>(self)->member);   \
                            }},

// Every interface not answered by an earlier entry is asked of the inner
// unknown held in the member.
#define QV_INTERFACE_AGGREGATE_BLIND(member)                                                           \
  ::qv::com::InterfaceEntry{::qv::com::InterfaceEntry::Kind::kAggregateBlind, nullptr, nullptr,       \
                            nullptr, nullptr,                                                         \
                            [](void* self) -> IUnknown* {                                             \
                              return ::qv::com::RawUnknown(static_cast<QvMapClass*>(self)->member);   \
                            }},

#define QV_INTERFACE_MAP_END()   \
  ::qv::com::InterfaceEntry{}};  \
  return kQvInterfaceEntries;    \
  }
