// User assets of a resource of the sample project at the loopback gateway,
// through the real transport, their content in the resource's repository
// folder:
//
//   resource 5 "Users" (file users.xls) in folder 2 of the resource tree
//   user asset 7 "Map" of resource 5, whose item 11 names old.xml
//   user asset 8 "Twice" of resource 5, with the two items 12 and 13
//   user asset 9 "Inner" of user asset 7 (an owner without folders)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "client/core/module/cache_folder.h"
#include "client/core/module/module_settings.h"
#include "client/core/records/frec.h"
#include "client/entities/defects/repository/storage_service.h"
#include "client/entities/libraries/assets/asset_service.h"
#include "client/entities/libraries/resources/resource_factories.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/field_object/qv_field.h"
#include "client/framework/fields/system_fields_service.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/entity_subtypes.h"
#include "client/idl/resources.h"
#include "client/idl/test_plan.h"
#include "client/idl/user_assets.h"
#include "platform/automation/bstr.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/client/support/sample_project_login.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/transport_gateway.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace qv::testing {
namespace {

using gateway::ColumnType;
using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

// The number behind some of these codes is the low word of the HRESULT in decimal: 0x80041784 ends
// in 0x1784, which is 6020, and 0x8004042E ends in 0x042E, which is 1070.
constexpr HRESULT kNotPosted = static_cast<HRESULT>(0x80041784u);     // 6020
constexpr HRESULT kBadPath = static_cast<HRESULT>(0x8004042Eu);       // 1070
constexpr HRESULT kSeveralItems = static_cast<HRESULT>(0x8004145Au);  // 5210
constexpr HRESULT kSaveFailed = static_cast<HRESULT>(0x800407C7u);    // 1991
constexpr HRESULT kNoOwnerPaths = static_cast<HRESULT>(0x80044003u);
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514u);  // 1300

// The schema is built once, on first use, and SetUp reads it twice: for the field rows the client
// is given and for the table in the server's store. A column added here therefore reaches both
// sides together.
const gateway::TableSchema& FolderTable() {
  static const gateway::TableSchema table{u"RESOURCE_FOLDERS",
                                          u"RFO_ID",
                                          {{u"RFO_NAME", ColumnType::kText},
                                           {u"RFO_PARENT_ID", ColumnType::kNumber},
                                           {u"RFO_VER_STAMP", ColumnType::kNumber}},
                                          u"RFO_PARENT_ID",
                                          u""};
  return table;
}

// RSC_PARENT_ID ties a resource to its folder, which is why Resource() reaches resource 5 through
// folder 2. As with the folder table, one definition feeds both the client's field rows and the
// store.
const gateway::TableSchema& ResourceTable() {
  static const gateway::TableSchema table{u"RESOURCES",
                                          u"RSC_ID",
                                          {{u"RSC_NAME", ColumnType::kText},
                                           {u"RSC_FILE_NAME", ColumnType::kText},
                                           {u"RSC_PARENT_ID", ColumnType::kNumber},
                                           {u"RSC_TYPE", ColumnType::kText},
                                           {u"RSC_LOCATION_TYPE", ColumnType::kText},
                                           {u"RSC_HAS_DEPENDENCIES", ColumnType::kNumber},
                                           {u"RSC_VER_STAMP", ColumnType::kNumber}},
                                          u"RSC_PARENT_ID",
                                          u""};
  return table;
}

// A kind to which every field belongs.
class AnyKind final : public CountedObject<IEntitySubtype> {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT get_ID(BSTR*) override { return E_NOTIMPL; }
  // The name has to match the RSC_TYPE of resource 5 and the subtype key that SetUp registers for
  // RESOURCES. The string is newly allocated and belongs to the caller.
  HRESULT get_Name(BSTR* pVal) override {
    *pVal = SysAllocString(u"Data Table");
    return S_OK;
  }
  HRESULT get_Fields(IList**) override { return E_NOTIMPL; }
  HRESULT GetField(BSTR, IDispatch**) override { return E_NOTIMPL; }
  // The answer does not depend on the field asked about, so the fixture needs no list of relevant
  // fields for the resource's kind.
  HRESULT IsFieldRelevantToSubtype(BSTR, VARIANT_BOOL* pVal) override {
    *pVal = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT GetAttributeValue(BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetAttributeValueByName(BSTR, VARIANT*) override { return E_NOTIMPL; }
};

// The two failure texts keep the causes apart: "(none)" means there was no item or it has no field
// face, "(failed)" means the field itself could not be read.
std::u16string FieldText(IUnknown* item, const char16_t* field) {
  CComPtr<IBaseField> fields;
  if (!item || FAILED(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)))) return u"(none)";
  VARIANT value;
  VariantInit(&value);
  if (FAILED(fields->get_Field(Arg(field), &value))) return u"(failed)";
  // The text is copied out before VariantClear frees what the variant holds.
  const std::u16string text = CBstr(value).Str();
  VariantClear(&value);
  return text;
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  // An ofstream does not create missing directories, so the parents are made first; this lets a
  // test write "maps/deep/b.txt" in one call.
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the content is on disk when the
  // function returns. Binary mode keeps the bytes as given.
  std::ofstream(path, std::ios::binary) << content;
}

// A missing file reads as an empty string, so comparing the result with some non-empty content
// also proves that the file exists.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::u16string Error() { return TakeThreadErrorDescription(); }

// Runs the real client against a gateway in the same process. SetUp fills store_, serves it
// through requests_ and opens connection_; a test then drives assets through the client's
// interfaces and checks the outcome in up to three places: the files under stored_, the item rows
// through ItemsOf, and the requests through Sent. The client's customization is shared through
// customization_, so a test can change its answers after the project is open.
class UserAssets : public TransportGateway {
 protected:
  void SetUp() override {
    // A fatal failure inside a helper leaves just that helper; the macro makes SetUp stop as well.
    ASSERT_NO_FATAL_FAILURE(LoadTransport());
    // The table that was installed before is kept so that TearDown can put it back for later
    // tests.
    previousTypes_ = SetObjectTypeTable(&CObjectTypeManager::Instance());
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
    // Each column of the four tables is declared to the client as an active, filterable system
    // field, taken from the same schemas the store gets below, so the two sides cannot disagree on
    // the columns.
    for (const gateway::TableSchema& table :
         {FolderTable(), ResourceTable(), gateway::UserAssetSchema(), gateway::AssetRepositoryItemSchema()}) {
      // The key column is not among the schema's columns, so it needs a row of its own.
      customization_->rows.push_back(Field(table.keyColumn.c_str(), table.name.c_str(), plain));
      for (const auto& [column, type] : table.columns) {
        customization_->rows.push_back(Field(column.c_str(), table.name.c_str(), plain));
      }
    }
    customization_->userGroups[u"alice"] = {3};
    // The default subtype, the subtype key and the RSC_TYPE stored for resource 5 are the same
    // text, which leads the resource to kind_.
    customization_->defaultSubtypes[u"RESOURCES"] = u"Data Table";
    customization_->subtypes[u"RESOURCES"] = {{u"Data Table", CComPtr<IDispatch>(kind_.get())}};
    // The maker shares the customization object instead of taking a copy of its content, so what a
    // test sets later, such as a failing permission check, reaches the client.
    maker_->customization = customization_;
    InstallProjectServiceMaker(maker_);
    InstallExtendedStorage();
    InstallSystemFields();
    InstallFieldObjectCreator();
    RegisterFactoryClasses();
    InstallAssetServices();
    RegisterResourceFactories();

    // The tables go in before the rows, as the inserts below name them.
    for (const gateway::TableSchema& table :
         {FolderTable(), ResourceTable(), gateway::UserAssetSchema(), gateway::AssetRepositoryItemSchema()}) {
      store_.AddTable(table);
    }
    store_.Insert(u"RESOURCE_FOLDERS", 1, {{u"RFO_NAME", u"Resources"}, {u"RFO_PARENT_ID", u"0"}, {u"RFO_VER_STAMP", u"1"}});
    store_.Insert(u"RESOURCE_FOLDERS", 2, {{u"RFO_NAME", u"Data"}, {u"RFO_PARENT_ID", u"1"}, {u"RFO_VER_STAMP", u"1"}});
    // The file name matches the users.xls written to the repository below. It stands for the
    // owner's own content, which no operation on an asset may touch.
    store_.Insert(u"RESOURCES", 5,
                  {{u"RSC_NAME", u"Users"}, {u"RSC_FILE_NAME", u"users.xls"}, {u"RSC_PARENT_ID", u"2"},
                   {u"RSC_TYPE", u"Data Table"}, {u"RSC_LOCATION_TYPE", u"Local"}, {u"RSC_HAS_DEPENDENCIES", u"0"},
                   {u"RSC_VER_STAMP", u"1"}});
    // An owner is given by type and id together, as assets can belong to a resource or to another
    // asset. The version stamp starts at 1, so one upload is expected to leave it at 2.
    const auto asset = [this](long long id, const char16_t* name, const char16_t* ownerType, const char16_t* owner) {
      store_.Insert(u"USER_ASSETS", id,
                    {{u"UAS_NAME", name}, {u"UAS_OWNER_ID", owner}, {u"UAS_OWNER_TYPE", ownerType},
                     {u"UAS_DISPLAY_TYPE", u"Object Repository"}, {u"UAS_HAS_DEPENDENCIES", u"0"},
                     {u"UAS_VER_STAMP", u"1"}});
    };
    asset(7, u"Map", u"RESOURCES", u"5");
    asset(8, u"Twice", u"RESOURCES", u"5");
    // Its owner is an asset and not the resource, so the tests fetch it through the connection's
    // own asset factory and not through Assets().
    asset(9, u"Inner", u"USER_ASSETS", u"7");
    const auto item = [this](long long id, const char16_t* owner, const char16_t* path) {
      store_.Insert(u"ASSET_REPOSITORY_ITEMS", id,
                    {{u"ARI_PATH", path}, {u"ARI_OWNER_ID", owner}, {u"ARI_OWNER_TYPE", u"USER_ASSETS"},
                     {u"ARI_SUPPORT_COPY_PASTE", u"Y"}, {u"ARI_SUPPORT_VERSIONING", u"Y"}, {u"ARI_FILTER", u"1"}});
    };
    item(11, u"7", u"old.xml");
    // Two items for one asset make its content ambiguous; this is the state in which upload,
    // download and clean are expected to answer kSeveralItems.
    item(12, u"8", u"a.xml");
    item(13, u"8", u"b.xml");

    project_ = std::make_unique<gateway::SampleProject>(gateway_,
                                                        std::string(qv::core::ModuleSettings::kDefaultObfuscationKey));
    requests_ = std::make_unique<gateway::EntityRequests>(gateway_, store_, std::vector<gateway::FetchFunction>{},
                                                          gateway::RowLock{u"alice", u"alice-pc"});
    // The owner columns named here must agree with the schemas. Assets and items are also served
    // with an owner type column, because an owner id alone does not say which table it belongs to.
    requests_->ServeSimpleKeyTables(gateway_, {{u"RESOURCE_FOLDERS", u"RFO_PARENT_ID", u""},
                                               {u"RESOURCES", u"RSC_PARENT_ID", u""},
                                               {u"USER_ASSETS", u"UAS_OWNER_ID", u"UAS_OWNER_TYPE"},
                                               {u"ASSET_REPOSITORY_ITEMS", u"ARI_OWNER_ID", u"ARI_OWNER_TYPE"}});
    requests_->ServeVersionStamps(gateway_);
    requests_->ServeAssets(gateway_);
    // The project is opened after the tables, stamps and assets are served, so the requests made
    // while opening already find their handlers.
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, connection_, connectionObject_));
    // mkdtemp replaces the X's in the buffer itself, so the pattern is a writable string and
    // folder_ is taken from it after the call has succeeded. Each test gets a folder of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-user-assets-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // The resource's local folder lies in the cache.
    std::filesystem::create_directories(folder_ / "cache");
    qv::core::SetConfiguredCacheFolder(qv::sys::ToServerPath(Native(folder_ / "cache")));
    // The resource's file and the content of assets 7 and 8 lie side by side in this one folder.
    // An asset's files can be told from the owner's by the item's name alone, which is what many
    // checks below rest on.
    stored_ = project_->RepositoryFolder() / "resources" / "5";
    WriteFile(stored_ / "users.xls", "the resource's own file");
    WriteFile(stored_ / "old.xml", "old map");
    WriteFile(stored_ / "a.xml", "a");
    WriteFile(stored_ / "b.xml", "b");
    // The requests sent while the project opened are left out of what the tests count.
    ForgetSent();
  }
  // Goes through the parts in dependency order: the client disconnects while the gateway still
  // runs, then the gateway stops, and then the request handlers and the project go. It also has to
  // cope with a SetUp that stopped early, hence the checks for a null connection and an empty
  // folder path.
  void TearDown() override {
    if (connection_) {
      connection_->DisconnectProject();
      connection_->ReleaseConnection();
      connection_.Release();
    }
    gateway_.Stop();
    requests_.reset();
    project_.reset();
    // The setting lives outside the fixture and would otherwise go on naming a folder that is
    // about to be deleted.
    qv::core::SetConfiguredCacheFolder(u"");
    std::error_code error;
    // The overload with an error code does not throw, so a file that cannot be removed does not
    // keep the steps below from running.
    if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    // These three calls undo the registrations of SetUp in the opposite order.
    UnregisterResourceFactories();
    RemoveAssetServices();
    UnregisterFactoryClasses();
    InstallProjectServiceMaker(nullptr);
    SetObjectTypeTable(previousTypes_);
    CoUninitialize();
  }

  // Walks the gateway's log from seen_ on, keeps the calls of the named function and parses the
  // first text input of each as a record of name and value pairs. It does not move seen_, so
  // asking twice gives the same requests until ForgetSent is called.
  std::vector<Entries> Sent(std::u16string_view function) {
    std::vector<Entries> sent;
    const auto& requests = gateway_.Log().Requests();
    for (std::size_t i = seen_; i < requests.size(); ++i) {
      if (!requests[i].call || requests[i].call->function != function) continue;
      CFrec record(CBstr(requests[i].call->TextInput(0)));
      record.ReadRecord();
      Entries entries;
      for (int k = 0; k < record.GetCount(); ++k) {
        entries.emplace_back(record.GetNameAt(k).Str(), record.GetValueAt(k).Str());
      }
      sent.push_back(std::move(entries));
    }
    return sent;
  }
  // Moves the starting point to the end of the log; the log itself stays whole.
  void ForgetSent() { seen_ = gateway_.Log().Requests().size(); }
  std::u16string Native(const std::filesystem::path& path) { return qv::text::Utf8ToUtf16(path.string()); }

  template <class I>
  static CComPtr<I> Face(IUnknown* object) {
    CComPtr<I> face;
    // The result code is not looked at: a null object leaves the pointer null, and by COM's rules
    // so does a face the object does not have. Chains of these calls thus end in one null that a
    // test can assert on.
    if (object) object->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  // The key travels as a VT_I4 variant. A null factory gives a null item, so the helpers can be
  // nested without checks in between.
  static CComPtr<IDispatch> ItemOf(IBaseFactory* factory, LONG id) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = id;
    CComPtr<IDispatch> item;
    if (factory) factory->get_Item(key, &item);
    return item;
  }
  // Walks from the connection's folder factory to folder 2, from there to that folder's resource
  // factory, and on to resource 5. A step that fails gives null in the end. The walk is made anew
  // on each call.
  CComPtr<IDispatch> Resource() {
    CComPtr<IDispatch> folders;
    connection_->get_NBResourceFolderFactory(&folders);
    CComPtr<INBResourceFolder> folder = Face<INBResourceFolder>(ItemOf(Face<IBaseFactory>(folders.get()).get(), 2).get());
    CComPtr<IDispatch> resources;
    if (folder) folder->get_NBResourceFactory(&resources);
    return ItemOf(Face<IBaseFactory>(resources.get()).get(), 5);
  }
  // The user asset factory of resource 5.
  CComPtr<IBaseFactory> Assets() {
    CComPtr<ISupportAssets> assets = Face<ISupportAssets>(Resource().get());
    CComPtr<IDispatch> made;
    if (assets) assets->get_UserAssetFactory(&made);
    return Face<IBaseFactory>(made.get());
  }
  CComPtr<IUserAsset> Asset(LONG id) { return Face<IUserAsset>(ItemOf(Assets().get(), id).get()); }
  // Adding a VT_NULL item gives an asset that has not been posted. The tests use it for the calls
  // that need a saved asset and for locking without a row.
  CComPtr<IUserAsset> NewAsset() {
    CComPtr<IBaseFactory> factory = Assets();
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    CComPtr<IDispatch> made;
    if (factory) factory->AddItem(none, &made);
    return Face<IUserAsset>(made.get());
  }
  // The ids and paths of the asset's items as the server holds them.
  std::vector<std::u16string> ItemsOf(long long asset) {
    std::vector<std::u16string> items;
    // The rows are read inside Update, on the store the callback is given, which is the state the
    // server answers from and not what the client may have cached.
    requests_->Update([&](gateway::ProjectStore& store) {
      // Probes ids 1 to 39 in ascending order, which also fixes the order of the result. The
      // fixture's items are 11 to 14, and an item posted by an upload must get an id below 40 to
      // be seen.
      for (long long id = 1; id < 40; ++id) {
        if (!store.HasRow(u"ASSET_REPOSITORY_ITEMS", id)) continue;
        gateway::ListRequest list;
        list.table = u"ASSET_REPOSITORY_ITEMS";
        list.ids = CBstr(static_cast<LONG>(id)).Str();
        // The fields come back in the order asked for, so below index 0 is the owner and index 1
        // the path.
        list.fields = u"ARI_OWNER_ID,ARI_PATH";
        const gateway::ListAnswer answer = store.List(list);
        if (answer.rows.empty() || answer.rows.front().fields.size() < 2) continue;
        // Comparing the id is enough here, as the items inserted by these tests have USER_ASSETS
        // as their owner type.
        if (answer.rows.front().fields[0].second != CBstr(static_cast<LONG>(asset)).Str()) continue;
        items.push_back(answer.rows.front().fields[1].second);
      }
    });
    return items;
  }

  // Declared before requests_, which is built on it, so that the store outlives the handlers even
  // without TearDown.
  gateway::ProjectStore store_{{u"alice", u"2026-12-14"}};
  std::unique_ptr<gateway::SampleProject> project_;
  std::unique_ptr<gateway::EntityRequests> requests_;
  std::shared_ptr<FactoryCustomization> customization_ = std::make_shared<FactoryCustomization>();
  std::shared_ptr<FakeServiceMaker> maker_ = std::make_shared<FakeServiceMaker>();
  CComPtr<IQvConnection13> connection_;
  CQvConnection* connectionObject_ = nullptr;
  IObjectTypeTable* previousTypes_ = nullptr;
  // The test's own temporary folder, holding the files to upload, the download targets and the
  // client's cache; stored_ is the server's side.
  std::filesystem::path folder_;
  std::filesystem::path stored_;
  // Index in the gateway's log of the first request that Sent takes into account.
  std::size_t seen_ = 0;
  CComPtr<IDispatch> kind_{new AnyKind()};
};

// Takes asset 7 through a row of states: old.xml, then map.xml, then the folder maps, then no
// content. Each step starts from what the last one left, so the steps cannot be reordered.
TEST_F(UserAssets, AnUploadReplacesTheContentAndItsItemAndADownloadBringsItBack) {
  CComPtr<IUserAssetStorage> map = Face<IUserAssetStorage>(Asset(7).get());
  ASSERT_TRUE(map) << qv::text::Utf16ToUtf8(Error());
  const std::filesystem::path up = folder_ / "up";
  WriteFile(up / "map.xml", "new map");

  ASSERT_EQ(map->UploadUserAsset(Arg(Native(up / "map.xml"))), S_OK) << qv::text::Utf16ToUtf8(Error());
  EXPECT_EQ(ReadFile(stored_ / "map.xml"), "new map");
  // The old content and its item are gone; the owner's own file stays.
  EXPECT_FALSE(std::filesystem::exists(stored_ / "old.xml"));
  EXPECT_EQ(ReadFile(stored_ / "users.xls"), "the resource's own file");
  EXPECT_EQ(ItemsOf(7), (std::vector<std::u16string>{u"map.xml"}));
  // One post is expected although an item existed before: the upload posts a row for the new
  // content, and the old row is gone.
  const std::vector<Entries> posted = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posted.size(), 1u);
  // A missing entry comes back as "(absent)", so a failed check shows the gap instead of reading
  // past the end of the list.
  const auto entry = [&](const char16_t* name) {
    const auto found = std::find_if(posted[0].begin(), posted[0].end(), [&](const auto& e) { return e.first == name; });
    return found == posted[0].end() ? std::u16string(u"(absent)") : found->second;
  };
  EXPECT_EQ(entry(u"TABLE_NAME"), u"ASSET_REPOSITORY_ITEMS");
  EXPECT_EQ(entry(u"OWNER_ID"), u"7");
  EXPECT_EQ(entry(u"OWNER_TYPE"), u"USER_ASSETS");
  EXPECT_EQ(entry(u"ARI_PATH"), u"map.xml");
  EXPECT_EQ(entry(u"ARI_SUPPORT_COPY_PASTE"), u"Y");
  EXPECT_EQ(entry(u"ARI_SUPPORT_VERSIONING"), u"Y");
  // The asset's row is not posted with the upload; its version stamp is raised by this one
  // request, from the 1 that SetUp stored to 2.
  EXPECT_EQ(Sent(u"UpdateVerStamp"), (std::vector<Entries>{{{u"TABLE_NAME", u"USER_ASSETS"}, {u"IDS", u"7"}}}));
  EXPECT_EQ(requests_->Stored(u"USER_ASSETS", 7, u"UAS_VER_STAMP"), u"2");

  // Into a folder given, and into the owner's local folder by default.
  const std::filesystem::path down = folder_ / "down";
  std::filesystem::create_directories(down);
  ASSERT_EQ(map->DownloadUserAsset(Arg(Native(down))), S_OK) << qv::text::Utf16ToUtf8(Error());
  EXPECT_EQ(ReadFile(down / "map.xml"), "new map");
  // users.xls lies in the same repository folder, so its absence here shows that the download was
  // narrowed to the item's name.
  EXPECT_FALSE(std::filesystem::exists(down / "users.xls"));
  ASSERT_EQ(map->DownloadUserAsset(Arg(u"")), S_OK) << qv::text::Utf16ToUtf8(Error());
  CComPtr<ISupportAssetsInternal> owner = Face<ISupportAssetsInternal>(Resource().get());
  ASSERT_TRUE(owner);
  BSTR local = nullptr;
  ASSERT_EQ(owner->get_ClientRepositoryPath(&local), S_OK);
  // The path is turned into one of the platform's form and copied before the BSTR is freed.
  const std::filesystem::path ownerFolder(qv::text::Utf16ToUtf8(qv::sys::ToNativePath(qv::BstrView(local))));
  SysFreeString(local);
  EXPECT_EQ(ReadFile(ownerFolder / "map.xml"), "new map");

  // A folder goes up whole under its own name, in place of the file.
  WriteFile(up / "maps" / "a.txt", "first");
  WriteFile(up / "maps" / "deep" / "b.txt", "second");
  ASSERT_EQ(map->UploadUserAsset(Arg(Native(up / "maps"))), S_OK) << qv::text::Utf16ToUtf8(Error());
  EXPECT_EQ(ReadFile(stored_ / "maps" / "deep" / "b.txt"), "second");
  EXPECT_FALSE(std::filesystem::exists(stored_ / "map.xml"));
  // A folder is held by a single item with the folder's name, not by one item for each file in it.
  EXPECT_EQ(ItemsOf(7), (std::vector<std::u16string>{u"maps"}));
  // Unlike the earlier target, this folder does not exist yet; the download is expected to create
  // it.
  const std::filesystem::path again = folder_ / "again";
  ASSERT_EQ(map->DownloadUserAsset(Arg(Native(again))), S_OK) << qv::text::Utf16ToUtf8(Error());
  EXPECT_EQ(ReadFile(again / "maps" / "a.txt"), "first");
  EXPECT_EQ(ReadFile(again / "maps" / "deep" / "b.txt"), "second");

  // Clean takes the content from both sides and the item; the owner's file
  // stays. Once clean, a second clean deletes nothing at all.
  ASSERT_EQ(map->DownloadUserAsset(Arg(u"")), S_OK);
  // The content has to be on the local side first, or the later check that Clean removed it there
  // would prove nothing.
  ASSERT_TRUE(std::filesystem::exists(ownerFolder / "maps" / "a.txt"));
  ASSERT_EQ(map->Clean(), S_OK) << qv::text::Utf16ToUtf8(Error());
  EXPECT_FALSE(std::filesystem::exists(stored_ / "maps"));
  EXPECT_FALSE(std::filesystem::exists(ownerFolder / "maps"));
  EXPECT_TRUE(ItemsOf(7).empty());
  EXPECT_EQ(ReadFile(stored_ / "users.xls"), "the resource's own file");
  // Clears the count so that the next check sees the second clean alone. With no item left there
  // is no name to narrow a deletion, and an unnarrowed one would reach users.xls.
  ForgetSent();
  EXPECT_EQ(map->Clean(), S_OK);
  EXPECT_TRUE(Sent(u"DeleteRepositoryFiles").empty());
  EXPECT_EQ(ReadFile(stored_ / "users.xls"), "the resource's own file");
  // Without content a download loads nothing of the owner's.
  const std::filesystem::path empty = folder_ / "empty";
  EXPECT_EQ(map->DownloadUserAsset(Arg(Native(empty))), S_OK);
  EXPECT_FALSE(std::filesystem::exists(empty / "users.xls"));
}

// Runs a table of calls that must be refused and checks the result, the error text and the absence
// of changing requests after each. Permission and a bad item path follow separately, because they
// need the customization or the server's row changed first.
TEST_F(UserAssets, BadAssetsPathsAndOwnersAreRefusedBeforeAnythingChanges) {
  const std::filesystem::path file = folder_ / "file.xml";
  WriteFile(file, "x");
  CComPtr<IUserAsset> fresh = NewAsset();
  ASSERT_TRUE(fresh) << qv::text::Utf16ToUtf8(Error());
  CComPtr<IUserAsset> map = Asset(7);
  CComPtr<IUserAsset> twice = Asset(8);
  CComPtr<IDispatch> unbound;
  ASSERT_EQ(connection_->get_UserAssetFactory(&unbound), S_OK);
  CComPtr<IUserAsset> inner = Face<IUserAsset>(ItemOf(Face<IBaseFactory>(unbound.get()).get(), 9).get());
  ASSERT_TRUE(map && twice && inner) << qv::text::Utf16ToUtf8(Error());
  enum class Call { kUpload, kDownload, kClean };
  struct Case {
    // Printed with each failed check, as the cases share one loop.
    const char* what;
    IUserAsset* asset;
    Call call;
    std::u16string path;
    HRESULT result;
    std::u16string text;
  };
  const std::u16string notPosted = u"The Asset must be saved (posted) before it can be uploaded to the Orvalinth Platform.";
  const std::u16string several =
      u"Failed to download/upload UserAsset. Use of this method is denied when more than one RepositoryItem exists "
      u"for the UserAsset.";
  // The asset pointers are borrowed from the smart pointers above, which outlive the loop. The
  // cases share assets 7 and 8, which works because a refused call must leave them as they were.
  const Case cases[] = {
      {"unposted upload", fresh.get(), Call::kUpload, Native(file), kNotPosted, notPosted},
      {"unposted download", fresh.get(), Call::kDownload, u"", kNotPosted, notPosted},
      {"unposted clean", fresh.get(), Call::kClean, u"", kNotPosted, notPosted},
      {"no path", map.get(), Call::kUpload, u"", kBadPath, u"The Asset cannot be uploaded. File/folder not specified."},
      {"missing path", map.get(), Call::kUpload, Native(folder_ / "missing.xml"), kBadPath,
       u"The Asset cannot be uploaded. File/folder not found."},
      {"download into a file", map.get(), Call::kDownload, Native(file), kBadPath,
       u"The Asset cannot be downloaded. If target download path is specified, it must be a directory."},
      {"two items, upload", twice.get(), Call::kUpload, Native(file), kSeveralItems, several},
      {"two items, download", twice.get(), Call::kDownload, u"", kSeveralItems, several},
      {"two items, clean", twice.get(), Call::kClean, u"", kSeveralItems, several},
      {"owner without folders", inner.get(), Call::kDownload, u"", kNoOwnerPaths,
       u"The Asset cannot be uploaded. Cannot determine path on server side."},
  };
  // Asset 9 has an item, so that its download needs the owner's folders.
  requests_->Update([](gateway::ProjectStore& store) {
    // With no item a download would end in S_OK without needing the owner's folders, as the last
    // step of the test above shows, and the case would miss its error.
    store.Insert(u"ASSET_REPOSITORY_ITEMS", 14,
                 {{u"ARI_PATH", u"inner.xml"}, {u"ARI_OWNER_ID", u"9"}, {u"ARI_OWNER_TYPE", u"USER_ASSETS"}});
  });
  for (const Case& c : cases) {
    // Restarts the count for each case, so a request is charged to the call that sent it.
    ForgetSent();
    CComPtr<IUserAssetStorage> storage = Face<IUserAssetStorage>(c.asset);
    ASSERT_TRUE(storage) << c.what;
    // Starts as a code that no case expects, so a call that was never made cannot pass.
    HRESULT hr = E_FAIL;
    switch (c.call) {
      case Call::kUpload:
        hr = storage->UploadUserAsset(Arg(c.path));
        break;
      case Call::kDownload:
        hr = storage->DownloadUserAsset(Arg(c.path));
        break;
      case Call::kClean:
        hr = storage->Clean();
        break;
    }
    EXPECT_EQ(hr, c.result) << c.what;
    EXPECT_EQ(Error(), c.text) << c.what;
    // Nothing was stored, deleted or posted.
    EXPECT_TRUE(Sent(u"UploadRepositoryFiles").empty()) << c.what;
    EXPECT_TRUE(Sent(u"DeleteRepositoryFiles").empty()) << c.what;
    EXPECT_TRUE(Sent(u"DeleteSimpleKeyEntity").empty()) << c.what;
    EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty()) << c.what;
  }
  // The requests showed that nothing was asked for; the rows and files show that nothing changed
  // on the server either.
  EXPECT_EQ(ItemsOf(8), (std::vector<std::u16string>{u"a.xml", u"b.xml"}));
  EXPECT_EQ(ItemsOf(7), (std::vector<std::u16string>{u"old.xml"}));
  for (const char* name : {"a.xml", "b.xml", "old.xml"}) EXPECT_TRUE(std::filesystem::exists(stored_ / name)) << name;

  // A user who may not change the owner's items may neither upload nor
  // clean.
  customization_->failing = "CheckCanModifyItem";
  customization_->failOn = E_ACCESSDENIED;
  CComPtr<IUserAssetStorage> storage = Face<IUserAssetStorage>(map.get());
  EXPECT_EQ(storage->UploadUserAsset(Arg(Native(file))), kNoPermission);
  EXPECT_EQ(Error(), u"You do not have the required permissions to execute this action.");
  EXPECT_EQ(storage->Clean(), kNoPermission);
  EXPECT_EQ(ItemsOf(7), (std::vector<std::u16string>{u"old.xml"}));
  EXPECT_TRUE(std::filesystem::exists(stored_ / "old.xml"));
  // Lifts the refusal, so that the next Clean fails over the path and not over permission.
  customization_->failing.clear();

  // An item name from the server that is not one name in the owner's
  // folder is never used as a filter or joined to a local folder.
  requests_->Update([](gateway::ProjectStore& store) {
    // Changes the row on the server's side, past the client. The name would lead out of the
    // owner's folder and on to a file called users.xls.
    store.Update(u"ASSET_REPOSITORY_ITEMS", 11, u"ARI_PATH", u"..\\users.xls");
  });
  CComPtr<IUserAsset> reread = Asset(7);
  CComPtr<IBaseField> fields = Face<IBaseField>(reread.get());
  ASSERT_TRUE(fields);
  ForgetSent();
  // Called through the face obtained before the row changed, so the refusal also shows that the
  // new path was read from the server.
  EXPECT_EQ(storage->Clean(), kBadPath);
  EXPECT_NE(Error().find(u"..\\users.xls"), std::u16string::npos);
  EXPECT_TRUE(Sent(u"DeleteRepositoryFiles").empty());
  EXPECT_TRUE(std::filesystem::exists(stored_ / "users.xls"));
}

// Makes the storing step fail and checks that the steps which would destroy something had not run
// yet. The upload must save the new content before it removes the old file and its item.
TEST_F(UserAssets, AFailedSaveKeepsTheOldContentAndItsItem) {
  CComPtr<IUserAssetStorage> map = Face<IUserAssetStorage>(Asset(7).get());
  ASSERT_TRUE(map) << qv::text::Utf16ToUtf8(Error());
  const std::filesystem::path up = folder_ / "up";
  WriteFile(up / "map.xml", "new map");
  // Takes the place of the handler that SetUp installed for this function, so the server answers
  // with an error and stores nothing.
  gateway_.Handle(u"UploadRepositoryFiles", [](const gateway::GatewayRequest&) {
    // The cast to int comes first to keep the code's sign: 0x80040BB8 becomes -2147218504, where
    // widening the unsigned value directly would give 2147748792.
    return gateway::Answer().Error(static_cast<long long>(static_cast<int>(0x80040BB8u)), u"The disk is full.");
  });
  // The caller sees the asset's own code and text, not the server's code or its message about the
  // disk.
  EXPECT_EQ(map->UploadUserAsset(Arg(Native(up / "map.xml"))), kSaveFailed);
  EXPECT_EQ(Error(), u"Failed to upload the Asset.");
  EXPECT_EQ(ReadFile(stored_ / "old.xml"), "old map");
  EXPECT_FALSE(std::filesystem::exists(stored_ / "map.xml"));
  EXPECT_EQ(ItemsOf(7), (std::vector<std::u16string>{u"old.xml"}));
  EXPECT_TRUE(Sent(u"DeleteSimpleKeyEntity").empty());
  EXPECT_TRUE(Sent(u"UpdateVerStamp").empty());
}

// Follows a lock from the bottom up: an item passes it to its asset and the asset to the resource,
// so the lock request names the resource. Releasing through the item frees the resource again.
TEST_F(UserAssets, AnAssetAndItsItemsLockTheirOwner) {
  CComPtr<IUserAsset> fresh = NewAsset();
  ASSERT_TRUE(fresh) << qv::text::Utf16ToUtf8(Error());
  // A new asset has no row to lock: nothing is asked.
  VARIANT_BOOL changed = VARIANT_TRUE;
  // S_FALSE is a success code, so the exact value is compared. The flags start as true, and the
  // false read afterwards must have been written by the call.
  EXPECT_EQ(fresh->LockObject(&changed), S_FALSE);
  EXPECT_EQ(changed, VARIANT_FALSE);
  VARIANT_BOOL locked = VARIANT_TRUE;
  EXPECT_EQ(fresh->get_IsLocked(&locked), S_FALSE);
  EXPECT_EQ(locked, VARIANT_FALSE);
  EXPECT_EQ(fresh->UnLockObject(), S_FALSE);
  EXPECT_TRUE(Sent(u"ObjectLock").empty());

  CComPtr<IUserAsset> map = Asset(7);
  ASSERT_TRUE(map);
  // Both S_OK and S_FALSE are accepted here; whether a lock was really taken is checked through
  // the request and the resource below.
  ASSERT_TRUE(SUCCEEDED(map->LockObject(&changed))) << qv::text::Utf16ToUtf8(Error());
  const std::vector<Entries> locks = Sent(u"ObjectLock");
  ASSERT_EQ(locks.size(), 1u);
  const auto type = std::find_if(locks[0].begin(), locks[0].end(), [](const auto& e) { return e.first == u"TYPE"; });
  // Guards the dereference on the next line in case the record has no TYPE entry.
  ASSERT_NE(type, locks[0].end());
  EXPECT_EQ(type->second, u"RESOURCES");
  // The resource is fetched by a walk of its own and not taken from the asset, so its answer shows
  // that the lock is on the resource.
  CComPtr<IObjectLockingSupport> resource = Face<IObjectLockingSupport>(Resource().get());
  ASSERT_TRUE(resource);
  EXPECT_EQ(resource->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);

  // An item of the asset asks the asset, which asks the resource.
  CComPtr<ISupportAssetRepositoryItems> items = Face<ISupportAssetRepositoryItems>(map.get());
  ASSERT_TRUE(items);
  CComPtr<IDispatch> made;
  ASSERT_EQ(items->get_AssetRepositoryItemFactory(&made), S_OK);
  CComPtr<IAssetRepositoryItemFactory> factory = Face<IAssetRepositoryItemFactory>(made.get());
  ASSERT_TRUE(factory);
  CComPtr<IAssetRepositoryItem> item = Face<IAssetRepositoryItem>(ItemOf(factory.get(), 11).get());
  ASSERT_TRUE(item) << qv::text::Utf16ToUtf8(Error());
  // Set back to false, as the check on the resource left it true and would hide an item that
  // writes nothing.
  locked = VARIANT_FALSE;
  EXPECT_EQ(item->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  EXPECT_EQ(item->UnLockObject(), S_OK);
  EXPECT_EQ(resource->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_FALSE);
}

// Calls a member by name with the arguments in order (taken over).
HRESULT CallByName(IDispatch* object, const char16_t* name, std::vector<VARIANT> args, VARIANT* result) {
  // GetIDsOfNames takes a pointer to non-const text although the name is an input, hence the
  // casts.
  LPOLESTR asked[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(name))};
  DISPID id = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, asked, 1, 0, &id);
  if (SUCCEEDED(hr)) {
    // Automation expects the arguments last first: a call with (a, b) is passed as b, a. Callers
    // can therefore list them in natural order.
    std::reverse(args.begin(), args.end());
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    hr = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
  }
  // Runs after a failed name lookup too, so the arguments are released on every path and the
  // caller must not clear them again.
  for (VARIANT& arg : args) VariantClear(&arg);
  return hr;
}

// Checks the asset's side interfaces through their typed methods first and then reaches the
// content methods by name through IDispatch, as a script would.
TEST_F(UserAssets, TheFacesOfAnAssetEarlyAndLateBound) {
  CComPtr<IUserAsset> map = Asset(7);
  ASSERT_TRUE(map) << qv::text::Utf16ToUtf8(Error());
  CComPtr<ISupportAssetRelations3> relations = Face<ISupportAssetRelations3>(map.get());
  ASSERT_TRUE(relations);
  // The outputs here start with values other than the expected ones, 5 against 0 and BOTH against
  // NONE, so a method that leaves them alone is caught. The size must be set even though the call
  // answers E_NOTIMPL.
  LONG size = 5;
  EXPECT_EQ(relations->GetEntityStorageSize(Arg(u""), 0, &size), E_NOTIMPL);
  EXPECT_EQ(size, 0);
  DEPENDENCIES_TYPE dependencies = DEPENDENCIES_TYPE_BOTH;
  EXPECT_EQ(relations->HasDependencies(VARIANT_FALSE, &dependencies), S_OK);
  EXPECT_EQ(dependencies, DEPENDENCIES_TYPE_NONE);
  CComPtr<IList> using_;
  EXPECT_EQ(relations->get_Using(&using_), S_OK);
  // The version a version-control answer may carry is known, never asked
  // for in a list.
  EXPECT_NE(FieldText(map.get(), u"UAS_VC_VERSION_NUMBER"), u"(failed)");
  ForgetSent();
  CComPtr<IBaseFactory> assets = Assets();
  CComPtr<IList> all;
  BSTR none = SysAllocString(u"");
  ASSERT_EQ(assets->NewList(none, &all), S_OK) << qv::text::Utf16ToUtf8(Error());
  // The filter is an input, so it stays with the caller and is freed here.
  SysFreeString(none);
  const std::vector<Entries> lists = Sent(u"GetSimpleKeyEntity");
  ASSERT_FALSE(lists.empty());
  // Searches the value of each entry in the request, so the column is found wherever the list of
  // fields may stand.
  for (const auto& [name, value] : lists[0]) {
    EXPECT_EQ(value.find(u"UAS_VC_VERSION_NUMBER"), std::u16string::npos) << qv::text::Utf16ToUtf8(name);
  }
  EXPECT_TRUE(Face<IUserAssetFactory>(assets.get()));

  // The content's members by name.
  const std::filesystem::path up = folder_ / "up";
  WriteFile(up / "late.xml", "late");
  VARIANT result;
  VariantInit(&result);
  VARIANT path;
  VariantInit(&path);
  CBstr(Native(up / "late.xml")).CopyToVariant(&path);
  CComPtr<IDispatch> late;
  ASSERT_EQ(map->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
  // The variant's text is handed over with the call and freed in CallByName, so path is not
  // cleared afterwards.
  ASSERT_EQ(CallByName(late.get(), u"UploadUserAsset", {path}, &result), S_OK) << qv::text::Utf16ToUtf8(Error());
  EXPECT_EQ(ReadFile(stored_ / "late.xml"), "late");
  // Removes what the call by name has just uploaded, so the pair shows that both names reach the
  // same content.
  EXPECT_EQ(CallByName(late.get(), u"Clean", {}, &result), S_OK);
  EXPECT_FALSE(std::filesystem::exists(stored_ / "late.xml"));
}

}  // namespace
}  // namespace qv::testing
