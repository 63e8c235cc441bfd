// A component's files at the loopback gateway: the script and picture
// storages below its "CO_PHYSICAL_PATH" in the project's component (or,
// checked out by the user, checkout) repository and in the cache, the
// transfers through them, a server path that would leave those folders,
// and the snapshot upload and picture removal.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "client/core/project/project_data.h"
#include "client/entities/business_components/components/component.h"
#include "client/entities/defects/repository/storage_service.h"
#include "client/framework/version_control/version_data_maker.h"
#include "client/idl/repository.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/client/entities/business_components/components/components_fixture.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/client/support/version_data_stub.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::testing {
namespace {

// The text of a BSTR out slot, freed.
std::u16string Took(BSTR text) {
  std::u16string result(qv::BstrView(text));
  SysFreeString(text);
  return result;
}

class ComponentFiles : public ComponentsAtTheGateway {
 protected:
  void BeforeOpeningProject() override {
    ComponentsAtTheGateway::BeforeOpeningProject();
    // Real storages, which transfer through the gateway's repository.
    InstallExtendedStorage();
    customization_->rows.push_back(Field(u"CO_PHYSICAL_PATH", u"COMPONENT",
                                         {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}));
    project_->SetSessionEntry(u"ComponentRepository", u"\\\\sample\\repository\\components");
    project_->SetSessionEntry(u"CheckoutRepository", u"\\\\sample\\repository\\checkout");
    // A folder name of this run's own, so that runs side by side do not
    // share the cache folder below it.
    physical_ = u"Login_" + qv::text::Utf8ToUtf16(scratch_.path().filename().string());
    store_.Update(u"COMPONENT", 7, u"CO_PHYSICAL_PATH", physical_);
  }
  void TearDown() override {
    SetVersionDataCreator({});
    if (!cacheFolder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(cacheFolder_, ignored);
    }
    ComponentsAtTheGateway::TearDown();
  }
  // Component 7 with the physical path given (the store's own when none).
  CComPtr<IComponent5> Login(const std::optional<std::u16string>& physical = std::nullopt) {
    if (physical) requests_->Update([&](gateway::ProjectStore& store) {
        store.Update(u"COMPONENT", 7, u"CO_PHYSICAL_PATH", *physical);
      });
    CComPtr<IComponent5> login = ItemOf<IComponent5>(Components().get(), 7);
    if (login && physical) login->Refresh();
    return login;
  }
  static CComPtr<IExtendedStorage> Storage(IComponent5* component, LONG kind, HRESULT* hr = nullptr) {
    CComPtr<IDispatch> made;
    const HRESULT got = component->get_ExtendedStorage(kind, &made);
    if (hr) *hr = got;
    CComPtr<IExtendedStorage> storage;
    if (made) made->QueryInterface(IID_IExtendedStorage, reinterpret_cast<void**>(&storage));
    return storage;
  }
  static std::u16string ServerPath(IExtendedStorage* storage) {
    BSTR text = nullptr;
    storage->get_ServerPath(&text);
    return Took(text);
  }
  static std::u16string ClientPath(IExtendedStorage* storage) {
    BSTR text = nullptr;
    storage->get_ClientPath(&text);
    return Took(text);
  }

  ScratchFolder scratch_;
  std::u16string physical_;
  std::filesystem::path cacheFolder_;
};

TEST_F(ComponentFiles, TheStoragesLieBelowThePhysicalPath) {
  CComPtr<IComponent5> login = Login();
  ASSERT_TRUE(login);
  const struct {
    LONG kind;
    const char16_t* folder;
  } kinds[] = {{0, u"\\COMPONENT_SCRIPT"}, {1, u"\\COMPONENT_PICTURE"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    HRESULT hr = S_OK;
    CComPtr<IExtendedStorage> storage = Storage(login.get(), k.kind, &hr);
    ASSERT_TRUE(storage) << std::hex << hr << " " << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    EXPECT_EQ(ServerPath(storage.get()), u"\\\\sample\\repository\\components\\" + physical_ + k.folder);
    const std::u16string local = ClientPath(storage.get());
    const std::u16string tail = u"\\" + physical_ + k.folder;
    ASSERT_GE(local.size(), tail.size());
    EXPECT_EQ(local.substr(local.size() - tail.size()), tail);
  }

  // Only the script and the picture have storages.
  for (const LONG kind : {2, -1}) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(login->get_ExtendedStorage(kind, &made), E_INVALIDARG) << kind;
    EXPECT_FALSE(made);
  }
  EXPECT_EQ(login->get_ExtendedStorage(1, nullptr), E_POINTER);
}

// The server names the folder; a name that would lead out of the
// repository or the cache gives no storage.
TEST_F(ComponentFiles, APhysicalPathLeavingItsFoldersGivesNoStorage) {
  const char16_t* escapes[] = {u"..\\..\\outside", u"Login\\..\\..\\outside", u"../outside", u"\\\\other\\share",
                               u"C:\\outside", u"\\outside"};
  for (const char16_t* physical : escapes) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(physical));
    CComPtr<IComponent5> login = Login(std::u16string(physical));
    ASSERT_TRUE(login);
    ASSERT_EQ(FieldText(login.get(), u"CO_PHYSICAL_PATH"), physical);
    HRESULT hr = S_OK;
    EXPECT_FALSE(Storage(login.get(), 1, &hr));
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(TakeThreadErrorDescription().find(u"not a valid storage path"), std::u16string::npos);
  }
}

// A folder of the cache that is a link to elsewhere gives no storage: the
// component's files would be read and written outside the cache.
TEST_F(ComponentFiles, APhysicalPathThroughALinkInTheCacheGivesNoStorage) {
  CComPtr<IComponent5> login = Login();
  ASSERT_TRUE(login);
  CComPtr<IExtendedStorage> storage = Storage(login.get(), 1);
  ASSERT_TRUE(storage);
  // <cache folder>\<physical>\COMPONENT_PICTURE
  const std::filesystem::path cache =
      std::filesystem::path(qv::text::Utf16ToUtf8(qv::sys::ToNativePath(ClientPath(storage.get())))).parent_path().parent_path();
  std::filesystem::create_directories(cache);
  const std::filesystem::path elsewhere = scratch_.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  const std::u16string linked = u"Linked_" + physical_;
  const std::filesystem::path link = cache / qv::text::Utf16ToUtf8(linked);
  std::filesystem::create_directory_symlink(elsewhere, link);
  storage.Release();
  login = Login(linked + u"\\Inner");
  ASSERT_TRUE(login);
  HRESULT hr = S_OK;
  EXPECT_FALSE(Storage(login.get(), 1, &hr));
  EXPECT_TRUE(FAILED(hr));
  EXPECT_NE(TakeThreadErrorDescription().find(u"not a valid storage path"), std::u16string::npos);
  std::filesystem::remove(link);
}

// A picture saved through the storage reaches the component's folder of
// the repository and comes back from it; a component the user has checked
// out keeps its files in the checkout repository instead.
TEST_F(ComponentFiles, PicturesTravelThroughTheRepositoryFolderOfTheComponent) {
  CComPtr<IComponent5> login = Login();
  ASSERT_TRUE(login);
  CComPtr<IExtendedStorage> storage = Storage(login.get(), 1);
  ASSERT_TRUE(storage);
  const std::filesystem::path local(qv::text::Utf16ToUtf8(qv::sys::ToNativePath(ClientPath(storage.get()))));
  cacheFolder_ = local.parent_path();
  std::filesystem::create_directories(local);
  std::ofstream(local / "Picture.png", std::ios::binary) << "picture";
  ASSERT_EQ(storage->Save(Arg(u""), VARIANT_TRUE), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  const std::filesystem::path kept = project_->RepositoryFolder() / "components" /
                                     qv::text::Utf16ToUtf8(physical_) / "COMPONENT_PICTURE" / "Picture.png";
  std::stringstream saved;
  saved << std::ifstream(kept, std::ios::binary).rdbuf();
  EXPECT_EQ(saved.str(), "picture");

  std::filesystem::remove(local / "Picture.png");
  BSTR root = nullptr;
  ASSERT_EQ(storage->Load(Arg(u""), VARIANT_TRUE, &root), S_OK);
  Took(root);
  std::stringstream loaded;
  loaded << std::ifstream(local / "Picture.png", std::ios::binary).rdbuf();
  EXPECT_EQ(loaded.str(), "picture");

  RefPtr<CProjectData> project;
  ASSERT_EQ(FindProjectDataOfSession(connectionObject_->Link(), project), S_OK);
  project->VCS = true;
  const struct {
    const char16_t* user;
    std::u16string server;
  } owners[] = {{u"ALICE", u"\\\\sample\\repository\\checkout\\components\\" + physical_ + u"\\COMPONENT_PICTURE"},
                {u"bob", u"\\\\sample\\repository\\components\\" + physical_ + u"\\COMPONENT_PICTURE"}};
  for (const auto& owner : owners) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(owner.user));
    const char16_t* user = owner.user;
    SetVersionDataCreator([user](const std::shared_ptr<CQvBaseField>&, const CBstr&, const CRemApiLinkXPtr&,
                                 IDispatch** object) {
      CComPtr<IVersionData> data(new VersionDataStub(true, 1, user));
      return data->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
    });
    CComPtr<IExtendedStorage> checkedOut = Storage(login.get(), 1);
    ASSERT_TRUE(checkedOut);
    EXPECT_EQ(ServerPath(checkedOut.get()), owner.server);
  }
  project->VCS = false;
}

// The snapshot is the folder's Picture.png alone, zipped into a temporary
// file that is gone once it is sent; a folder without it sends nothing
// and leaves the picture flag alone; a refused picture removal too.
TEST_F(ComponentFiles, ASnapshotNeedsAPictureAndLeavesNoTemporaryFile) {
  ScratchFolder temp;
  const char* before = std::getenv("TMPDIR");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  setenv("TMPDIR", temp.path().c_str(), 1);
  const auto archives = [&temp] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
      count += entry.path().filename().string().rfind("QvZ", 0) == 0 ? 1 : 0;
    }
    return count;
  };
  std::vector<int> whileSent;
  gateway_.Handle(u"ComponentUploadSnapshot", [&](const gateway::GatewayRequest&) {
    whileSent.push_back(archives());
    return gateway::Answer().Text(u"");
  });
  CComPtr<IComponent5> logout = ItemOf<IComponent5>(Components().get(), 8);
  ASSERT_TRUE(logout);
  ScratchFolder empty;
  empty.Write("Other.png", "other");
  EXPECT_EQ(logout->UploadSnapshot(Arg(qv::text::Utf8ToUtf16(empty.path().string()))), S_FALSE);
  EXPECT_TRUE(whileSent.empty());
  EXPECT_EQ(archives(), 0);
  VARIANT_BOOL picture = VARIANT_TRUE;
  ASSERT_EQ(logout->get_HasPicture(&picture), S_OK);
  EXPECT_EQ(picture, VARIANT_FALSE);

  ScratchFolder full;
  full.Write("Picture.png", "picture");
  EXPECT_EQ(logout->UploadSnapshot(Arg(qv::text::Utf8ToUtf16(full.path().string()))), S_OK);
  EXPECT_EQ(whileSent, std::vector<int>{1});
  EXPECT_EQ(archives(), 0);
  ASSERT_EQ(logout->get_HasPicture(&picture), S_OK);
  EXPECT_EQ(picture, VARIANT_TRUE);
  if (saved) {
    setenv("TMPDIR", saved->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }

  gateway_.Handle(u"DeleteComponentPicture", [](const gateway::GatewayRequest&) {
    return gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040000u + 4100)), u"Picture in use.");
  });
  EXPECT_EQ(ProductErrorOf(logout->DeletePicture(Arg(u""))).first, 4100u);
  ASSERT_EQ(logout->get_HasPicture(&picture), S_OK);
  EXPECT_EQ(picture, VARIANT_TRUE);
}

}  // namespace
}  // namespace qv::testing
