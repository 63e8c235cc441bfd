// Resources and resource folders of the sample project at the loopback
// gateway, through the real transport, their files through the project's
// repository:
//
//   folders 1 "Resources" (the root) and 2 "Data" in it
//   resource 5 "Users" (file users.xls) in folder 2
//   relation 1: test 1 uses resource 5
// The site limits a resource's file to 1 kilobyte (TEST_RESOURCE_MAX_SIZE).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "client/core/module/cache_folder.h"
#include "client/core/module/module_settings.h"
#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/entities/defects/repository/storage_service.h"
#include "client/entities/libraries/assets/asset_service.h"
#include "client/entities/libraries/resources/resource_factories.h"
#include "client/entities/libraries/version_control/install.h"
#include "client/framework/factory/application_area_folder_setup.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/field_object/qv_field.h"
#include "client/framework/fields/system_fields_service.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/entity_subtypes.h"
#include "client/idl/factory_lists.h"
#include "client/idl/resources.h"
#include "client/idl/subject_tree.h"
#include "platform/automation/bstr.h"
#include "platform/files/path_conversion.h"
#include "platform/automation/safearray.h"
#include "platform/text/utf.h"
#include "tests/client/framework/automation_wrappers/fake_records_service.h"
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

// Sets up a small project on both sides of the connection: tables, a request handler and a
// repository folder for the server, and registered factories and services with a fake
// customization for the client. Tests fetch resources and folders through the fixture's helpers,
// act on them over COM, and then check the result code, the thread's error text, the requests
// logged since ForgetSent, the stored rows and the files on disk. Changes made directly in the
// store play the part of changes by others; an item already read needs a Refresh to see them.
// TearDown closes the client before the gateway.
constexpr HRESULT kInvalidName = static_cast<HRESULT>(0x800407C6u);     // 1990
constexpr HRESULT kNotPosted = static_cast<HRESULT>(0x800407C8u);       // 1992
constexpr HRESULT kNotInFolder = static_cast<HRESULT>(0x8004200Eu);     // 8206
// The low word is the error number, as in the other codes here: 0x5BA is 1466.
constexpr HRESULT kTooLarge = static_cast<HRESULT>(0x800405BAu);
constexpr HRESULT kCannotRenameRoot = static_cast<HRESULT>(0x80040518u);  // 1304
constexpr HRESULT kWrongCount = static_cast<HRESULT>(0x800403EAu);      // 1002

const gateway::TableSchema& FolderTable() {
  // A static gives the schema one lasting address, so SetUp can loop over pointers to both tables.
  // The key column stands apart from the list of columns, and SetUp therefore adds a field for it
  // separately.
  static const gateway::TableSchema table{u"RESOURCE_FOLDERS",
                                          u"RFO_ID",
                                          {{u"RFO_NAME", ColumnType::kText},
                                           {u"RFO_PARENT_ID", ColumnType::kNumber},
                                           {u"RFO_DESCRIPTION", ColumnType::kText},
                                           {u"RFO_PATH", ColumnType::kText},
                                           {u"RFO_VER_STAMP", ColumnType::kNumber}},
                                          u"RFO_PARENT_ID",
                                          u""};
  return table;
}

const gateway::TableSchema& ResourceTable() {
  // Built the same way as the folder table. The check-out user, the type and the dependency value
  // are ordinary columns, so a test can stage another user's check-out or a changed use by writing
  // them in the store.
  static const gateway::TableSchema table{u"RESOURCES",
                                          u"RSC_ID",
                                          {{u"RSC_NAME", ColumnType::kText},
                                           {u"RSC_FILE_NAME", ColumnType::kText},
                                           {u"RSC_DESCRIPTION", ColumnType::kText},
                                           {u"RSC_PARENT_ID", ColumnType::kNumber},
                                           {u"RSC_CREATED_BY", ColumnType::kText},
                                           {u"RSC_TYPE", ColumnType::kText},
                                           {u"RSC_LOCATION_TYPE", ColumnType::kText},
                                           {u"RSC_HAS_DEPENDENCIES", ColumnType::kNumber},
                                           {u"RSC_VC_CHECKOUT_USER_NAME", ColumnType::kText},
                                           {u"RSC_VER_STAMP", ColumnType::kNumber}},
                                          u"RSC_PARENT_ID",
                                          u""};
  return table;
}

// A kind of resource to which every field belongs.
class ResourceKind final : public CountedObject<IEntitySubtype> {
 public:
  // A count of 0 says that there is no type information, in keeping with the E_NOTIMPL of
  // GetTypeInfo. The members that answer E_NOTIMPL are not needed by the tests; the name and the
  // field relevance below are the two that carry an answer.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT get_ID(BSTR*) override { return E_NOTIMPL; }
  // The caller owns the new string and frees it. The text equals the RSC_TYPE of the sample
  // resource, so a test can tell by it that the right kind was found.
  HRESULT get_Name(BSTR* pVal) override {
    *pVal = SysAllocString(u"Data Table");
    return S_OK;
  }
  HRESULT get_Fields(IList**) override { return E_NOTIMPL; }
  HRESULT GetField(BSTR, IDispatch**) override { return E_NOTIMPL; }
  // Answers yes for any column, so no field of a resource is left out as foreign to its kind.
  HRESULT IsFieldRelevantToSubtype(BSTR, VARIANT_BOOL* pVal) override {
    *pVal = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT GetAttributeValue(BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetAttributeValueByName(BSTR, VARIANT*) override { return E_NOTIMPL; }
};

// Copies the text and frees the BSTR, which lets a test compare a getter's result in one
// expression without leaking it. Null gives an empty text, and SysFreeString accepts null. The
// BSTR must not be used afterwards.
std::u16string Taken(BSTR text) {
  std::u16string value = text ? std::u16string(qv::BstrView(text)) : std::u16string();
  SysFreeString(text);
  return value;
}

// A null item or a failed read gives "(failed)", which stands out in a comparison where an empty
// text could pass for an empty field. CBstr turns the value into text, so a number column is
// compared as text too, such as "2" for a parent id.
std::u16string FieldText(IBaseField* item, const char16_t* field) {
  VARIANT value;
  VariantInit(&value);
  if (!item || FAILED(item->get_Field(Arg(field), &value))) return u"(failed)";
  const std::u16string text = CBstr(value).Str();
  VariantClear(&value);
  return text;
}

// The caller owns the string inside and must clear the VARIANT, or pass it to something that takes
// it over, as CallByName does.
VARIANT TextValue(std::u16string_view text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = qv::AllocBstr(text);
  return value;
}

// A VARIANT array of texts, owned by the caller.
VARIANT TextArray(const std::vector<std::u16string>& texts) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_ARRAY | VT_VARIANT;
  // The vector starts at index 0, so i serves both the array and the texts.
  value.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(texts.size()));
  for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
    VARIANT element = TextValue(texts[static_cast<std::size_t>(i)]);
    // The array takes a copy of the element, so the local one is cleared right after; without that
    // its string would leak.
    SafeArrayPutElement(value.parray, &i, &element);
    VariantClear(&element);
  }
  return value;
}

// Creates the missing folders first and replaces a file that is already there. The stream is a
// temporary and closes at the end of the statement, so the bytes are written out before the caller
// goes on to transfer them.
void WriteFile(const std::filesystem::path& path, std::size_t size, char fill) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(size, fill);
}

// Reads in binary, so sizes and bytes compare exactly. A file that cannot be opened reads as an
// empty string, which fails against the contents the tests expect.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Holds both ends of one connection: store_, requests_ and project_ are the server's side,
// connection_ and the helper functions the client's. The ids used throughout are those of the
// sample rows inserted in SetUp.
class Resources : public TransportGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LoadTransport());
    // Keeps the table that was set before, so that TearDown can put it back.
    previousTypes_ = SetObjectTypeTable(&CObjectTypeManager::Instance());
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
    for (const gateway::TableSchema* table : {&FolderTable(), &ResourceTable()}) {
      // The key column is not in the table's list of columns, so it gets its field here, before
      // the loop over the others.
      customization_->rows.push_back(Field(table->keyColumn.c_str(), table->name.c_str(), plain));
      for (const auto& [column, type] : table->columns) {
        customization_->rows.push_back(Field(column.c_str(), table->name.c_str(), plain));
      }
    }
    customization_->userGroups[u"alice"] = {3};
    customization_->defaultSubtypes[u"RESOURCES"] = u"Data Table";
    // The default kind and the one kind described share a name, so a resource of type "Data Table"
    // finds kind_ as its subtype.
    customization_->subtypes[u"RESOURCES"] = {{u"Data Table", CComPtr<IDispatch>(kind_.get())}};
    maker_->customization = customization_;
    InstallProjectServiceMaker(maker_);
    // The files go through the real repository storage, over the fixture's
    // other services.
    InstallExtendedStorage();
    InstallSystemFields();
    InstallFieldObjectCreator();
    RegisterFactoryClasses();
    InstallAssetServices();
    RegisterResourceFactories();

    // A table has to be known to the store before rows can go into it, so the three tables come
    // first.
    store_.AddTable(FolderTable());
    store_.AddTable(ResourceTable());
    store_.AddTable(gateway::AssetRelationSchema());
    store_.Insert(u"RESOURCE_FOLDERS", 1, {{u"RFO_NAME", u"Resources"}, {u"RFO_PARENT_ID", u"0"}, {u"RFO_VER_STAMP", u"1"}});
    store_.Insert(u"RESOURCE_FOLDERS", 2, {{u"RFO_NAME", u"Data"}, {u"RFO_PARENT_ID", u"1"}, {u"RFO_VER_STAMP", u"1"}});
    // The 2 in RSC_HAS_DEPENDENCIES is what HasDependencies reports as DEPENDENCIES_TYPE_USED_BY,
    // in keeping with the relation inserted next.
    store_.Insert(u"RESOURCES", 5,
                  {{u"RSC_NAME", u"Users"}, {u"RSC_FILE_NAME", u"users.xls"}, {u"RSC_PARENT_ID", u"2"},
                   {u"RSC_TYPE", u"Data Table"}, {u"RSC_LOCATION_TYPE", u"Local"}, {u"RSC_CREATED_BY", u"alice"},
                   {u"RSC_HAS_DEPENDENCIES", u"2"}, {u"RSC_VER_STAMP", u"1"}});
    store_.Insert(u"ASSET_RELATIONS", 1,
                  {{u"ASR_OWNER_ID", u"1"}, {u"ASR_OWNER_TYPE", u"TEST"}, {u"ASR_RELATED_ID", u"5"},
                   {u"ASR_RELATED_TYPE", u"RESOURCES"}, {u"ASR_CONDITION", u"NONE"}, {u"ASR_IS_BROKEN", u"N"}});

    project_ = std::make_unique<gateway::SampleProject>(gateway_,
                                                        std::string(qv::core::ModuleSettings::kDefaultObfuscationKey));
    // The blanks around the 1 belong to the set-up: the limit must still be read as 1 kilobyte,
    // that is 1024 bytes.
    project_->SetSiteParameter(u"TEST_RESOURCE_MAX_SIZE", u" 1 ");
    requests_ = std::make_unique<gateway::EntityRequests>(gateway_, store_, std::vector<gateway::FetchFunction>{},
                                                          gateway::RowLock{u"alice", u"alice-pc"});
    // Folders and resources are listed by their parent column as the owner. Relations are listed
    // by the owner's id together with its type, since an id alone would not tell a test from a
    // resource.
    requests_->ServeSimpleKeyTables(gateway_, {{u"RESOURCE_FOLDERS", u"RFO_PARENT_ID", u""},
                                               {u"RESOURCES", u"RSC_PARENT_ID", u""},
                                               {u"ASSET_RELATIONS", u"ASR_OWNER_ID", u"ASR_OWNER_TYPE"}});
    requests_->ServeVersionStamps(gateway_);
    requests_->ServeAssets(gateway_);
    // The login already talks to the gateway, so it comes after the tables, the handlers and the
    // site limit are in place.
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, connection_, connectionObject_));
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-resources-XXXXXX").string();
    // mkdtemp writes the final name into pattern, so folder_ is set only after it has succeeded.
    // If the set-up stops before that, folder_ stays empty and TearDown removes nothing.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // Leaves the requests of the login out of what the tests count.
    ForgetSent();
  }
  void TearDown() override {
    // The client goes first, while the gateway still runs and can answer the disconnect. The
    // condition covers a set-up that stopped before the login.
    if (connection_) {
      connection_->DisconnectProject();
      connection_->ReleaseConnection();
      connection_.Release();
    }
    // The gateway stops before requests_ and project_ go, because both serve its requests and must
    // not vanish while one could still arrive.
    gateway_.Stop();
    requests_.reset();
    project_.reset();
    std::error_code error;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // keep the steps below from running.
    if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    // Takes the registrations back in the reverse order of SetUp: resource factories, asset
    // services, factory classes, then the service maker and the type table.
    UnregisterResourceFactories();
    RemoveAssetServices();
    UnregisterFactoryClasses();
    InstallProjectServiceMaker(nullptr);
    SetObjectTypeTable(previousTypes_);
    CoUninitialize();
  }

  // Gives the requests for one function since the last ForgetSent, oldest first, each as its
  // entries in the order they were sent. The entries come from the record text in the call's first
  // argument, and log items without a call are passed over. Because order is kept, a test can
  // compare a whole request with one expected list.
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
  // Only moves the mark. The log keeps its requests, and Sent starts reading at the mark.
  void ForgetSent() { seen_ = gateway_.Log().Requests().size(); }

  // Gives an empty pointer when the getter fails, hands out nothing, or the object does not answer
  // the interface I, so a test needs a single check on the result.
  template <class I>
  CComPtr<I> ConnectionFactory(HRESULT (IQvConnection13::*getter)(IDispatch**)) {
    CComPtr<IDispatch> made;
    CComPtr<I> face;
    if (SUCCEEDED((connection_.get()->*getter)(&made)) && made) {
      made->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
    }
    return face;
  }
  // Accepts a null factory, so a lookup that failed earlier simply ends in an empty pointer:
  // Resource(5) is empty if folder 2 could not be reached.
  template <class I>
  static CComPtr<I> ItemOf(IBaseFactory* factory, LONG id) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = id;
    CComPtr<IDispatch> item;
    CComPtr<I> face;
    if (factory && SUCCEEDED(factory->get_Item(key, &item)) && item) {
      item->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
    }
    return face;
  }
  // The folder's own factories.
  CComPtr<INBResourceFolder> Folder(LONG id) {
    CComPtr<INBResourceFolderFactory> folders =
        ConnectionFactory<INBResourceFolderFactory>(&IQvConnection13::get_NBResourceFolderFactory);
    return ItemOf<INBResourceFolder>(folders.get(), id);
  }
  // The factory comes from the folder and not from the connection, so what it adds and lists has
  // that folder as its owner: for folder 2 a post carries OWNER_ID 2.
  CComPtr<INBResourceFactory> ResourcesIn(LONG folderId) {
    CComPtr<INBResourceFolder> folder = Folder(folderId);
    CComPtr<IDispatch> made;
    CComPtr<INBResourceFactory> factory;
    if (folder && SUCCEEDED(folder->get_NBResourceFactory(&made)) && made) {
      made->QueryInterface(INBResourceFactory::kIid, reinterpret_cast<void**>(&factory));
    }
    return factory;
  }
  // Looks in folder 2, where the sample resource and the ones that tests insert all lie. A
  // resource in another folder needs ResourcesIn with that folder's id.
  CComPtr<INBResource> Resource(LONG id) { return ItemOf<INBResource>(ResourcesIn(2).get(), id); }
  // The storage interface brings its own reference, so the resource passed in may be a temporary,
  // as in StorageOf(Resource(5).get()).
  static CComPtr<IResourceStorage> StorageOf(IUnknown* resource) {
    CComPtr<IResourceStorage> storage;
    if (resource) resource->QueryInterface(IResourceStorage::kIid, reinterpret_cast<void**>(&storage));
    return storage;
  }
  // VT_NULL makes a resource in folder 2 that is not posted yet, unlike the array form of AddItem,
  // which posts at once. Its files cannot be moved until it is posted.
  CComPtr<INBResource> NewResource() {
    CComPtr<INBResourceFactory> factory = ResourcesIn(2);
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    CComPtr<IDispatch> made;
    CComPtr<INBResource> resource;
    if (factory && SUCCEEDED(factory->AddItem(none, &made)) && made) {
      made->QueryInterface(INBResource::kIid, reinterpret_cast<void**>(&resource));
    }
    return resource;
  }
  // The COM members take UTF-16 text, while the file system path is UTF-8 here.
  std::u16string Native(const std::filesystem::path& path) { return qv::text::Utf8ToUtf16(path.string()); }

  // Declared before requests_, which works on it, and therefore destroyed after it.
  gateway::ProjectStore store_{{u"alice", u"2026-12-14"}};
  std::unique_ptr<gateway::SampleProject> project_;
  std::unique_ptr<gateway::EntityRequests> requests_;
  std::shared_ptr<FactoryCustomization> customization_ = std::make_shared<FactoryCustomization>();
  std::shared_ptr<FakeServiceMaker> maker_ = std::make_shared<FakeServiceMaker>();
  CComPtr<IQvConnection13> connection_;
  // Set by OpenSampleProject together with connection_. It is a plain pointer that keeps nothing
  // alive, so it is good only as long as connection_ is held.
  CQvConnection* connectionObject_ = nullptr;
  IObjectTypeTable* previousTypes_ = nullptr;
  std::filesystem::path folder_;
  // The index of the first logged request that Sent still reports.
  std::size_t seen_ = 0;
  CComPtr<IDispatch> kind_{new ResourceKind()};
};

TEST_F(Resources, NamesAreTrimmedAndFileNamesArePlainNames) {
  CComPtr<INBResource> resource = NewResource();
  ASSERT_TRUE(resource) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<IBaseField> fields;
  ASSERT_EQ(resource->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)), S_OK);
  // A new resource is the user's and keeps its file in the repository.
  EXPECT_EQ(FieldText(fields.get(), u"RSC_LOCATION_TYPE"), u"Local");
  EXPECT_EQ(FieldText(fields.get(), u"RSC_CREATED_BY"), u"alice");
  EXPECT_EQ(FieldText(fields.get(), u"RSC_PARENT_ID"), u"2");

  struct Case {
    const char16_t* put;
    HRESULT result;
    const char16_t* error;
    const char16_t* stored;
  };
  // The cases run on one resource, and their order matters: the three refusals must leave the
  // stored name empty, and only the last one fills it. The blanks go before the check, so " a/b "
  // is reported as a/b, and three blanks as an empty name.
  const Case cases[] = {
      {u" a/b ", kInvalidName, u"a/b is not a valid name for a resource.", u""},
      {u"   ", kInvalidName, u" is not a valid name for a resource.", u""},
      {u"..\\x.xls", kInvalidName, u"..\\x.xls is not a valid name for a resource.", u""},
      // Trimmed, and the resource without a name takes the file's.
      {u" x.xls ", S_OK, u"", u"x.xls"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resource->put_FileName(Arg(c.put)), c.result)
        << qv::text::Utf16ToUtf8(c.put) << " " << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    // The error text is taken after a failure only; after a success an empty text stands in for
    // it, to match the case.
    EXPECT_EQ(FAILED(c.result) ? TakeThreadErrorDescription() : std::u16string(), c.error);
    BSTR stored = nullptr;
    // Any success code will do here, since the file name is still empty after the refused cases.
    EXPECT_TRUE(SUCCEEDED(resource->get_FileName(&stored)));
    EXPECT_EQ(Taken(stored), c.stored) << qv::text::Utf16ToUtf8(c.put);
  }
  BSTR name = nullptr;
  EXPECT_TRUE(SUCCEEDED(resource->get_Name(&name)));
  EXPECT_EQ(Taken(name), u"x.xls");
  // A name the resource has is kept; a name put is trimmed.
  EXPECT_EQ(resource->put_Name(Arg(u"  Sheet  ")), S_OK);
  EXPECT_EQ(resource->put_FileName(Arg(u"y.xls")), S_OK);
  EXPECT_EQ(resource->get_Name(&name), S_OK);
  EXPECT_EQ(Taken(name), u"Sheet");

  // Nothing moves before it is posted.
  CComPtr<IResourceStorage> storage = StorageOf(resource.get());
  ASSERT_TRUE(storage);
  // The server keeps a resource's files in a folder named by its id, such as resources/5, and an
  // unposted resource has no such folder. Upload, download and Clean are therefore all refused
  // with the same code.
  EXPECT_EQ(storage->UploadResource(Arg(Native(folder_)), VARIANT_TRUE), kNotPosted);
  EXPECT_EQ(TakeThreadErrorDescription(),
            u"The resource must be saved (posted) before it can be uploaded to the Orvalinth Platform.");
  BSTR root = nullptr;
  EXPECT_EQ(storage->DownloadResource(Arg(u""), VARIANT_TRUE, &root), kNotPosted);
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(storage->Clean(), kNotPosted);
}

TEST_F(Resources, AFileGoesToTheRepositoryAndComesBackWithinTheSitesLimit) {
  CComPtr<INBResource> users = Resource(5);
  ASSERT_TRUE(users) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<IResourceStorage> storage = StorageOf(users.get());
  ASSERT_TRUE(storage);
  const std::filesystem::path up = folder_ / "up";
  // Exactly the limit (1 kilobyte) passes.
  WriteFile(up / "users.xls", 1024, 'a');
  // The argument is a folder. The file in it is found by the resource's RSC_FILE_NAME, here
  // users.xls.
  ASSERT_EQ(storage->UploadResource(Arg(Native(up)), VARIANT_TRUE), S_OK)
      << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(Sent(u"UpdateVerStamp"), (std::vector<Entries>{{{u"TABLE_NAME", u"RESOURCES"}, {u"IDS", u"5"}}}));
  // A successful upload raises the resource's version stamp on the server, here from 1 to 2.
  EXPECT_EQ(requests_->Stored(u"RESOURCES", 5, u"RSC_VER_STAMP"), u"2");
  // The repository keeps the file below the resource's id, so the name alone need not be unique
  // among resources.
  const std::filesystem::path stored = project_->RepositoryFolder() / "resources" / "5" / "users.xls";
  EXPECT_EQ(ReadFile(stored), std::string(1024, 'a'));

  // Into a new folder, and the same.
  const std::filesystem::path down = folder_ / "down";
  std::filesystem::create_directories(down);
  BSTR root = nullptr;
  ASSERT_EQ(storage->DownloadResource(Arg(Native(down)), VARIANT_TRUE, &root), S_OK)
      << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  SysFreeString(root);
  EXPECT_EQ(ReadFile(down / "users.xls"), std::string(1024, 'a'));

  // One byte over the limit is refused; the stored file stays.
  ForgetSent();
  // The size trips the limit, and the different letter would show it if the stored file had been
  // replaced all the same.
  WriteFile(up / "users.xls", 1025, 'b');
  EXPECT_EQ(storage->UploadResource(Arg(Native(up)), VARIANT_TRUE), kTooLarge);
  EXPECT_EQ(TakeThreadErrorDescription(), u"File exceeds permitted size.");
  EXPECT_EQ(ReadFile(stored), std::string(1024, 'a'));
  // A refused upload must not raise the version stamp either, or the row would claim a change that
  // never reached the repository.
  EXPECT_TRUE(Sent(u"UpdateVerStamp").empty());
  // A folder without the resource's file has nothing to upload.
  std::filesystem::create_directories(folder_ / "empty");
  EXPECT_EQ(storage->UploadResource(Arg(Native(folder_ / "empty")), VARIANT_TRUE), kNotInFolder);
  EXPECT_EQ(TakeThreadErrorDescription(),
            u"The external resource could not be uploaded to the NimBrel server repository.");

  // A file name the server holds that is no plain name is refused before
  // any folder is joined to it.
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"RESOURCES", 5, u"RSC_FILE_NAME", u"..\\..\\x"); });
  CComPtr<IBaseField> fields;
  ASSERT_EQ(users->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)), S_OK);
  // The resource object holds the row it read before, so the changed file name counts only from
  // this refresh on.
  ASSERT_TRUE(SUCCEEDED(fields->Refresh()));
  EXPECT_EQ(storage->DownloadResource(Arg(Native(down)), VARIANT_TRUE, &root), kInvalidName);
  EXPECT_EQ(TakeThreadErrorDescription(), u"..\\..\\x is not a valid name for a resource.");
}

// A download clears stale copies from the resource's own cache folder
// only: a folder the caller names keeps every file and folder it held.
TEST_F(Resources, ADownloadKeepsEverythingElseInTheCallersFolder) {
  CComPtr<IResourceStorage> storage = StorageOf(Resource(5).get());
  ASSERT_TRUE(storage) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  // Puts the file straight into the repository, so that the test depends on the download alone and
  // not on an upload before it.
  WriteFile(project_->RepositoryFolder() / "resources" / "5" / "users.xls", 10, 'u');
  // Into the cache folder first: the root the download answers.
  BSTR root = nullptr;
  ASSERT_EQ(storage->DownloadResource(Arg(u""), VARIANT_TRUE, &root), S_OK)
      << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  // The download answers the folder in the client's own path form. ToNativePath and the conversion
  // to UTF-8 turn it into a path that the file functions here can open.
  const std::filesystem::path cache = qv::text::Utf16ToUtf8(qv::sys::ToNativePath(Taken(root)));
  ASSERT_EQ(ReadFile(cache / "users.xls"), std::string(10, 'u'));

  const std::filesystem::path mine = folder_ / "mine";
  const std::filesystem::path above = cache.parent_path();
  // holdsCache says whether the caller's folder is the cache folder or lies above it, and kept
  // lists the files that must still be there after the download.
  struct Case {
    const char* label;
    std::filesystem::path folder;
    bool holdsCache;
    std::vector<std::filesystem::path> kept;
  };
  const Case cases[] = {
      {"a folder of its own", mine, false, {mine / "notes.txt", mine / "old.xls", mine / "sub" / "deep.txt"}},
      // The cache folder lies in the folder named: nothing in it goes
      // either.
      {"the cache's own folder", cache, true, {cache / "stale.xls"}},
      {"a folder above the cache", above, true, {above / "notes.txt", cache / "stale.xls"}},
  };
  for (const Case& c : cases) {
    // Three bytes of k let the check below tell a file that was kept from one that was emptied or
    // written anew.
    for (const std::filesystem::path& file : c.kept) WriteFile(file, 3, 'k');
    // A stale copy in the cache folder goes when the cache is not in the
    // caller's folder.
    if (!c.holdsCache) WriteFile(cache / "stale.xls", 3, 's');
    ASSERT_EQ(storage->DownloadResource(Arg(Native(c.folder)), VARIANT_TRUE, &root), S_OK)
        << c.label << ": " << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    SysFreeString(root);
    // The resource's file must also arrive in the caller's folder, so keeping the other files is
    // not the result of a download that did nothing.
    EXPECT_EQ(ReadFile(c.folder / "users.xls"), std::string(10, 'u')) << c.label;
    for (const std::filesystem::path& file : c.kept) EXPECT_EQ(ReadFile(file), "kkk") << c.label << ": " << file;
    if (!c.holdsCache) {
      EXPECT_FALSE(std::filesystem::exists(cache / "stale.xls")) << c.label;
    }
  }
}

// The transfer names the file in filter texts without quoting: a name
// they would read as several names, or as an exclude list, is refused
// before anything on either side is deleted.
TEST_F(Resources, AFileNameNoTransferCanCarryIsRefusedBeforeAnythingIsDeleted) {
  CComPtr<INBResource> users = Resource(5);
  ASSERT_TRUE(users) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<IResourceStorage> storage = StorageOf(users.get());
  ASSERT_TRUE(storage);
  const std::filesystem::path stored = project_->RepositoryFolder() / "resources" / "5";
  // The first name would be read as the two names "a" and "b.xls". The second holds " -x ", which
  // would open an exclude list.
  for (const char16_t* name : {u"a,b.xls", u"a -x b.xls"}) {
    const std::string label = qv::text::Utf16ToUtf8(name);
    requests_->Update([&](gateway::ProjectStore& store) { store.Update(u"RESOURCES", 5, u"RSC_FILE_NAME", name); });
    CComPtr<IBaseField> fields;
    ASSERT_EQ(users->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields)), S_OK);
    // Brings the name just written in the store into the client's object; without it the check
    // would still see the name from before.
    ASSERT_TRUE(SUCCEEDED(fields->Refresh()));
    // The server's copy of that name, and the new one to go up.
    WriteFile(stored / label, 5, 'o');
    const std::filesystem::path up = folder_ / "up";
    // The copy to send is all n and the server's copy is all o, so "ooooo" below shows that the
    // stored file was neither deleted nor replaced.
    WriteFile(up / label, 5, 'n');
    ForgetSent();
    EXPECT_EQ(storage->UploadResource(Arg(Native(up)), VARIANT_TRUE), kInvalidName) << label;
    EXPECT_EQ(TakeThreadErrorDescription(), std::u16string(name) + u" is not a valid name for a resource.") << label;
    EXPECT_EQ(ReadFile(stored / label), "ooooo") << label;
    // The refusal must come before the request that deletes the server's files, so not even an
    // attempt may show up in the log.
    EXPECT_TRUE(Sent(u"DeleteRepositoryFiles").empty()) << label;
    BSTR root = nullptr;
    EXPECT_EQ(storage->DownloadResource(Arg(Native(folder_ / "down")), VARIANT_TRUE, &root), kInvalidName) << label;
    // SysFreeString accepts null, so this holds whether or not the refused download wrote a root.
    SysFreeString(root);
  }
}

TEST_F(Resources, FoldersKeepTheRootsNameAndAreMadeOnTheServerByName) {
  CComPtr<INBResourceFolder> root = Folder(1);
  ASSERT_TRUE(root) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(root->put_Name(Arg(u"Files")), kCannotRenameRoot);
  EXPECT_EQ(TakeThreadErrorDescription(), u"You cannot rename the root folder.");
  // The root's own name in different case counts as no renaming and is accepted.
  EXPECT_EQ(root->put_Name(Arg(u"RESOURCES")), S_OK);
  CComPtr<ISysTreeNode2> node;
  ASSERT_EQ(root->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&node)), S_OK);
  LONG type = 0;
  EXPECT_EQ(node->get_Type(&type), S_OK);
  EXPECT_EQ(type, 10);
  // A folder's name is trimmed.
  CComPtr<INBResourceFolder> data = Folder(2);
  ASSERT_TRUE(data);
  // The name is put but not posted, so the trimming read back below happens in the client.
  EXPECT_EQ(data->put_Name(Arg(u"  Tables  ")), S_OK);
  BSTR name = nullptr;
  EXPECT_EQ(data->get_Name(&name), S_OK);
  EXPECT_EQ(Taken(name), u"Tables");

  CComPtr<IDispatch> made;
  ASSERT_EQ(root->get_NBResourceFolderFactory(&made), S_OK);
  CComPtr<INBResourceFolderFactory> below;
  ASSERT_EQ(made->QueryInterface(INBResourceFolderFactory::kIid, reinterpret_cast<void**>(&below)), S_OK);
  VARIANT docs = TextValue(u"Docs");
  CComPtr<IDispatch> added;
  // A text alone is enough for this factory, because it belongs to the root: the root's id 1
  // becomes the OWNER_ID. The folder is posted within AddItem, with no Post call.
  ASSERT_EQ(below->AddItem(docs, &added), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  VariantClear(&docs);
  const std::vector<Entries> posted = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (Entries{{u"TABLE_NAME", u"RESOURCE_FOLDERS"}, {u"OWNER_ID", u"1"}, {u"RFO_NAME", u"Docs"}}));
  CComPtr<INBResourceFolder> folder;
  ASSERT_TRUE(added);
  ASSERT_EQ(added->QueryInterface(INBResourceFolder::kIid, reinterpret_cast<void**>(&folder)), S_OK);
  EXPECT_EQ(folder->get_Name(&name), S_OK);
  EXPECT_EQ(Taken(name), u"Docs");
  VARIANT empty = TextValue(u"");
  // Gives up the first folder, so that the pointer is empty when it serves as an out slot again.
  added.Release();
  EXPECT_EQ(below->AddItem(empty, &added), E_INVALIDARG);
  VariantClear(&empty);

  // Whether a folder tree's resources are used: resource 5 is.
  CComPtr<IContainsSupportAssetRelations> contained;
  ASSERT_EQ(below->QueryInterface(IContainsSupportAssetRelations::kIid, reinterpret_cast<void**>(&contained)), S_OK);
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 5;
  VARIANT_BOOL used = VARIANT_FALSE;
  ForgetSent();
  // The key is passed on as IDS, with folders as the container type and resources as the contained
  // type. Relation 1, in which a test uses resource 5, makes the answer true.
  EXPECT_EQ(contained->get_ContainsUsedBy(key, &used), S_OK);
  EXPECT_EQ(used, VARIANT_TRUE);
  EXPECT_EQ(Sent(u"GetContainsAssetRelations"),
            (std::vector<Entries>{{{u"CONTAINER_ASSET_TYPE", u"RESOURCE_FOLDERS"},
                                   {u"CONTAINED_ASSET_TYPE", u"RESOURCES"},
                                   {u"IDS", u"5"},
                                   {u"USEDBY", u"Y"}}}));
}

TEST_F(Resources, TheResourceFactoryMakesNamedResourcesAndAsksAtItsBaseline) {
  CComPtr<INBResourceFactory> factory = ResourcesIn(2);
  ASSERT_TRUE(factory) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  struct Case {
    std::vector<std::u16string> array;
    HRESULT result;
  };
  // The array must hold exactly a name and a kind. Three elements or one fail with the wrong
  // count; an empty name fails as an invalid argument although the count is right.
  const Case refused[] = {{{u"a", u"b", u"c"}, kWrongCount}, {{u"a"}, kWrongCount}, {{u"", u"Data Table"}, E_INVALIDARG}};
  for (const Case& c : refused) {
    VARIANT array = TextArray(c.array);
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->AddItem(array, &item), c.result);
    // A refused call must leave the out slot empty.
    EXPECT_EQ(item.get(), nullptr);
    VariantClear(&array);
  }
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
  VARIANT array = TextArray({u"Accounts", u"Data Table"});
  CComPtr<IDispatch> item;
  ASSERT_EQ(factory->AddItem(array, &item), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  VariantClear(&array);
  // The whole request is compared, order included. The caller gave the name and the kind; the
  // owner comes from the factory's folder, and the location type and the creator are filled in by
  // the client.
  EXPECT_EQ(Sent(u"PostSimpleKeyEntity"),
            (std::vector<Entries>{{{u"TABLE_NAME", u"RESOURCES"},
                                   {u"OWNER_ID", u"2"},
                                   {u"RSC_NAME", u"Accounts"},
                                   {u"RSC_LOCATION_TYPE", u"Local"},
                                   {u"RSC_CREATED_BY", u"alice"},
                                   {u"RSC_TYPE", u"Data Table"}}}));
  CComPtr<INBResource> accounts;
  ASSERT_TRUE(item);
  ASSERT_EQ(item->QueryInterface(INBResource::kIid, reinterpret_cast<void**>(&accounts)), S_OK);
  BSTR type = nullptr;
  EXPECT_EQ(accounts->get_ResourceType(&type), S_OK);
  EXPECT_EQ(Taken(type), u"Data Table");

  // The lists under a baseline name it after the owner's entries; the
  // lists kept before are dropped.
  CComPtr<_IBaseFactory> cached;
  ASSERT_EQ(factory->QueryInterface(_IBaseFactory::kIid, reinterpret_cast<void**>(&cached)), S_OK);
  struct Listed {
    LONG baseline;
    const char16_t* sent;  // null: no BASELINE_ID
  };
  // Baseline 3 must appear as BASELINE_ID 3 in the last entry, and 0 takes the override away, so
  // the entry is absent. Both rounds use the same empty filter and still send a request, which
  // shows that setting the baseline drops the list kept before.
  for (const Listed& l : {Listed{3, u"3"}, Listed{0, nullptr}}) {
    ASSERT_EQ(factory->put_OverrideOwnerBaselineId(l.baseline), S_OK);
    ForgetSent();
    CComPtr<IList> list;
    ASSERT_EQ(factory->NewList(Arg(u""), &list), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    const std::vector<Entries> lists = Sent(u"GetSimpleKeyEntity");
    ASSERT_FALSE(lists.empty());
    // The baseline is looked for in the last entry only, since it follows the owner's entries when
    // it is there.
    const bool named = lists[0].back().first == u"BASELINE_ID";
    EXPECT_EQ(named, l.sent != nullptr) << l.baseline;
    if (named && l.sent) {
      EXPECT_EQ(lists[0].back().second, l.sent);
    }
  }
  // The list of no filter is kept under "[empty]" until removed.
  ForgetSent();
  CComPtr<IList> again;
  // The last round of the loop has just fetched the list for this filter, so it comes from the
  // cache and nothing is sent.
  ASSERT_EQ(factory->NewList(Arg(u""), &again), S_OK);
  EXPECT_TRUE(Sent(u"GetSimpleKeyEntity").empty());
  EXPECT_EQ(cached->RemoveCachedList(Arg(u"[empty]")), S_OK);
  again.Release();
  // With the kept list removed, the same call has to ask the server again, exactly once.
  ASSERT_EQ(factory->NewList(Arg(u""), &again), S_OK);
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), 1u);
}


// Calls a member by name with the arguments in order (taken over).
HRESULT CallByName(IDispatch* object, const char16_t* name, std::vector<VARIANT> args, VARIANT* result) {
  // GetIDsOfNames takes its names without const, hence the casts; the text is a literal and must
  // not be written to.
  LPOLESTR asked[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(name))};
  DISPID id = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, asked, 1, 0, &id);
  if (SUCCEEDED(hr)) {
    // DISPPARAMS holds the arguments last first. For Download, the list "NONE", 2 goes in as 2,
    // "NONE".
    std::reverse(args.begin(), args.end());
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    hr = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
  }
  // The caller has given the arguments up, so they are cleared even when the name was not found
  // and no call was made.
  for (VARIANT& arg : args) VariantClear(&arg);
  return hr;
}

TEST_F(Resources, AResourceDownloadsItsAssetsAndTellsItsDependenciesEarlyAndLateBound) {
  WriteFile(project_->RepositoryFolder() / "resources" / "5" / "users.xls", 12, 'u');
  const std::filesystem::path cache = folder_ / "cache";
  std::filesystem::create_directories(cache);
  // Sends the client's cache to a folder of this test, so that the walk further down finds only
  // what this test downloaded.
  qv::core::SetConfiguredCacheFolder(qv::sys::ToServerPath(Native(cache)));
  CFrec part;
  part.Add(u"PART_PATH", u"users.xls");
  CFrec asset;
  asset.Add(u"ASSET_TYPE", u"RESOURCES");
  asset.Add(u"ASSET_SERVER_PATH", u"\\\\sample\\repository\\resources\\5");
  // The answer is nested: the part's record is written as text and becomes one entry of the
  // asset's record. Together they tell the client to fetch users.xls from the resource's server
  // folder.
  asset.Add(u"ASSET_PARTS", part.WriteText());
  requests_->SetDownloadAssetInfo(asset.WriteText().Str(), u"<assets/>");
  CComPtr<INBResource> users = Resource(5);
  ASSERT_TRUE(users) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<ISupportAssetRelations2> assets;
  ASSERT_EQ(users->QueryInterface(ISupportAssetRelations2::kIid, reinterpret_cast<void**>(&assets)), S_OK);
  // A resource answers the storage-size face without counting: only tests
  // tell the size of their stored files.
  CComPtr<ISupportAssetRelations3> sized;
  ASSERT_EQ(users->QueryInterface(ISupportAssetRelations3::kIid, reinterpret_cast<void**>(&sized)), S_OK);
  LONG total = -1;
  // total starts at -1, so the 0 below shows that the slot is written even though the call answers
  // E_NOTIMPL.
  EXPECT_EQ(sized->GetEntityStorageSize(Arg(u"NONE"), 2, &total), E_NOTIMPL);
  EXPECT_EQ(total, 0);

  BSTR xml = nullptr;
  ASSERT_EQ(assets->Download(Arg(u"NONE"), 2, &xml), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  // The text set as the second argument of SetDownloadAssetInfo comes back from Download as it was
  // given.
  EXPECT_EQ(Taken(xml), u"<assets/>");
  EXPECT_EQ(Sent(u"GetDownloadAssetInfo"),
            (std::vector<Entries>{
                {{u"ASSET_TYPE", u"RESOURCES"}, {u"ASSET_ID", u"5"}, {u"CONDITION", u"NONE"}, {u"FILTER", u"2"}}}));
  std::vector<std::uintmax_t> sizes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(cache)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && (name == "users.xls" || name.ends_with("\\users.xls"))) {
      sizes.push_back(entry.file_size());
    }
  }
  EXPECT_EQ(sizes, (std::vector<std::uintmax_t>{12}));

  // Resource 5 is used by test 1; a change on the server shows when read
  // afresh.
  DEPENDENCIES_TYPE dependencies = DEPENDENCIES_TYPE_NONE;
  // VARIANT_FALSE answers from the row already read. That is why the second call still says
  // USED_BY after the server's value went to 0, and the late-bound call with VARIANT_TRUE below is
  // the one that finds NONE.
  EXPECT_EQ(assets->HasDependencies(VARIANT_FALSE, &dependencies), S_OK);
  EXPECT_EQ(dependencies, DEPENDENCIES_TYPE_USED_BY);
  requests_->Update([](gateway::ProjectStore& store) { store.Update(u"RESOURCES", 5, u"RSC_HAS_DEPENDENCIES", u"0"); });
  EXPECT_EQ(assets->HasDependencies(VARIANT_FALSE, &dependencies), S_OK);
  EXPECT_EQ(dependencies, DEPENDENCIES_TYPE_USED_BY);

  CComPtr<IDispatch> late;
  ASSERT_EQ(users->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
  VARIANT result;
  VariantInit(&result);
  VARIANT refresh;
  VariantInit(&refresh);
  refresh.vt = VT_BOOL;
  refresh.boolVal = VARIANT_TRUE;
  ASSERT_EQ(CallByName(late.get(), u"HasDependencies", {refresh}, &result), S_OK);
  // Late binding has no enumeration type to give, so the dependencies arrive as a VT_I4.
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, DEPENDENCIES_TYPE_NONE);
  VariantClear(&result);
  ForgetSent();
  VARIANT mask;
  VariantInit(&mask);
  mask.vt = VT_I4;
  mask.lVal = 2;
  // The arguments are written in the order of the early-bound call, and CallByName takes over the
  // string made here.
  ASSERT_EQ(CallByName(late.get(), u"Download", {TextValue(u"NONE"), mask}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(CBstr(result).Str(), u"<assets/>");
  VariantClear(&result);
  EXPECT_EQ(Sent(u"GetDownloadAssetInfo").size(), 1u);
  LPOLESTR sizeName[] = {const_cast<LPOLESTR>(u"GetEntityStorageSize")};
  DISPID sizeId = DISPID_UNKNOWN;
  // Only the lookup is tested: the member has a name for late binding even though calling it
  // answers E_NOTIMPL for a resource.
  EXPECT_EQ(late->GetIDsOfNames(IID_NULL, sizeName, 1, 0, &sizeId), S_OK);
  // Takes the test's folder out of the setting, because TearDown deletes that folder.
  qv::core::SetConfiguredCacheFolder(u"");
}

// ---- the faces a resource shares with the framework's other entities, the
// application areas' folder, the filtered folder tree, the application-area
// script's storage and version control.

std::vector<LONG> IdsOf(IList* list) {
  // Collects the ids in the order of the list, whose items count from 1. An item that cannot be
  // read, or whose id does not convert to a number, is left out, so a test sees it as a list that
  // is too short.
  std::vector<LONG> ids;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return ids;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    VARIANT id;
    VariantInit(&id);
    CComPtr<IBaseField> field;
    if (SUCCEEDED(list->get_Item(i, &item)) && item.vt == VT_DISPATCH &&
        SUCCEEDED(item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field))) &&
        SUCCEEDED(field->get_ID(&id)) && SUCCEEDED(VariantChangeType(&id, &id, 0, VT_I4))) {
      ids.push_back(id.lVal);
    }
    VariantClear(&id);
    VariantClear(&item);
  }
  return ids;
}

// Whether any entry of the request holds the text.
bool Names(const Entries& request, std::u16string_view text) {
  // Looks at the values, not at the names of the entries, and a part of a value is enough. That
  // suits requests whose filters or columns are packed into the text of a single entry.
  return std::any_of(request.begin(), request.end(),
                     [&](const auto& entry) { return entry.second.find(text) != std::u16string::npos; });
}

TEST_F(Resources, AResourceTellsItsKindAndItsAuditAndIsMailedAsTheOtherEntitiesAre) {
  CComPtr<INBResource> users = Resource(5);
  ASSERT_TRUE(users) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());

  // Its kind is its RSC_TYPE, as the project's customization describes it.
  CComPtr<ISubtypedEntity> subtyped;
  ASSERT_EQ(users->QueryInterface(ISubtypedEntity::kIid, reinterpret_cast<void**>(&subtyped)), S_OK);
  CComPtr<IDispatch> kind;
  // The resource's RSC_TYPE is "Data Table", and the customization set up by the fixture leads
  // from there to kind_.
  ASSERT_EQ(subtyped->get_EntitySubtype(&kind), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<IEntitySubtype> named;
  ASSERT_TRUE(kind);
  ASSERT_EQ(kind->QueryInterface(IEntitySubtype::kIid, reinterpret_cast<void**>(&named)), S_OK);
  BSTR name = nullptr;
  EXPECT_EQ(named->get_Name(&name), S_OK);
  EXPECT_EQ(Taken(name), u"Data Table");

  // Its audit factories are the records service's, for this resource.
  CComPtr<IAuditable> audited;
  ASSERT_EQ(users->QueryInterface(IAuditable::kIid, reinterpret_cast<void**>(&audited)), S_OK);
  // The records service is shared beyond this resource, so the one found is kept here and put back
  // once the checks with no service and with the fake are done.
  const std::shared_ptr<IEntityRecordsService> before = EntityRecordsService();
  SetEntityRecordsService(nullptr);
  IDispatch* stale = kind.get();  // not owned: the slot is written over
  EXPECT_EQ(audited->get_AuditRecordFactory(&stale), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(stale, nullptr);
  CComPtr<IDispatch> factory;
  const auto records = std::make_shared<FakeRecordsService>();
  // Any object can play the factory. The resource must hand out what the service gives, so
  // pointers are compared and nothing is called on it.
  records->handedOut = kind.get();
  SetEntityRecordsService(records);
  EXPECT_EQ(audited->get_AuditRecordFactory(&factory), S_OK);
  EXPECT_EQ(factory.get(), kind.get());
  factory.Release();
  EXPECT_EQ(audited->get_AuditPropertyFactory(&factory), S_OK);
  EXPECT_EQ(factory.get(), kind.get());
  // The fake notes its calls in order: one for each getter, and none from the attempt made while
  // no service was set.
  ASSERT_EQ(records->Texts(), (std::vector<std::u16string>{u"AuditRecordFactory", u"AuditPropertyFactory"}));
  // Both factories must be asked for on behalf of the same entity, and an entity must be given at
  // all.
  EXPECT_TRUE(records->calls[0].entity != nullptr && records->calls[0].entity == records->calls[1].entity);
  EXPECT_TRUE(records->calls[0].withSession);
  SetEntityRecordsService(before);

  // Mail goes to the entity's mail, by either face; the server composes
  // mail of no resource, so nothing is sent.
  CComPtr<IMailableEntity> mailable;
  ASSERT_EQ(users->QueryInterface(IMailableEntity::kIid, reinterpret_cast<void**>(&mailable)), S_OK);
  CComPtr<IBaseFieldExMail> ownMail;
  ASSERT_EQ(users->QueryInterface(IBaseFieldExMail::kIid, reinterpret_cast<void**>(&ownMail)), S_OK);
  constexpr HRESULT kNotMailable = static_cast<HRESULT>(0x80040000u + 1081);
  // The two interfaces have a Mail of their own each, so both are called, then MailEx. A braced
  // list is evaluated from left to right, so the error text read below is the one left by MailEx.
  const std::vector<HRESULT> mailed = {
      mailable->Mail(Arg(u"bob"), Arg(u""), 0, Arg(u"Look"), Arg(u"")),
      ownMail->Mail(Arg(u"bob"), Arg(u""), 0, Arg(u"Look"), Arg(u"")),
      mailable->MailEx(Arg(u"bob"), Arg(u""), Arg(u"carol"), 0, Arg(u"Look"), 1, Arg(u""))};
  for (const HRESULT hr : mailed) EXPECT_EQ(hr, kNotMailable);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Mail is not supported for items of the table <RESOURCES>.");
  EXPECT_TRUE(Sent(u"MailEntity").empty());

  // Late-bound clients find the shared faces' members after the resource's
  // own.
  CComPtr<IDispatch> late;
  ASSERT_EQ(users->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
  for (const char16_t* member : {u"EntitySubtype", u"AuditRecordFactory", u"AuditPropertyFactory", u"Mail",
                                 u"MailEx", u"History", u"HasAttachment", u"FileName"}) {
    LPOLESTR asked[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(member))};
    DISPID id = 0;
    // The names are looked up but not called, which is enough to show that late binding reaches
    // the members of all these interfaces through one object.
    EXPECT_EQ(late->GetIDsOfNames(IID_NULL, asked, 1, 0, &id), S_OK) << qv::text::Utf16ToUtf8(member);
  }
}

// The application areas' folder set-up as the business components install
// it: the folders it is handed, and its answer.
class RecordingFolderSetup final : public IApplicationAreaFolderSetup {
 public:
  // Notes the folder and answers what result holds, so a test can make the set-up fail.
  // withSession starts true, and a single call without a user session turns it false for good.
  HRESULT SetUpFolder(const CRemApiLinkXPtr& link, LONG folderId) override {
    folders.push_back(folderId);
    withSession = withSession && UserSessionOf(link) != nullptr;
    return result;
  }
  std::vector<LONG> folders;
  bool withSession = true;
  HRESULT result = S_OK;
};

// Installed for one test.
struct InstalledFolderSetup {
  // Ties the installation to the life of this object, so the set-up is taken out again even when
  // an ASSERT leaves the test early.
  explicit InstalledFolderSetup(std::shared_ptr<IApplicationAreaFolderSetup> setup) {
    InstallApplicationAreaFolderSetup(std::move(setup));
  }
  ~InstalledFolderSetup() { InstallApplicationAreaFolderSetup(nullptr); }
  // Copying is ruled out because the destructor of a copy would remove the set-up while the test
  // still needs it.
  InstalledFolderSetup(const InstalledFolderSetup&) = delete;
  InstalledFolderSetup& operator=(const InstalledFolderSetup&) = delete;
};

// Adds a way to make a folder whose Post is a separate step, so that the result of the post itself
// can be tested, which the AddItem form with a name does not allow.
class ResourceFolderPosts : public Resources {
 protected:
  // A new folder below the parent, named and posted: the post's result;
  // made: the folder.
  HRESULT PostNewFolder(LONG parent, std::u16string_view name, CComPtr<INBResourceFolder>& made) {
    // Emptied first, so made stays empty if an early step fails. Once the item has been fetched it
    // holds the folder even when Post fails, which the test of a failing set-up relies on.
    made.Release();
    CComPtr<INBResourceFolder> above = Folder(parent);
    CComPtr<IDispatch> object;
    CComPtr<IBaseFactory> below;
    if (!above || FAILED(above->get_NBResourceFolderFactory(&object)) || !object ||
        FAILED(object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&below)))) {
      // Reports that the parent or its factory could not be reached, a code that the tests here
      // expect from no post.
      return E_UNEXPECTED;
    }
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    CComPtr<IDispatch> added;
    HRESULT hr = below->AddItem(none, &added);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = added->QueryInterface(INBResourceFolder::kIid, reinterpret_cast<void**>(&made)))) return hr;
    if (FAILED(hr = made->put_Name(Arg(name)))) return hr;
    return made->Post();
  }
  // Gives -1 for a null item, a failed read or an id that is no number, so a check such as
  // "greater than 2" fails for these too.
  static LONG IdOf(IBaseField* item) {
    VARIANT id;
    VariantInit(&id);
    LONG value = -1;
    if (item && SUCCEEDED(item->get_ID(&id)) && SUCCEEDED(VariantChangeType(&id, &id, 0, VT_I4))) value = id.lVal;
    VariantClear(&id);
    return value;
  }
};

TEST_F(ResourceFolderPosts, OnlyTheFirstPostOfFlcResourcesBelowTheRootSetsUpTheApplicationAreas) {
  const auto setup = std::make_shared<RecordingFolderSetup>();
  const InstalledFolderSetup installed(setup);
  struct Case {
    LONG parent;
    const char16_t* name;
    bool setUp;
  };
  // The name counts in any case but has to match as a whole, and the parent has to be the root.
  // The same name below folder 2 starts no set-up, and neither does "FLC Resources 2" below the
  // root.
  const Case cases[] = {
      {1, u"FLC Resources", true},
      {1, u"flc RESOURCES", true},
      {2, u"FLC Resources", false},
      {1, u"FLC Resources 2", false},
  };
  for (const Case& c : cases) {
    setup->folders.clear();
    CComPtr<INBResourceFolder> folder;
    ASSERT_EQ(PostNewFolder(c.parent, c.name, folder), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    const LONG id = IdOf(folder.get());
    EXPECT_GT(id, 2);
    // The set-up must be handed the id that the server gave the new folder, so it has to run after
    // the folder was made.
    EXPECT_EQ(setup->folders, c.setUp ? std::vector<LONG>{id} : std::vector<LONG>{})
        << c.parent << " " << qv::text::Utf16ToUtf8(c.name);
    // A later post of the folder is no creation.
    ASSERT_EQ(folder->put_Description(Arg(u"again")), S_OK);
    ASSERT_EQ(folder->Post(), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    EXPECT_EQ(setup->folders.size(), c.setUp ? 1u : 0u);
  }
  EXPECT_TRUE(setup->withSession);

  // The set-up's failure is the post's; the folder the server made stays.
  setup->folders.clear();
  // The set-up's error must come back from Post unchanged.
  setup->result = static_cast<HRESULT>(0x80040000u + 7015);
  CComPtr<INBResourceFolder> folder;
  EXPECT_EQ(PostNewFolder(1, u"FLC Resources", folder), setup->result);
  // ASSERT is needed here, because the next line reads the first element.
  ASSERT_EQ(setup->folders.size(), 1u);
  EXPECT_EQ(requests_->Stored(u"RESOURCE_FOLDERS", setup->folders[0], u"RFO_NAME"), u"FLC Resources");
  VARIANT_BOOL isVirtual = VARIANT_TRUE;
  // The folder object counts as existing, not as virtual, although its Post reported a failure.
  EXPECT_EQ(folder->get_Virtual(&isVirtual), S_OK);
  EXPECT_EQ(isVirtual, VARIANT_FALSE);
}

TEST_F(ResourceFolderPosts, WithoutTheBusinessComponentsTheApplicationAreasFolderBelowTheRootMovesBelowFlcResources) {
  // Nothing to place yet: only the folder is made.
  CComPtr<INBResourceFolder> first;
  // No set-up is installed in this test, so posting the folder takes the path without the business
  // components.
  ASSERT_EQ(PostNewFolder(1, u"FLC Resources", first), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(Sent(u"PostSimpleKeyEntity").size(), 1u);

  // The folder below the root moves; one of the same name deeper stays.
  requests_->Update([](gateway::ProjectStore& store) {
    // The two folders have the same name and differ in their parent: 20 lies below the root and 21
    // below folder 2. Only 20 may get the new folder as its parent.
    store.Insert(u"RESOURCE_FOLDERS", 20,
                 {{u"RFO_NAME", u"Application Areas"}, {u"RFO_PARENT_ID", u"1"}, {u"RFO_VER_STAMP", u"1"}});
    store.Insert(u"RESOURCE_FOLDERS", 21,
                 {{u"RFO_NAME", u"Application Areas"}, {u"RFO_PARENT_ID", u"2"}, {u"RFO_VER_STAMP", u"1"}});
  });
  ForgetSent();
  CComPtr<INBResourceFolder> holder;
  ASSERT_EQ(PostNewFolder(1, u"FLC Resources", holder), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  const LONG id = IdOf(holder.get());
  EXPECT_EQ(requests_->Stored(u"RESOURCE_FOLDERS", 20, u"RFO_PARENT_ID"), CBstr(id).Str());
  EXPECT_EQ(requests_->Stored(u"RESOURCE_FOLDERS", 21, u"RFO_PARENT_ID"), u"2");
  const std::vector<Entries> posted = Sent(u"PostSimpleKeyEntity");
  // The first post makes the folder and the second moves folder 20. The order is forced, since the
  // move needs the id that the first one returns.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_TRUE(Names(posted[1], u"RFO_PARENT_ID"));
}

TEST_F(Resources, FilteredChildrenKeepTheHierarchyAndNameTheResourcesOnlyWhenGiven) {
  requests_->Update([](gateway::ProjectStore& store) {
    // The store has to know the parent column to keep ancestors in a filtered list, and the cross
    // relation to follow a filter from folders to their resources. Folder 3 is added because it
    // holds no resource, so a filter on resources must leave it out.
    store.SetParentColumn(u"RESOURCE_FOLDERS", u"RFO_PARENT_ID");
    store.AddCrossRelation(
        {u"RESOURCE_FOLDERS", u"RESOURCE_FOLD-RESOURCE", u"RESOURCES", u"RSC_ID", u"RSC_PARENT_ID", u"RESOURCES"});
    store.Insert(u"RESOURCE_FOLDERS", 3, {{u"RFO_NAME", u"Empty"}, {u"RFO_PARENT_ID", u"1"}, {u"RFO_VER_STAMP", u"1"}});
  });
  CComPtr<INBResourceFolderFactory> folders =
      ConnectionFactory<INBResourceFolderFactory>(&IQvConnection13::get_NBResourceFolderFactory);
  CComPtr<ISupportHierarchicalFilter> hierarchical;
  ASSERT_TRUE(folders);
  ASSERT_EQ(folders->QueryInterface(ISupportHierarchicalFilter::kIid, reinterpret_cast<void**>(&hierarchical)), S_OK);
  EXPECT_EQ(hierarchical->GetFilteredChildren(2, nullptr, nullptr), E_POINTER);

  // A filter of the resources: the folders that hold resource "Users".
  CComPtr<INBResourceFactory> resources =
      ConnectionFactory<INBResourceFactory>(&IQvConnection13::get_NBResourceFactory);
  ASSERT_TRUE(resources);
  CComPtr<IDispatch> made;
  ASSERT_EQ(resources->get_Filter(&made), S_OK);
  CComPtr<IQvFilter> users;
  ASSERT_EQ(made->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&users)), S_OK);
  // The filter is set but no list is asked of the resources; the object serves only as the
  // argument of GetFilteredChildren.
  ASSERT_EQ(users->put_Filter(Arg(u"RSC_NAME"), Arg(u"Users")), S_OK);

  struct Case {
    LONG father;
    bool filtered;
    std::vector<LONG> ids;  // the ancestors the hierarchy keeps come first
  };
  // Folder 2 gives 1, 2 with and without the filter, because Users lies in it. Folder 3 gives
  // nothing with the filter and 1, 3 without it. These two must stay in this order, since the last
  // one shows that the earlier filter has gone.
  const Case cases[] = {
      {2, false, {1, 2}},
      {2, true, {1, 2}},
      {3, true, {}},
      // The cross filter of the call before is not kept.
      {3, false, {1, 3}},
  };
  for (const Case& c : cases) {
    ForgetSent();
    CComPtr<IList> list;
    ASSERT_EQ(hierarchical->GetFilteredChildren(c.father, c.filtered ? made.get() : nullptr, &list), S_OK)
        << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    EXPECT_EQ(IdsOf(list.get()), c.ids) << c.father << " " << c.filtered;
    const std::vector<Entries> asked = Sent(u"GetSimpleKeyEntity");
    ASSERT_FALSE(asked.empty());
    // Accepts either marker for a filter that keeps the hierarchy, in whatever entry it appears.
    EXPECT_TRUE(Names(asked.back(), u"Keep_Hierarchical") || Names(asked.back(), u"keep_hierarchy"));
    // The name of the cross relation may appear in the request only when a filter of resources was
    // passed.
    EXPECT_EQ(Names(asked.back(), u"RESOURCE_FOLD-RESOURCE"), c.filtered) << c.father;
  }
}

TEST_F(Resources, TheApplicationAreaScriptHasANewStorageBelowTheResourcesFolders) {
  const std::filesystem::path cache = folder_ / "cache";
  std::filesystem::create_directories(cache);
  qv::core::SetConfiguredCacheFolder(qv::sys::ToServerPath(Native(cache)));
  CComPtr<INBResource> users = Resource(5);
  ASSERT_TRUE(users) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<INBResource2> scripted;
  ASSERT_EQ(users->QueryInterface(INBResource2::kIid, reinterpret_cast<void**>(&scripted)), S_OK);
  IDispatch* stale = users.get();  // not owned: the slot is written over
  // The argument 0 below gives the script's storage; 1 is refused, and the slot is set to null
  // without releasing what it held.
  EXPECT_EQ(scripted->get_ExtendedStorage(1, &stale), E_INVALIDARG);
  EXPECT_EQ(stale, nullptr);

  CComPtr<IDispatch> made;
  CComPtr<IDispatch> other;
  ASSERT_EQ(scripted->get_ExtendedStorage(0, &made), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  ASSERT_EQ(scripted->get_ExtendedStorage(0, &other), S_OK);
  // Both objects are still held here, so different addresses do mean two objects.
  EXPECT_NE(made.get(), other.get());
  CComPtr<IExtendedStorage> storage;
  ASSERT_EQ(made->QueryInterface(IExtendedStorage::kIid, reinterpret_cast<void**>(&storage)), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(storage->get_ServerPath(&text), S_OK);
  EXPECT_EQ(Taken(text), u"\\\\sample\\repository\\resources\\5\\APPLICATIONAREA_SCRIPT");
  // The local folder is the one the resource's user assets see.
  CComPtr<ISupportAssetsInternal> folders;
  ASSERT_EQ(users->QueryInterface(ISupportAssetsInternal::kIid, reinterpret_cast<void**>(&folders)), S_OK);
  ASSERT_EQ(folders->get_ClientRepositoryPath(&text), S_OK);
  // Kept for the comparison below: the storage's local folder must be this one with the script's
  // folder added, as on the server.
  const std::u16string assets = Taken(text);
  EXPECT_TRUE(assets.ends_with(u"\\resources\\5")) << qv::text::Utf16ToUtf8(assets);
  ASSERT_EQ(storage->get_ClientPath(&text), S_OK);
  const std::u16string local = Taken(text);
  EXPECT_EQ(local, assets + u"\\APPLICATIONAREA_SCRIPT");

  // A script saved there reaches the server's folder of the script.
  WriteFile(std::filesystem::path(qv::text::Utf16ToUtf8(qv::sys::ToNativePath(local))) / "script.txt", 7, 's');
  ASSERT_EQ(storage->Save(Arg(u"script.txt"), VARIANT_TRUE), S_OK)
      << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(ReadFile(project_->RepositoryFolder() / "resources" / "5" / "APPLICATIONAREA_SCRIPT" / "script.txt"),
            std::string(7, 's'));
  // Takes the test's folder out of the setting again before TearDown removes it.
  qv::core::SetConfiguredCacheFolder(u"");
}

// The version-control objects the project's own, for installed version
// control, for one test.
struct InstalledVersionControl {
  // Removal hangs on the destructor, so it also happens when an ASSERT ends the test early.
  InstalledVersionControl() { InstallVersionControl(); }
  ~InstalledVersionControl() { RemoveVersionControl(); }
  InstalledVersionControl(const InstalledVersionControl&) = delete;
  InstalledVersionControl& operator=(const InstalledVersionControl&) = delete;
};

TEST_F(Resources, VersionControlIsTheProjectsButForTheKindsOfResourceItKeepsOut) {
  const InstalledVersionControl versions;
  // Resource 5 is checked out by the connected user, written in capitals. Resource 6 is of another
  // kind and checked out by bob. The kind of resource 7 differs from "Data Table" in case alone.
  requests_->Update([](gateway::ProjectStore& store) {
    store.Update(u"RESOURCES", 5, u"RSC_VC_CHECKOUT_USER_NAME", u"ALICE");
    store.Insert(u"RESOURCES", 6,
                 {{u"RSC_NAME", u"Library"}, {u"RSC_FILE_NAME", u"lib.txt"}, {u"RSC_PARENT_ID", u"2"},
                  {u"RSC_TYPE", u"Function Library"}, {u"RSC_VC_CHECKOUT_USER_NAME", u"bob"},
                  {u"RSC_VER_STAMP", u"1"}});
    store.Insert(u"RESOURCES", 7,
                 {{u"RSC_NAME", u"Lower"}, {u"RSC_FILE_NAME", u"lower.xls"}, {u"RSC_PARENT_ID", u"2"},
                  {u"RSC_TYPE", u"data table"}, {u"RSC_VER_STAMP", u"1"}});
  });
  struct Case {
    LONG id;
    HRESULT vc;         // the answer of VC
    bool object;        // whether it gives a version-control object
    const char16_t* server;  // the resource's server folder
  };
  // Looks at each resource twice: whether it has a version-control object, and which server folder
  // it uses. The items are fetched afresh on each run, so none carries a decision over from the
  // run before. An ASSERT in here leaves the lambda and not the test.
  const auto check = [&](const std::vector<Case>& cases, const char* project) {
    for (const Case& c : cases) {
      CComPtr<INBResource> resource = Resource(c.id);
      ASSERT_TRUE(resource) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
      CComPtr<IVersionedEntity> versioned;
      ASSERT_EQ(resource->QueryInterface(IVersionedEntity::kIid, reinterpret_cast<void**>(&versioned)), S_OK);
      CComPtr<IDispatch> vc;
      EXPECT_EQ(versioned->get_VC(&vc), c.vc) << project << " " << c.id;
      EXPECT_EQ(vc.get() != nullptr, c.object) << project << " " << c.id;
      CComPtr<ISupportAssetsInternal> folders;
      ASSERT_EQ(resource->QueryInterface(ISupportAssetsInternal::kIid, reinterpret_cast<void**>(&folders)), S_OK);
      BSTR server = nullptr;
      EXPECT_EQ(folders->get_ServerRepositoryPath(&server), S_OK);
      EXPECT_EQ(Taken(server), c.server) << project << " " << c.id;
    }
  };
  // A project without version control has no version-control object, and a
  // check-out column says nothing.
  check({{5, S_FALSE, false, u"\\\\sample\\repository\\resources\\5"},
         {6, S_FALSE, false, u"\\\\sample\\repository\\resources\\6"}},
        "without");

  project_->SetVersionControl(true);
  // The list holds two kinds parted by a comma, "Application Area" and "Data Table"; a resource of
  // such a kind stays out of version control.
  project_->SetSessionEntry(u"ResourceTypesNotUnderVcs", u"Application Area,Data Table");
  project_->SetSessionEntry(u"CheckoutRepository", u"\\\\sample\\repository\\checkout");
  // A new connection reads the project's settings afresh.
  connection_->DisconnectProject();
  connection_->ReleaseConnection();
  connection_.Release();
  // Now 5 answers S_OK without an object, as its kind is listed, yet its folder is the check-out
  // one, because ALICE matches alice. Resource 6 is bob's check-out and keeps the normal folder.
  // Resource 7 gets an object, as "data table" is not the listed text.
  ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, connection_, connectionObject_));
  // A listed kind (compared exactly) has none; the user's own check-out
  // (in any case) is kept in the check-out folder.
  check({{5, S_OK, false, u"\\\\sample\\repository\\checkout\\resources\\5"},
         {6, S_OK, true, u"\\\\sample\\repository\\resources\\6"},
         {7, S_OK, true, u"\\\\sample\\repository\\resources\\7"}},
        "with");

  // Each resource object decides once: a kind changed on the server later,
  // and read again, keeps the decision.
  struct Change {
    LONG id;
    const char16_t* then;
    bool object;
  };
  // Resource 5 goes from a listed kind to one that is not listed, and 6 the other way. Both must
  // keep the answer they gave first.
  for (const Change& change : {Change{5, u"Function Library", false}, Change{6, u"Data Table", true}}) {
    CComPtr<INBResource> resource = Resource(change.id);
    ASSERT_TRUE(resource) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    CComPtr<IVersionedEntity> versioned;
    ASSERT_EQ(resource->QueryInterface(IVersionedEntity::kIid, reinterpret_cast<void**>(&versioned)), S_OK);
    CComPtr<IDispatch> vc;
    // The first question makes the decision, so it has to come before the kind is changed in the
    // store.
    ASSERT_EQ(versioned->get_VC(&vc), S_OK);
    EXPECT_EQ(vc.get() != nullptr, change.object) << change.id;
    requests_->Update([&](gateway::ProjectStore& store) { store.Update(u"RESOURCES", change.id, u"RSC_TYPE", change.then); });
    ASSERT_TRUE(SUCCEEDED(resource->Refresh()));
    BSTR type = nullptr;
    EXPECT_EQ(resource->get_ResourceType(&type), S_OK);
    // Shows that the refresh did bring the new kind, so the unchanged answer below cannot come
    // from an old row.
    EXPECT_EQ(Taken(type), change.then);
    // Empties the slot, so the check below sees what the second call gives and not the object from
    // the first.
    vc.Release();
    EXPECT_EQ(versioned->get_VC(&vc), S_OK);
    EXPECT_EQ(vc.get() != nullptr, change.object) << change.id;
  }
}

}  // namespace
}  // namespace qv::testing
