/*
 * Tests the registry through which a connection creates objects of other areas by class name.
 * CreateConnectionObject looks up a registered creator and calls it with the link, the connection
 * and the tree. KeptRefreshedObject creates the object on first use, stores it in the caller's
 * pointer and refreshes it on each call. FakeObject counts its refreshes, and Creator registers a
 * creator for the length of a scope.
 */
#include "client/core/connection/services/connection_services_objects.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/client/support/scripted_object.h"

namespace {

// An object of another area: counted, refreshable when asked to be.
class FakeObject final : public qv::testing::ScriptedDispatch<IConnectionObjectRefresh> {
 public:
  explicit FakeObject(bool refreshable, HRESULT refreshResult = S_OK)
      : refreshable_(refreshable), refreshResult_(refreshResult) {}

  HRESULT Refresh() override {
    ++refreshes;
    return refreshResult_;
  }

  int refreshes = 0;

 private:
  // Decides which interfaces the object admits to. Only the refresh interface depends on the flag,
  // so an object built with false acts like one that can't be refreshed although the class
  // implements Refresh.
  bool Offers(REFIID riid) const override { return riid != IConnectionObjectRefresh::kIid || refreshable_; }
  bool refreshable_;
  HRESULT refreshResult_;
};

// Installs a creator for one test and removes it afterwards.
class Creator {
 public:
  Creator(std::u16string name, ConnectionObjectCreator creator) : name_(std::move(name)) {
    RegisterConnectionObjectCreator(name_, std::move(creator));
  }
  // Registering an empty creator under the same name removes the entry. The registry outlives the
  // test, so an entry left behind would keep a lambda whose captured locals are gone.
  ~Creator() { RegisterConnectionObjectCreator(name_, {}); }

 private:
  std::u16string name_;
};

TEST(ConnectionObjects, AClassWithoutACreatorIsNotRegistered) {
  CRemApiLinkXPtr link;
  // Starts non-null so that the check below proves the output is cleared when the lookup fails.
  IDispatch* object = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(CreateConnectionObject(u"CNoSuchManager", CConnectionObjectArgs{link, nullptr, {}}, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  CComPtr<IDispatch> kept;
  EXPECT_EQ(KeptRefreshedObject(kept, u"CNoSuchManager", CConnectionObjectArgs{link, nullptr, {}}, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(kept);
}

TEST(ConnectionObjects, TheCreatorGetsTheLinkTheConnectionAndTheTree) {
  CRemApiLinkXPtr link;
  RefPtr<CBaseHierarchyTreeManager> tree(new CBaseHierarchyTreeManager());
  const CRemApiLinkXPtr* seenLink = nullptr;
  IDispatch* seenConnection = nullptr;
  CBaseHierarchyTreeManager* seenTree = nullptr;
  const Creator creator(u"CSomeManager", [&](const CConnectionObjectArgs& args, IDispatch** object) {
    // Takes the address of the link as seen through the arguments. It has to equal that of the
    // local variable, so the arguments refer to the link without copying it, and the link must
    // outlive them.
    seenLink = &args.link;
    seenConnection = args.connection;
    seenTree = args.treeManager.get();
    *object = new FakeObject(false);
    (*object)->AddRef();
    return S_OK;
  });
  FakeObject* connection = new FakeObject(false);
  // The test holds its own reference while the raw pointer is in use and gives it back with
  // Release at the end.
  connection->AddRef();
  CComPtr<IDispatch> made;
  ASSERT_EQ(CreateConnectionObject(u"CSomeManager", CConnectionObjectArgs{link, connection, tree}, &made), S_OK);
  EXPECT_TRUE(made);
  EXPECT_EQ(seenLink, &link);
  EXPECT_EQ(seenConnection, connection);
  EXPECT_EQ(seenTree, tree.get());
  connection->Release();
}

TEST(ConnectionObjects, AKeptObjectIsMadeOnceAndRefreshedOnEveryCall) {
  CRemApiLinkXPtr link;
  int made = 0;
  FakeObject* last = nullptr;
  const Creator creator(u"CPolicyLike", [&](const CConnectionObjectArgs&, IDispatch** object) {
    ++made;
    // Keeps a raw pointer for the refresh counts. It stays valid because kept, declared outside
    // the loop, holds a reference; the AddRef below makes the one that is passed to the caller.
    last = new FakeObject(true);
    *object = last;
    last->AddRef();
    return S_OK;
  });
  CComPtr<IDispatch> kept;
  for (int call = 1; call <= 2; ++call) {
    CComPtr<IDispatch> out;
    ASSERT_EQ(KeptRefreshedObject(kept, u"CPolicyLike", CConnectionObjectArgs{link, nullptr, {}}, &out), S_OK);
    EXPECT_EQ(out.get(), kept.get());
    EXPECT_EQ(made, 1);
    // The count equals the call number, so the object is refreshed on the very first call too,
    // right after it was made.
    EXPECT_EQ(last->refreshes, call);
  }
}

TEST(ConnectionObjects, AFailedRefreshIsTheGettersFailure) {
  CRemApiLinkXPtr link;
  const struct {
    // Both rows create their object successfully and fail only at the refresh. A refresh error is
    // passed on as it is, and an object without the refresh interface gives E_NOINTERFACE.
    const char16_t* name;
    bool refreshable;
    HRESULT refresh;
    HRESULT expected;
  } cases[] = {{u"CFailsToRefresh", true, E_ACCESSDENIED, E_ACCESSDENIED},
               {u"CCannotRefresh", false, S_OK, E_NOINTERFACE}};
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so the name is unregistered before the next row and the
    // captured reference to c never outlasts the row it refers to.
    const Creator creator(c.name, [&](const CConnectionObjectArgs&, IDispatch** object) {
      *object = new FakeObject(c.refreshable, c.refresh);
      (*object)->AddRef();
      return S_OK;
    });
    CComPtr<IDispatch> kept;
    IDispatch* out = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(KeptRefreshedObject(kept, c.name, CConnectionObjectArgs{link, nullptr, {}}, &out), c.expected);
    // The object exists by now, but a caller must not receive one that wasn't refreshed, so the
    // output is null.
    EXPECT_EQ(out, nullptr);
  }
}

}  // namespace
