// The file storage of an extension: where its server path points, and the
// paths it refuses, from the extension and from the server.
#include <gtest/gtest.h>

#include "client/framework/extensions/extension_registry_loader.h"
#include "tests/client/framework/extensions/extensions_fixture.h"

namespace qv::testing {
namespace {

// Both the registered class and the loaded list use this one id: as a GUID in the allowed classes
// and, through ClassText, as text in the extension's record.
constexpr GUID kStoreProvider = qv::GuidFrom("A0E0139B-83EA-4E89-B94B-595C5A317240");

class ExtendedStorage : public ExtensionsTest {
 protected:
  // Loads the extension "store" with the server's root given.
  void LoadStore(const std::u16string& root) {
    ProviderScript script;
    script.name = u"store";
    // The old registration has to go first. Assigning straight from make_unique would build the
    // new one while the old one still held the same class id, and the test that calls LoadStore in
    // a loop would have two at once.
    provider_.reset();
    provider_ = std::make_unique<ProviderClass>(kStoreProvider, script);
    // A failed ASSERT here leaves only LoadStore; the calling test runs on.
    ASSERT_EQ(Load({ClassText(kStoreProvider)}, {kStoreProvider}, root), S_OK);
  }
  HRESULT Storage(const char16_t* name, const char16_t* relative) {
    // Results of an earlier call are wiped first, so a path or object seen afterwards was written
    // by this call, and an empty one proves that a refusal wrote nothing.
    storage_ = CComPtr<IDispatch>();
    maker->storage->serverPath = CBstr();
    maker->storage->clientPath = CBstr();
    return qv::extensions::GetExtendedStorage(link, Registry(), CBstr(name), CBstr(relative), &storage_);
  }

  CComPtr<IDispatch> storage_;

 private:
  std::unique_ptr<ProviderClass> provider_;
};

TEST_F(ExtendedStorage, TheServerPathIsTheRepositoryTheRootAndTheRelativePath) {
  LoadStore(u"ext\\store");
  struct Case {
    const char16_t* relative;
    const char16_t* serverPath;
  };
  // Worked through: the fixture's DBPath "\\srv\repo\EXTP", the root "ext\store" and "files\a.txt"
  // are joined with single backslashes. An empty relative path leaves no backslash at the end.
  const Case cases[] = {
      {u"files\\a.txt", u"\\\\srv\\repo\\EXTP\\ext\\store\\files\\a.txt"},
      {u"\\files\\a.txt", u"\\\\srv\\repo\\EXTP\\ext\\store\\files\\a.txt"},  // the same with a leading "\"
      {u"", u"\\\\srv\\repo\\EXTP\\ext\\store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.relative, c.relative + std::char_traits<char16_t>::length(c.relative)));
    ASSERT_EQ(Storage(u"store", c.relative), S_OK);
    EXPECT_NE(storage_.get(), nullptr);
    EXPECT_EQ(maker->storage->serverPath.Str(), c.serverPath);
    // The client side is the project's folder in the server's cache.
    const std::u16string folder = link.Context()->userSession.Get()->ProjectFolder().Str();
    const std::u16string client = maker->storage->clientPath.Str();
    // Checked before the subtraction below, which is unsigned: a client path shorter than the
    // folder would wrap round to a huge offset.
    ASSERT_GE(client.size(), folder.size());
    EXPECT_EQ(client.substr(client.size() - folder.size()), folder);
  }
}

TEST_F(ExtendedStorage, RelativePathsThatLeaveTheFolderAreRefusedBeforeTheNameIsLookedUp) {
  LoadStore(u"ext");
  // "a\..\..\b" goes down one folder and up two, so it ends outside although it starts inside.
  for (const char16_t* relative : {u"..\\other", u"a\\..\\..\\b", u"C:\\Windows", u"\\\\host\\share\\x",
                                   u"//host/share/x", u"a:stream"}) {
    // With "store" only the path can be the reason for the refusal; with the unknown name the
    // outcome has to be the same.
    for (const char16_t* name : {u"store", u"no such extension"}) {
      EXPECT_EQ(Storage(name, relative), E_FAIL);
      EXPECT_EQ(storage_.get(), nullptr);
      EXPECT_TRUE(maker->storage->serverPath.IsEmpty());
    }
  }
}

TEST_F(ExtendedStorage, AnUnknownNameIsRefused) {
  LoadStore(u"ext");
  EXPECT_EQ(Storage(u"Store", u"a"), E_FAIL);  // names compare exactly
  EXPECT_EQ(storage_.get(), nullptr);
}

TEST_F(ExtendedStorage, AServerRootThatIsNotRelativeIsRefused) {
  for (const char16_t* root : {u"..\\other", u"\\rooted", u"/rooted", u"D:\\data", u"ext\\..\\.."}) {
    // LoadStore expects S_OK for these roots too: a bad root does not stop the extension from
    // loading, and is refused only when its storage is asked for.
    LoadStore(root);
    EXPECT_EQ(Storage(u"store", u"a.txt"), E_FAIL);
    EXPECT_TRUE(maker->storage->serverPath.IsEmpty());
  }
}

TEST_F(ExtendedStorage, NullOutPointer) {
  LoadStore(u"ext");
  // Called directly, as the Storage helper passes its own valid out pointer.
  EXPECT_EQ(qv::extensions::GetExtendedStorage(link, Registry(), CBstr(u"store"), CBstr(), nullptr), E_POINTER);
}

// Through the services an extension is handed: only a loaded registry has
// extensions.
TEST_F(ExtendedStorage, TheServiceProviderAsksTheLoadedRegistry) {
  CComPtr<IUnknown> services;
  ASSERT_EQ(link.GetExtensionServiceProvider(&services), S_OK);
  CComPtr<IExtensionServiceProvider> provider;
  ASSERT_EQ(services->QueryInterface(IExtensionServiceProvider::kIid, reinterpret_cast<void**>(&provider)), S_OK);
  BSTR name = SysAllocString(u"store");
  BSTR relative = SysAllocString(u"a.txt");
  CComPtr<IDispatch> storage;
  // The same provider object is asked before and after LoadStore, so it must look at the registry
  // on each call and not keep the state it was created with.
  EXPECT_EQ(provider->get_ExtendedStorage(name, relative, &storage), E_FAIL);
  LoadStore(u"ext");
  EXPECT_EQ(provider->get_ExtendedStorage(name, relative, &storage), S_OK);
  SysFreeString(name);
  SysFreeString(relative);
  EXPECT_EQ(maker->storage->serverPath.Str(), u"\\\\srv\\repo\\EXTP\\ext\\a.txt");
}

}  // namespace
}  // namespace qv::testing
