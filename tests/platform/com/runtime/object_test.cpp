// The object framework: interface maps and their order, chained maps,
// aggregation, creation that fails late, reference counts and the module
// lock.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/com/object.h"
#include "platform/com/server_module.h"
#include "platform/registry/registry.h"
#include "tests/platform/com/runtime/calc.h"

namespace qv::com::testing {
namespace {

// Destructor runs of several test classes, added up across the whole program. Tests therefore
// compare with a value taken at their start instead of expecting fixed numbers.
std::atomic<int> g_destroyed{0};

// IAlpha comes first among the bases but IBeta comes first in the map. The two orders differ on
// purpose, so a test can tell which of them decides the identity.
class CAlphaBeta : public CComObjectRootEx<CComMultiThreadModel>, public IAlpha, public IBeta {
 public:
  QV_INTERFACE_MAP_BEGIN(CAlphaBeta)
    QV_INTERFACE(IBeta)
    QV_INTERFACE(IAlpha)
  QV_INTERFACE_MAP_END()
  ~CAlphaBeta() { ++g_destroyed; }
  // Methods of the test interfaces return different numbers, so a call that went through a wrongly
  // adjusted interface pointer would show in the result.
  HRESULT Alpha(LONG* v) override { return *v = 1, S_OK; }
  HRESULT Beta(LONG* v) override { return *v = 2, S_OK; }
};

// Puts its own IGamma ahead of the chained map. The identity thus moves to IGamma, while IBeta and
// IAlpha are still found through the base class.
class CDerived : public CAlphaBeta, public IGamma {
 public:
  QV_INTERFACE_MAP_BEGIN(CDerived)
    QV_INTERFACE(IGamma)
    QV_INTERFACE_CHAIN(CAlphaBeta)
  QV_INTERFACE_MAP_END()
  HRESULT Gamma(LONG* v) override { return *v = 3, S_OK; }
};

// The object that COuter aggregates. It is written like any other class; whether it delegates to
// an outer object is settled when CreateObject creates it.
class CInner : public CComObjectRootEx<CComMultiThreadModel>, public IBeta, public IGamma {
 public:
  QV_INTERFACE_MAP_BEGIN(CInner)
    QV_INTERFACE(IBeta)
    QV_INTERFACE(IGamma)
  QV_INTERFACE_MAP_END()
  ~CInner() { ++g_destroyed; }
  HRESULT Beta(LONG* v) override { return *v = 20, S_OK; }
  HRESULT Gamma(LONG* v) override { return *v = 30, S_OK; }
};

// Aggregates CInner: IBeta by name, or everything CInner has (blind).
template <bool kBlind>
class COuter : public CComObjectRootEx<CComMultiThreadModel>, public IAlpha {
 public:
  // Both aggregate entries are present for either value of kBlind, but FinalConstruct fills one
  // pointer. The other stays null, and its entry then contributes nothing.
  QV_INTERFACE_MAP_BEGIN(COuter)
    QV_INTERFACE(IAlpha)
    QV_INTERFACE_AGGREGATE(IBeta, inner_)
    QV_INTERFACE_AGGREGATE_BLIND(blind_)
  QV_INTERFACE_MAP_END()

  HRESULT FinalConstruct() {
    IUnknown* inner = nullptr;
    // An aggregated object must be asked for IUnknown at creation; another interface would be
    // refused with CLASS_E_NOAGGREGATION. The pointer received is the inner object's own IUnknown,
    // and its reference is handed to the smart pointer by Attach without a further AddRef.
    const HRESULT hr = CreateObject<CInner>(GetControllingUnknown(), IID_IUnknown, reinterpret_cast<void**>(&inner));
    if (FAILED(hr)) return hr;
    (kBlind ? blind_ : inner_).Attach(inner);
    return S_OK;
  }
  // Runs before the members are destroyed. The pointer to the inner object goes next, so the end
  // of one aggregate adds two to g_destroyed.
  ~COuter() { ++g_destroyed; }
  HRESULT Alpha(LONG* v) override { return *v = 10, S_OK; }

 private:
  CComPtr<IUnknown> inner_;
  CComPtr<IUnknown> blind_;
};

// Its constructor succeeds and its final construction fails, so the framework is left with a
// complete object that it has to destroy itself.
class CFailsLate : public CComObjectRootEx<CComMultiThreadModel>, public IAlpha {
 public:
  QV_INTERFACE_MAP_BEGIN(CFailsLate)
    QV_INTERFACE(IAlpha)
  QV_INTERFACE_MAP_END()
  HRESULT FinalConstruct() {
    // Taking and dropping references during final construction must not
    // destroy the object early.
    AddRefThroughIdentity();
    // A specific code, so that the tests can see it reach the caller unchanged instead of being
    // turned into a general failure.
    return E_ACCESSDENIED;
  }
  // A new object starts with a count of zero. If nothing held it meanwhile, this pair would take
  // the count from 0 to 1 and back to 0, and reaching 0 means destruction.
  void AddRefThroughIdentity() {
    IUnknown* me = GetControllingUnknown();
    me->AddRef();
    me->Release();
  }
  ~CFailsLate() { ++g_destroyed; }
  HRESULT Alpha(LONG* v) override { return *v = 0, S_OK; }
};

class CNotAggregatable : public CAlphaBeta {
 public:
  // Makes CreateObject refuse an outer object for this class, even when IUnknown is asked for as
  // the rules require.
  static constexpr bool kAggregatable = false;
};

// Takes and drops a reference to itself while it is being destroyed.
class CTouchesItselfWhenDying : public CAlphaBeta {
 public:
  // Called when the last reference has gone. The pair below brings the count back to zero a second
  // time, which must not start another destruction.
  void FinalRelease() {
    IAlpha* me = this;
    me->AddRef();
    me->Release();
  }
};

// A part built before the constructor's body, counted when it goes.
std::atomic<int> g_partsDestroyed{0};
// When a constructor throws, C++ does not run that class's destructor but does destroy the members
// already built. Counting in a member is therefore the way to observe the cleanup.
struct CountedPart {
  ~CountedPart() { ++g_partsDestroyed; }
};

// Its constructor throws what it is given, after its members were built.
template <class Thrown>
class CThrowsInConstructor : public CComObjectRootEx<CComMultiThreadModel>, public IAlpha {
 public:
  QV_INTERFACE_MAP_BEGIN(CThrowsInConstructor)
    QV_INTERFACE(IAlpha)
  QV_INTERFACE_MAP_END()
  CThrowsInConstructor() { throw Thrown(); }
  HRESULT Alpha(LONG* v) override { return *v = 0, S_OK; }

 private:
  CountedPart part_;
};

// Has no base class, so a handler for std::exception alone would let it through.
struct NotAStandardException {};
// CThrowsInConstructor creates what it throws without arguments, and std::runtime_error has no
// default constructor; this type supplies one.
struct ConstructionFailed : std::runtime_error {
  ConstructionFailed() : std::runtime_error("construction failed") {}
};

// Asks for an interface by its C++ type. On success the caller owns the reference; on failure the
// answer is null and there is nothing to release.
template <class I>
I* Query(IUnknown* object) {
  I* itf = nullptr;
  return SUCCEEDED(object->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&itf))) ? itf : nullptr;
}

TEST(ObjectTest, TheFirstEntryOfTheMapIsTheIdentity) {
  CComObject<CAlphaBeta>* object = nullptr;
  ASSERT_EQ(CComObject<CAlphaBeta>::CreateInstance(&object), S_OK);
  object->AddRef();
  IAlpha* alpha = Query<IAlpha>(static_cast<IBeta*>(object));
  IUnknown* from_alpha = Query<IUnknown>(alpha);
  IUnknown* from_beta = Query<IUnknown>(static_cast<IBeta*>(object));
  EXPECT_EQ(from_alpha, from_beta);
  // The expected address is that of the IBeta part, the first map entry. Going by the base
  // classes, IAlpha would have come first.
  EXPECT_EQ(from_alpha, static_cast<IUnknown*>(static_cast<IBeta*>(object)));
  EXPECT_EQ(Query<IGamma>(alpha), nullptr);
  // Starts non-null so that the check below proves that a refused query clears the pointer.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(alpha->QueryInterface(IID_IGamma, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(alpha->QueryInterface(IID_IAlpha, nullptr), E_POINTER);
  from_alpha->Release();
  from_beta->Release();
  alpha->Release();
  object->Release();
}

TEST(ObjectTest, ChainedMapsAnswerAtTheirPlace) {
  CComObject<CDerived>* object = nullptr;
  ASSERT_EQ(CComObject<CDerived>::CreateInstance(&object), S_OK);
  object->AddRef();
  IUnknown* identity = Query<IUnknown>(static_cast<IAlpha*>(object));
  // IGamma heads the derived map, so it provides the identity even when the question is put
  // through IAlpha from the chained class.
  EXPECT_EQ(identity, static_cast<IUnknown*>(static_cast<IGamma*>(object)));
  IBeta* beta = Query<IBeta>(static_cast<IGamma*>(object));
  ASSERT_NE(beta, nullptr);
  LONG v = 0;
  beta->Beta(&v);
  EXPECT_EQ(v, 2);
  beta->Release();
  identity->Release();
  object->Release();
}

TEST(ObjectTest, ObjectsHoldTheModuleLockWhileTheyLive) {
  // Other live objects may already hold the lock, so the checks work with differences from this
  // value.
  const LONG before = ModuleLockCount();
  const int destroyed = g_destroyed;
  CComObject<CAlphaBeta>* a = nullptr;
  CComObject<CAlphaBeta>* b = nullptr;
  ASSERT_EQ(CComObject<CAlphaBeta>::CreateInstance(&a), S_OK);
  ASSERT_EQ(CComObject<CAlphaBeta>::CreateInstance(&b), S_OK);
  EXPECT_EQ(ModuleLockCount(), before + 2);
  // CreateInstance leaves the count at zero, so the first AddRef answers 1. The object goes when
  // the count returns to zero.
  EXPECT_EQ(a->AddRef(), 1u);
  EXPECT_EQ(a->AddRef(), 2u);
  EXPECT_EQ(a->Release(), 1u);
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_EQ(g_destroyed, destroyed + 1);
  EXPECT_EQ(ModuleLockCount(), before + 1);
  // No reference to b was taken so far, yet it already held the module lock. Taking and dropping
  // one is what destroys it.
  b->AddRef();
  b->Release();
  EXPECT_EQ(ModuleLockCount(), before);
}

TEST(ObjectTest, FailedFinalConstructionDestroysTheObject) {
  const LONG before = ModuleLockCount();
  const int destroyed = g_destroyed;
  // A made-up non-null address that is never followed; the creation has to overwrite it with null
  // when it fails.
  CComObject<CFailsLate>* object = reinterpret_cast<CComObject<CFailsLate>*>(8);
  EXPECT_EQ(CComObject<CFailsLate>::CreateInstance(&object), E_ACCESSDENIED);
  EXPECT_EQ(object, nullptr);
  // One more than before: the failed object was destroyed, and the references taken in
  // FinalConstruct did not cause a second run.
  EXPECT_EQ(g_destroyed, destroyed + 1);
  EXPECT_EQ(ModuleLockCount(), before);
  void* out = reinterpret_cast<void*>(8);
  // The same failure through CreateObject, which must also pass the code on and clear its output.
  EXPECT_EQ(CreateObject<CFailsLate>(nullptr, IID_IAlpha, &out), E_ACCESSDENIED);
  EXPECT_EQ(out, nullptr);
}

// A constructor that throws, whatever it throws, makes the creation answer
// E_OUTOFMEMORY: nothing handed out, its built parts destroyed, the module
// lock given back; plain and aggregated alike.
template <class Thrown>
void ExpectAThrowingConstructorIsOutOfMemory(const char* what) {
  using Class = CThrowsInConstructor<Thrown>;
  // The caller is a template used with three types, so the trace tells which thrown type a failure
  // belongs to.
  SCOPED_TRACE(what);
  const LONG before = ModuleLockCount();
  const int parts = g_partsDestroyed;
  CComObject<Class>* object = reinterpret_cast<CComObject<Class>*>(8);
  EXPECT_EQ(CComObject<Class>::CreateInstance(&object), E_OUTOFMEMORY);
  EXPECT_EQ(object, nullptr);
  void* out = reinterpret_cast<void*>(8);
  EXPECT_EQ(CreateObject<Class>(nullptr, IID_IAlpha, &out), E_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);
  // A healthy object to act as the outer one for the aggregated attempt. It is released before the
  // counts are compared.
  CComObject<CAlphaBeta>* outer = nullptr;
  ASSERT_EQ(CComObject<CAlphaBeta>::CreateInstance(&outer), S_OK);
  outer->AddRef();
  out = reinterpret_cast<void*>(8);
  // IUnknown is asked for here because any other interface would be turned down by the aggregation
  // rule before the constructor had a chance to throw.
  EXPECT_EQ(CreateObject<Class>(static_cast<IBeta*>(outer), IID_IUnknown, &out), E_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);
  outer->Release();
  // Three attempts each built and destroyed one part: CreateInstance, plain CreateObject and
  // aggregated CreateObject.
  EXPECT_EQ(g_partsDestroyed, parts + 3);
  EXPECT_EQ(ModuleLockCount(), before);
}

TEST(ObjectTest, AConstructorThatThrowsIsOutOfMemoryWithNothingHeld) {
  ExpectAThrowingConstructorIsOutOfMemory<std::bad_alloc>("bad_alloc");
  ExpectAThrowingConstructorIsOutOfMemory<ConstructionFailed>("runtime_error");
  ExpectAThrowingConstructorIsOutOfMemory<NotAStandardException>("not a standard exception");
}

TEST(ObjectTest, ReferencesTakenDuringDestructionDoNotDestroyTwice) {
  IUnknown* object = nullptr;
  ASSERT_EQ(CreateObject<CTouchesItselfWhenDying>(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  object->Release();  // the sanitizer reports a second destruction
}

TEST(ObjectTest, AggregatedInterfacesShareTheOuterIdentityAndCount) {
  const LONG before = ModuleLockCount();
  const int destroyed = g_destroyed;
  IAlpha* outer = nullptr;
  ASSERT_EQ(CreateObject<COuter<false>>(nullptr, IID_IAlpha, reinterpret_cast<void**>(&outer)), S_OK);
  EXPECT_EQ(ModuleLockCount(), before + 2);  // the outer object and the inner one

  // Not implemented by the outer class; the query is passed on to inner_, and the value 20 below
  // proves that CInner answers.
  IBeta* beta = Query<IBeta>(outer);
  ASSERT_NE(beta, nullptr);
  LONG v = 0;
  beta->Beta(&v);
  EXPECT_EQ(v, 20);
  IUnknown* identity = Query<IUnknown>(beta);
  // Asked through the inner object's interface, IUnknown still leads to the outer object, whose
  // first map entry is IAlpha.
  EXPECT_EQ(identity, static_cast<IUnknown*>(outer));
  IAlpha* back = Query<IAlpha>(beta);  // the inner object delegates to the outer one
  EXPECT_EQ(back, outer);
  EXPECT_EQ(Query<IGamma>(outer), nullptr);  // only IBeta is handed to the inner object
  back->Release();
  identity->Release();

  // The reference held through the inner interface keeps the whole alive.
  outer->Release();
  EXPECT_EQ(g_destroyed, destroyed);
  // beta's reference is counted on the outer object. Dropping it as the last one destroys the
  // outer object and, with it, the inner one.
  beta->Release();
  EXPECT_EQ(g_destroyed, destroyed + 2);
  EXPECT_EQ(ModuleLockCount(), before);
}

TEST(ObjectTest, BlindAggregationAnswersWhateverTheInnerObjectHas) {
  IAlpha* outer = nullptr;
  ASSERT_EQ(CreateObject<COuter<true>>(nullptr, IID_IAlpha, reinterpret_cast<void**>(&outer)), S_OK);
  // No map entry names IGamma; it is found because the blind entry passes on what the entries
  // before it did not answer.
  IGamma* gamma = Query<IGamma>(outer);
  ASSERT_NE(gamma, nullptr);
  LONG v = 0;
  gamma->Gamma(&v);
  EXPECT_EQ(v, 30);
  void* none = nullptr;
  // Neither object has ICalc, so a blind entry still ends in a plain refusal with a cleared
  // pointer.
  EXPECT_EQ(outer->QueryInterface(IID_ICalc, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  gamma->Release();
  outer->Release();
}

TEST(ObjectTest, AggregationRules) {
  CComObject<CAlphaBeta>* outer = nullptr;
  ASSERT_EQ(CComObject<CAlphaBeta>::CreateInstance(&outer), S_OK);
  outer->AddRef();
  // The outer object's identity, which is its IBeta part, serves as the controlling unknown.
  IUnknown* controlling = static_cast<IBeta*>(outer);
  void* out = nullptr;
  // Refused because of the interface asked for: CInner can be aggregated, but its first pointer
  // must be IUnknown. The next call asks correctly and is refused because of the class.
  EXPECT_EQ(CreateObject<CInner>(controlling, IID_IBeta, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CreateObject<CNotAggregatable>(controlling, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  outer->Release();
}

TEST(ObjectTest, ReferenceCountsAreSafeAcrossThreads) {
  const int destroyed = g_destroyed;
  IAlpha* object = nullptr;
  ASSERT_EQ(CreateObject<CAlphaBeta>(nullptr, IID_IAlpha, reinterpret_cast<void**>(&object)), S_OK);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The pointer is copied into each thread, and the reference held by the test keeps the object
    // alive until all have been joined.
    threads.emplace_back([object] {
      for (int i = 0; i < 10000; ++i) {
        object->AddRef();
        // The query adds a reference of its own, so a pass takes two and drops two. Over 80,000
        // passes, a lost update would end in an early destruction or in a final count other than
        // zero.
        IBeta* beta = Query<IBeta>(object);
        beta->Release();
        object->Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_destroyed, destroyed);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(g_destroyed, destroyed + 1);
}

// --- the module's class objects ------------------------------------------------

const CLSID kAlphaBetaClass = qv::GuidFrom("5D9B8E33-7C51-4B0E-9E0B-6A3C1F2E4D01");

// Has the shape the object map needs for a creator function, and passes the outer object and the
// interface through so that CreateObject applies its usual rules.
HRESULT CreateAlphaBeta(IUnknown* outer, REFIID riid, void** ppv) { return CreateObject<CAlphaBeta>(outer, riid, ppv); }

TEST(ServerModuleTest, ClassObjectsCreateAndLockTheModule) {
  const ObjectMapEntry map[] = {{&kAlphaBetaClass, &CreateAlphaBeta, nullptr}};
  const ServerModule module(map, nullptr);
  const LONG before = ModuleLockCount();

  IClassFactory* factory = nullptr;
  void* none = reinterpret_cast<void*>(8);
  // IID_ICalc merely serves as an id that the map does not list as a class.
  EXPECT_EQ(module.GetClassObject(IID_ICalc, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
  ASSERT_EQ(module.GetClassObject(kAlphaBetaClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(ModuleLockCount(), before);  // a class object alone does not keep the module

  IAlpha* alpha = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IAlpha, reinterpret_cast<void**>(&alpha)), S_OK);
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
  // The class object has not added to the count; the object it created has.
  EXPECT_EQ(ModuleLockCount(), before + 1);
  alpha->Release();
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  // A server lock goes into the same count as live objects, so it raises it by one and keeps the
  // module loaded by itself.
  EXPECT_EQ(ModuleLockCount(), before + 1);
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(ModuleLockCount(), before);
  // The count covers the whole program. If something else held the module when the test began,
  // S_FALSE is still the right answer here.
  EXPECT_EQ(module.CanUnloadNow(), before == 0 ? S_OK : S_FALSE);
  factory->Release();
}

// The server lock belongs to the module, not to one class object; an unlock
// without a lock is refused and takes no count away from a live object.
TEST(ServerModuleTest, AnUnlockWithoutALockIsRefused) {
  const ObjectMapEntry map[] = {{&kAlphaBetaClass, &CreateAlphaBeta, nullptr}};
  const ServerModule module(map, nullptr);
  const LONG before = ModuleLockCount();
  IClassFactory* first = nullptr;
  IClassFactory* second = nullptr;
  ASSERT_EQ(module.GetClassObject(kAlphaBetaClass, IID_IClassFactory, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(module.GetClassObject(kAlphaBetaClass, IID_IClassFactory, reinterpret_cast<void**>(&second)), S_OK);
  IAlpha* alpha = nullptr;
  ASSERT_EQ(first->CreateInstance(nullptr, IID_IAlpha, reinterpret_cast<void**>(&alpha)), S_OK);

  // One object is alive and no server lock is held. Had the unlock simply lowered the shared
  // count, it would have taken away the object's hold.
  EXPECT_EQ(first->LockServer(FALSE), E_UNEXPECTED);
  EXPECT_EQ(ModuleLockCount(), before + 1) << "the object still holds the module";
  EXPECT_EQ(first->LockServer(TRUE), S_OK);
  // Locked through the first class object and unlocked through the second, which works because the
  // lock belongs to the module. The next unlock finds none left.
  EXPECT_EQ(second->LockServer(FALSE), S_OK);
  EXPECT_EQ(second->LockServer(FALSE), E_UNEXPECTED);
  EXPECT_EQ(ModuleLockCount(), before + 1);
  alpha->Release();
  EXPECT_EQ(ModuleLockCount(), before);
  first->Release();
  second->Release();
}

TEST(ServerModuleTest, PerUserRedirectionEndsEvenWhenRegistrationFails) {
  // Static, so that the address stored in the map stays valid. The map entry also carries a
  // function that refuses, which makes both registering and removing fail.
  static const ClassRegistration kRegistration = [] {
    ClassRegistration reg;
    reg.prog_id = u"Test.Refused.1";
    return reg;
  }();
  const ObjectMapEntry map[] = {{&kAlphaBetaClass, &CreateAlphaBeta, &kRegistration,
                                 [](REFCLSID, bool) -> HRESULT { return E_ACCESSDENIED; }}};
  const ServerModule module(map, nullptr);
  // Pointers to member functions let the same checks run after a failed registration and after a
  // failed removal.
  const struct {
    const char* what;
    HRESULT (ServerModule::*run)() const;
  } cases[] = {
      {"registering", &ServerModule::RegisterServerPerUser},
      {"removing", &ServerModule::UnregisterServerPerUser},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(FAILED((module.*c.run)()));
    // The classes view writes to the machine's classes again.
    HKEY h = nullptr;
    // Creates a key through the classes view and then looks for it under the machine's path. If
    // the redirection were still in force, the key would not have been written there.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Test.AfterRefusal", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
    HKEY machine = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Test.AfterRefusal", 0, KEY_QUERY_VALUE, &machine),
              ERROR_SUCCESS);
    if (machine) RegCloseKey(machine);
    // Removed inside the loop, because a key left from the first case would satisfy the lookup in
    // the second.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Test.AfterRefusal");
  }
  // Clears per-user keys that the refused runs may have left, so that later tests do not meet
  // them.
  RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Classes\\Test.Refused.1");
  RegDeleteTreeW(HKEY_CURRENT_USER, (u"Software\\Classes\\CLSID\\" + qv::GuidToU16String(kAlphaBetaClass)).c_str());
}

}  // namespace
}  // namespace qv::com::testing
