// The factories of a session: kept per class and per generic entity type,
// bound to the open project when made, released with the project.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "client/core/factories/factory_registry.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/factories/tree_manager_creators.h"
#include "client/idl/factory_base.h"
#include "platform/errors/com_error.h"
#include "tests/client/core/server_session/session_fixture.h"
#include "tests/client/support/fake_factory.h"

namespace qv::testing {
namespace {

constexpr GUID kDependentGuid = qv::GuidFrom("0F4A3F1E-2222-4B0B-9C1E-000000000003");
constexpr GUID kOddKindGuid = qv::GuidFrom("0F4A3F1E-2222-4B0B-9C1E-000000000007");

class FakeTypeTable final : public IObjectTypeTable {
 public:
  FakeTypeTable() {
    records_.push_back({500, CBstr(u"dependent"), CBstr(u"DEP_TABLE"), kDependentGuid, kDependentFactoryKind});
    records_.push_back({501, CBstr(u"odd"), CBstr(u"ODD_TABLE"), kOddKindGuid, 7});
    records_.push_back({2, CBstr(u"bug"), CBstr(u"BUG"), qv::GuidFrom("0F4A3F1E-2222-4B0B-9C1E-000000000002"), 0});
  }
  const EntityTypeInfo* FindByNumber(LONG n) const override {
    for (const auto& r : records_) {
      if (r.typeNumber == n) return &r;
    }
    return nullptr;
  }
  const EntityTypeInfo* FindByTable(const CBstr& t) const override {
    for (const auto& r : records_) {
      if (qv::text::CompareNoCase(r.tableName.View(), t.View()) == 0) return &r;
    }
    return nullptr;
  }
  const EntityTypeInfo* FindByGuid(REFGUID g) const override {
    for (const auto& r : records_) {
      if (r.typeGuid == g) return &r;
    }
    return nullptr;
  }

 private:
  std::vector<EntityTypeInfo> records_;
};

const char16_t* const kClasses[] = {u"CBugFactory",           u"CTestFactory",          u"CFavoriteFolderFactory",
                                    u"CTestFolderFactory",    u"QvBaseDependentFactoryStub",
                                    u"GenericQvBaseFactoryEXStub",  u"CTestLabFolderFactory"};

// Where a request on another thread is: held inside its factory's
// binding until the test opens the gate, or finished without getting there.
class BindingGate {
 public:
  void Hold() {
    std::unique_lock guard(lock_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return open_; });
  }
  void Done() {
    const std::lock_guard guard(lock_);
    done_ = true;
    changed_.notify_all();
  }
  // True once the request is held; false when it finished without binding.
  bool AwaitHeldOrDone() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return held_ || done_; });
    return held_;
  }
  void Open() {
    const std::lock_guard guard(lock_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false;
  bool done_ = false;
  bool open_ = false;
};

using FactoryGetter = std::function<HRESULT(CRemApiLinkXPtr&, IDispatch**)>;

class Factories : public SessionFixture {
 protected:
  Factories() {
    SetObjectTypeTable(&types_);
    for (const char16_t* cls : kClasses) {
      RegisterFactoryCreator(cls, [this, name = std::u16string(cls)](const EntityTypeInfo* record, IUnknown** out) {
        ++made[name];
        if (failCreation) return E_OUTOFMEMORY;
        auto* fake = new FakeFactory(name, record, bindResult);
        fake->whileBinding = whileBinding;
        *out = static_cast<IBaseFactory3*>(fake);
        (*out)->AddRef();
        return S_OK;
      });
    }
    RegisterFactoryFieldTypeSetter(GiveFakeFieldType);
  }
  ~Factories() override {
    RegisterFactoryFieldTypeSetter(nullptr);
    for (const char16_t* cls : kClasses) RegisterFactoryCreator(cls, nullptr);
    SetObjectTypeTable(nullptr);
  }

  void Open(const char16_t* project) {
    LogIn(link);
    ASSERT_EQ(Connect(link, u"Factories", project), S_OK);
  }

  // Runs `get` on another thread with a copy of the link, as entity code
  // does, and holds it inside the binding of the factory it made while
  // `meanwhile` runs here; answers what that thread got. The order of the
  // two threads is fixed by the gate, never left to the scheduler.
  HRESULT HeldInBinding(const FactoryGetter& get, const std::function<void()>& meanwhile, CComPtr<IDispatch>& got) {
    BindingGate gate;
    whileBinding = [&gate] { gate.Hold(); };
    HRESULT result = E_FAIL;
    std::thread asking([&, other = link]() mutable {
      result = get(other, &got);
      gate.Done();
    });
    const bool held = gate.AwaitHeldOrDone();
    whileBinding = nullptr;
    if (held) meanwhile();
    gate.Open();
    asking.join();
    EXPECT_TRUE(held) << "the request never bound a factory";
    return result;
  }

  std::map<std::u16string, int> made;
  bool failCreation = false;
  HRESULT bindResult = S_OK;
  std::function<void()> whileBinding;

 private:
  FakeTypeTable types_;
};

TEST_F(Factories, OneKeptFactoryPerClassWithinAProjectSession) {
  Open(u"Kept");
  CComPtr<IDispatch> bug, again, byType, test;
  ASSERT_EQ(link.GetBugFactory(&bug), S_OK);
  EXPECT_EQ(AsFake(bug.get())->Class(), u"CBugFactory");
  EXPECT_EQ(AsFake(bug.get())->boundTo.Context(), link.Context());  // bound to this session
  ASSERT_EQ(link.GetBugFactory(&again), S_OK);
  ASSERT_EQ(link.GetFactoryByType(2, &byType), S_OK);
  EXPECT_EQ(bug.get(), again.get());
  EXPECT_EQ(bug.get(), byType.get());
  ASSERT_EQ(link.GetFactoryByType(10, &test), S_OK);
  EXPECT_EQ(AsFake(test.get())->Class(), u"CTestFactory");
  EXPECT_EQ(made[u"CBugFactory"], 1);

  // A reconnect keeps them; opening the project anew does not.
  ASSERT_EQ(Connect(link, u"Factories", u"Kept", true), S_OK);
  again.Release();
  ASSERT_EQ(link.GetBugFactory(&again), S_OK);
  EXPECT_EQ(again.get(), bug.get());
  link.DisconnectProject(false);
  ASSERT_EQ(Connect(link, u"Factories", u"Kept"), S_OK);
  again.Release();
  ASSERT_EQ(link.GetBugFactory(&again), S_OK);
  EXPECT_NE(again.get(), bug.get());
  EXPECT_EQ(made[u"CBugFactory"], 2);
  link.DisconnectProject(false);
}

TEST_F(Factories, GenericFactoriesByEntityType) {
  Open(u"Generic");
  CComPtr<IDispatch> dependent, again, byGuid;
  ASSERT_EQ(link.GetFactoryByType(500, &dependent), S_OK);
  EXPECT_EQ(AsFake(dependent.get())->Class(), u"QvBaseDependentFactoryStub");
  ASSERT_NE(AsFake(dependent.get())->Record(), nullptr);
  EXPECT_EQ(AsFake(dependent.get())->Record()->typeNumber, 500);
  ASSERT_EQ(link.GetFactoryByType(500, &again), S_OK);
  ASSERT_EQ(link.GetFactoryByTypeGuid(kDependentGuid, &byGuid), S_OK);
  EXPECT_EQ(again.get(), dependent.get());
  EXPECT_EQ(byGuid.get(), dependent.get());
  CComPtr<IDispatch> byTable;
  ASSERT_EQ(link.GetFactoryByTableName(CBstr(u"dep_table"), &byTable), S_OK);
  EXPECT_EQ(byTable.get(), dependent.get());

  struct Case {
    LONG type;
    HRESULT expected;
  } cases[] = {{501, E_NOTIMPL} /* kind 7 */, {999, E_NOTIMPL} /* no record */};
  for (const Case& c : cases) {
    CComPtr<IDispatch> none;
    EXPECT_EQ(link.GetFactoryByType(c.type, &none), c.expected) << c.type;
    EXPECT_EQ(none.get(), nullptr);
  }
  CComPtr<IDispatch> none;
  EXPECT_EQ(link.GetFactoryByTableName(CBstr(u"NO_SUCH"), &none), E_INVALIDARG);
  EXPECT_TRUE(link.IsKnownTableName(CBstr(u"bug")));
  EXPECT_FALSE(link.IsKnownTableName(CBstr(u"NO_SUCH")));
  EXPECT_EQ(link.GetFactoryByType(2, nullptr), E_POINTER);
  link.DisconnectProject(false);
}

TEST_F(Factories, ItemsThroughTheirFactory) {
  Open(u"Items");
  CComPtr<IDispatch> byType, byTable, bug, direct;
  ASSERT_EQ(link.GetItemByTypeAndId(2, 17, &byType), S_OK);
  ASSERT_EQ(link.GetItemByTableNameAndId(CBstr(u"BUG"), 17, &byTable), S_OK);
  ASSERT_EQ(link.GetBugFactory(&bug), S_OK);
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 17;
  ASSERT_EQ(AsFake(bug.get())->get_Item(key, &direct), S_OK);
  EXPECT_EQ(byType.get(), direct.get());
  EXPECT_EQ(byTable.get(), direct.get());
  link.DisconnectProject(false);
}

TEST_F(Factories, FavoriteFoldersAreNeverKept) {
  Open(u"Favorites");
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(link.GetFavoriteFolderFactory(&first), S_OK);
  ASSERT_EQ(link.GetFavoriteFolderFactory(&second), S_OK);
  EXPECT_NE(first.get(), second.get());
  link.DisconnectProject(false);
}

TEST_F(Factories, FailuresOfCreationAndBinding) {
  // Without an open project the factory is made but cannot be bound.
  LogIn(link);
  CComPtr<IDispatch> unbound;
  EXPECT_EQ(link.GetTestFolderFactory(&unbound), kNotConnected);

  ASSERT_EQ(Connect(link, u"Factories", u"Failures"), S_OK);
  failCreation = true;
  CComPtr<IDispatch> factory;
  EXPECT_EQ(link.GetBugFactory(&factory), E_OUTOFMEMORY);
  EXPECT_EQ(factory.get(), nullptr);
  EXPECT_EQ(link.GetFactoryByType(500, &factory), E_OUTOFMEMORY);
  failCreation = false;
  ASSERT_EQ(link.GetBugFactory(&factory), S_OK);  // nothing was kept: made now
  EXPECT_EQ(made[u"CBugFactory"], 2);

  // A factory whose binding fails is neither handed out nor kept: the next
  // request makes and binds a new one rather than answer success with a
  // factory that was never bound. An exception while binding is such a
  // failure too, with the error it carried.
  struct Case {
    const char* what;
    HRESULT bindResult;
    std::function<void()> whileBinding;
    HRESULT expected;
  };
  const Case cases[] = {
      {"refused", E_ACCESSDENIED, nullptr, E_ACCESSDENIED},
      {"error thrown", S_OK, [] { qv::ThrowComError(static_cast<HRESULT>(0x80040640)); },
       static_cast<HRESULT>(0x80040640)},
      {"other exception", S_OK, [] { throw std::runtime_error("broken"); }, E_UNEXPECTED},
      {"out of memory", S_OK, [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    made.clear();
    bindResult = c.bindResult;
    whileBinding = c.whileBinding;
    IDispatch* failed = reinterpret_cast<IDispatch*>(&made);  // what the slot held before
    EXPECT_EQ(link.GetTestFactory(&failed), c.expected);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(link.GetFavoriteFolderFactory(&failed), c.expected);
    EXPECT_EQ(failed, nullptr);
    bindResult = S_OK;
    whileBinding = nullptr;
    CComPtr<IDispatch> bound;
    EXPECT_EQ(link.GetTestFactory(&bound), S_OK);
    EXPECT_EQ(made[u"CTestFactory"], 2);
    link.ReleaseFactoryCache();
  }
  link.DisconnectProject(false);
}

const struct GetterCase {
  const char* what;
  FactoryGetter get;
  const char16_t* factoryClass;
} kGetters[] = {
    {"kept class", [](CRemApiLinkXPtr& link, IDispatch** f) { return link.GetBugFactory(f); }, u"CBugFactory"},
    {"extension type", [](CRemApiLinkXPtr& link, IDispatch** f) { return link.GetFactoryByType(500, f); },
     u"QvBaseDependentFactoryStub"},
};

// Two threads miss the same slot: each makes a factory, and both get the
// one kept first (here the second request's, which finishes while the
// first is still binding); the other is not kept.
TEST_F(Factories, ThreadsMissingTheSameSlotGetOneFactory) {
  Open(u"Threads");
  for (const GetterCase& c : kGetters) {
    SCOPED_TRACE(c.what);
    made.clear();
    CComPtr<IDispatch> first, second;
    const HRESULT hr = HeldInBinding(c.get, [&] { EXPECT_EQ(c.get(link, &second), S_OK); }, first);
    EXPECT_EQ(hr, S_OK);
    ASSERT_NE(second.get(), nullptr);
    EXPECT_EQ(first.get(), second.get());
    CComPtr<IDispatch> later;
    ASSERT_EQ(c.get(link, &later), S_OK);
    EXPECT_EQ(later.get(), second.get());
    EXPECT_EQ(made[c.factoryClass], 2);
  }
  link.DisconnectProject(false);
}

// The cache is released (the project changes) while a factory is being
// made for it: the factory, bound to the project of before, goes to its
// caller but is not kept for the requests that follow.
TEST_F(Factories, AFactoryMadeAcrossAReleaseIsNotKept) {
  Open(u"Released");
  for (const GetterCase& c : kGetters) {
    SCOPED_TRACE(c.what);
    made.clear();
    CComPtr<IDispatch> before;
    EXPECT_EQ(HeldInBinding(c.get, [&] { link.ReleaseFactoryCache(); }, before), S_OK);
    ASSERT_NE(before.get(), nullptr);
    CComPtr<IDispatch> after, again;
    ASSERT_EQ(c.get(link, &after), S_OK);
    EXPECT_NE(after.get(), before.get());
    ASSERT_EQ(c.get(link, &again), S_OK);
    EXPECT_EQ(again.get(), after.get());
    EXPECT_EQ(made[c.factoryClass], 2);
  }
  link.DisconnectProject(false);
}

// Closing a project empties the cache before the session goes: a factory
// another thread asks for in between finds the project's store still there
// (another connection counts in it) and binds to the closing session. It
// goes to its caller, but the cache must not keep it past the close, where
// the next project would be handed a factory of the old one.
TEST_F(Factories, AFactoryMadeWhileTheProjectClosesIsNotKept) {
  CRemApiLinkXPtr neighbour;
  neighbour.SetServer(&fake);
  LogIn(neighbour);
  ASSERT_EQ(Connect(neighbour, u"Factories", u"Closing"), S_OK);
  Open(u"Closing");
  const CRemApiLinkXPtr entityThread = link;

  link.DisconnectProject(false);
  CComPtr<IDispatch> between;
  ASSERT_EQ(entityThread.Context()->factoryCache.Find(KeptFactory::BugFactory).factory.get(), nullptr);
  CRemApiLinkXPtr asking = entityThread;
  ASSERT_EQ(asking.GetBugFactory(&between), S_OK);
  link.ReleaseUserSession();

  EXPECT_EQ(link.Context()->factoryCache.Find(KeptFactory::BugFactory).factory.get(), nullptr);
  // A reconnect keeps the cache as it finds it.
  ASSERT_EQ(Connect(link, u"Factories", u"Closing", true), S_OK);
  CComPtr<IDispatch> reopened;
  ASSERT_EQ(link.GetBugFactory(&reopened), S_OK);
  EXPECT_NE(reopened.get(), between.get());
  link.DisconnectProject(false);
  neighbour.DisconnectProject(false);
}

// A factory the caller still holds outlives the cache and the session.
TEST_F(Factories, HeldFactoriesOutliveTheCache) {
  Open(u"Held");
  CComPtr<IDispatch> bug;
  ASSERT_EQ(link.GetBugFactory(&bug), S_OK);
  link.DisconnectProject(false);
  CBstr answer;
  link.QvapiInitEx(CBstr(u"{}"), answer, &owner);
  EXPECT_NE(AsFake(bug.get())->boundTo.Context(), link.Context());
  EXPECT_NE(AsFake(bug.get())->boundTo.Context(), nullptr);
}

// The tree managers come from their creators with the folder factory of
// their tree and this link.
TEST_F(Factories, TreeManagers) {
  std::vector<std::u16string> seen;
  const CRemApiContext* context = nullptr;
  for (const char16_t* cls : {u"CTreeManager", u"CTestSetTreeManager"}) {
    RegisterTreeManagerCreator(cls, [&, name = std::u16string(cls)](IDispatch* folders, const CRemApiLinkXPtr& from,
                                                                   IDispatch** manager) {
      seen.push_back(name + u" " + (folders ? AsFake(folders)->Class() : u"none"));
      context = from.Context();
      *manager = new FakeFactory(name, nullptr, S_OK);
      (*manager)->AddRef();
      return S_OK;
    });
  }
  LogIn(link);
  CComPtr<IDispatch> manager;
  EXPECT_EQ(link.GetTreeManager(&manager), kNotConnected);
  ASSERT_EQ(Connect(link, u"Factories", u"Trees"), S_OK);
  ASSERT_EQ(link.GetTreeManager(&manager), S_OK);
  EXPECT_EQ(AsFake(manager.get())->Class(), u"CTreeManager");
  manager.Release();
  ASSERT_EQ(link.GetTestSetTreeManager(&manager), S_OK);
  EXPECT_EQ(context, link.Context());

  // The subject tree does without its factory; the test-set tree does not.
  link.ReleaseFactoryCache();
  failCreation = true;
  manager.Release();
  EXPECT_EQ(link.GetTreeManager(&manager), S_OK);
  manager.Release();
  EXPECT_EQ(link.GetTestSetTreeManager(&manager), E_OUTOFMEMORY);
  EXPECT_EQ(manager.get(), nullptr);
  const std::vector<std::u16string> expected = {u"CTreeManager CTestFolderFactory",
                                                u"CTestSetTreeManager CTestLabFolderFactory", u"CTreeManager none"};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(link.GetTreeManager(nullptr), E_POINTER);
  for (const char16_t* cls : {u"CTreeManager", u"CTestSetTreeManager"}) RegisterTreeManagerCreator(cls, nullptr);
  link.DisconnectProject(false);
}

}  // namespace
}  // namespace qv::testing
