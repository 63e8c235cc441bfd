// The factory getters of the connection: the link's kept factory of the
// open project, the checks before it, and the getters that differ.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "client/core/factories/factory_registry.h"
#include "client/idl/factory_base.h"
#include "tests/client/connection/session/session_fixture.h"
#include "tests/client/support/fake_factory.h"

namespace qv::testing {
namespace {

// The tests expect kNotConnected before Bind has run, and kUnsupported from the first group of
// retired getters even then.
constexpr HRESULT kNotConnected = static_cast<HRESULT>(0x80040640);
constexpr HRESULT kUnsupported = static_cast<HRESULT>(0x800403EA);

// Reads back the class name a creator gave its fake, so the object has to come from the creators
// registered below.
std::u16string ClassOf(IDispatch* factory) { return AsFake(factory)->Class(); }

// Constructor and destructor walk this one list, so a class added here is both registered and
// taken out again.
const char16_t* const kClasses[] = {u"CBugFactory", u"CTestFolderFactory", u"CFavoriteFactory",
                                    u"CFavoriteFolderFactory"};

class Factories : public ConnectionSession {
 protected:
  Factories() {
    for (const char16_t* cls : kClasses) {
      // The creator runs long after the loop, so it keeps its own copy of the name; through this
      // it counts in made_.
      RegisterFactoryCreator(cls, [this, name = std::u16string(cls)](const EntityTypeInfo*, IUnknown** out) {
        ++made_[name];
        *out = static_cast<IBaseFactory3*>(new FakeFactory(name, nullptr, S_OK));
        (*out)->AddRef();
        return S_OK;
      });
    }
  }
  // The creators hold this, so they are replaced with null before made_ goes away. The base
  // destructor releases the connection after that.
  ~Factories() override {
    for (const char16_t* cls : kClasses) RegisterFactoryCreator(cls, nullptr);
  }

  std::map<std::u16string, int> made_;
};

TEST_F(Factories, OneFactoryPerClassWithinAProjectSession) {
  Open();
  CComPtr<IDispatch> bug, again, folders;
  ASSERT_EQ(connection_->get_BugFactory(&bug), S_OK);
  EXPECT_EQ(ClassOf(bug.get()), u"CBugFactory");
  ASSERT_EQ(connection_->get_BugFactory(&again), S_OK);
  EXPECT_EQ(again.get(), bug.get());
  ASSERT_EQ(connection_->get_TestFolderFactory(&folders), S_OK);
  EXPECT_EQ(ClassOf(folders.get()), u"CTestFolderFactory");

  // The project opened anew gets factories of its own.
  object_->Link().DisconnectProject(false);
  OpenProject(u"P");
  // Emptied first, because the getter writes a new reference straight into the pointer.
  again.Release();
  ASSERT_EQ(connection_->get_BugFactory(&again), S_OK);
  // bug still holds the old factory, so the new one cannot have been given the same address.
  EXPECT_NE(again.get(), bug.get());
  // One creation for each of the two project sessions; the repeated get in the first session made
  // none.
  EXPECT_EQ(made_[u"CBugFactory"], 2);
}

TEST_F(Factories, CommonFavoritesAreNewEachTime) {
  Open();
  CComPtr<IDispatch> first, second, folder;
  ASSERT_EQ(connection_->GetCommonFavoriteFactory(&first), S_OK);
  ASSERT_EQ(connection_->GetCommonFavoriteFactory(&second), S_OK);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(ClassOf(first.get()), u"CFavoriteFactory");
  ASSERT_EQ(connection_->GetCommonFavoriteFolderFactory(&folder), S_OK);
  EXPECT_EQ(ClassOf(folder.get()), u"CFavoriteFolderFactory");
  EXPECT_EQ(connection_->GetCommonFavoriteFactory(nullptr), E_POINTER);
}

// The connection moves from unbound to bound to logged in, and the expected error changes with it.
TEST_F(Factories, ChecksComeBeforeTheLink) {
  CComPtr<IDispatch> factory;
  EXPECT_EQ(connection_->get_BugFactory(&factory), kNotConnected);
  EXPECT_EQ(connection_->GetCommonFavoriteFactory(&factory), kNotConnected);
  BSTR guid = SysAllocString(u"{2E22AA2C-BBBC-4a42-AF94-4AB813E1BF34}");
  EXPECT_EQ(connection_->get_ExtensionFactory(guid, &factory), kNotConnected);
  ASSERT_EQ(Bind(), S_OK);
  BSTR bad = SysAllocString(u"not a guid");
  // Nobody is logged in yet, so the malformed text is found before the session is looked at.
  EXPECT_EQ(connection_->get_ExtensionFactory(bad, &factory), E_INVALIDARG);
  EXPECT_EQ(connection_->get_ExtensionFactory(guid, nullptr), E_POINTER);
  SysFreeString(bad);
  SysFreeString(guid);
  // Bound and logged in, but no project: the link refuses to bind.
  LogIn();
  EXPECT_EQ(connection_->get_BugFactory(&factory), static_cast<HRESULT>(0x800403FD));
  EXPECT_FALSE(factory) << "a failed getter hands out nothing";
}

TEST_F(Factories, RetiredGetters) {
  // A marker that is compared but never dereferenced: a getter that cleared the out argument would
  // change it.
  IDispatch* untouched = reinterpret_cast<IDispatch*>(0x1);
  // Even unbound, and without touching the out argument.
  for (auto getter : {&IQvConnection13::get_RootsAnalysisItemFolderFactory,
                      &IQvConnection13::get_RootsAnalysisItemFactory, &IQvConnection13::get_RootsDashboardFolderFactory,
                      &IQvConnection13::get_RootsDashboardPageFactory}) {
    EXPECT_EQ((connection_.get()->*getter)(&untouched), kUnsupported);
    EXPECT_EQ(untouched, reinterpret_cast<IDispatch*>(0x1));
  }
  for (auto getter : {&IQvConnection13::GetFavoriteFolderFactory, &IQvConnection13::GetFavoriteFactory,
                      &IQvConnection13::GetRootsFavoriteFolderFactory, &IQvConnection13::GetRootsFavoriteFactory}) {
    // This group answers E_NOTIMPL instead, and here the out argument is not compared afterwards.
    EXPECT_EQ((connection_.get()->*getter)(VARIANT_TRUE, nullptr, &untouched), E_NOTIMPL);
  }
}

}  // namespace
}  // namespace qv::testing
