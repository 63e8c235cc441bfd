// Attachments of run 70 at the loopback gateway: the owner's list, the
// forms AddItem takes and refuses, a file's upload under the server's
// name, a server name that would leave the folder, a new attachment the
// client fills and posts, and a stored one's download, content, rename
// and removal; uploads in the background that the storage reports on and
// whose failure takes the row away again; and the cache path of a
// reference into the repository. The files go through the real repository
// storage into the sample project's repository.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/entities/defects/attachments/records_service.h"
#include "client/entities/defects/repository/extended_storage_proxy.h"
#include "client/entities/defects/repository/storage_service.h"
#include "client/idl/attachments.h"
#include "client/idl/entity_ex_faces.h"
#include "client/idl/list.h"
#include "client/idl/repository.h"
#include "client/core/text/value_text.h"
#include "platform/automation/safearray.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_lab/runs/runs_fixture.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/traced_methods.h"

namespace qv::testing {
namespace {

// Turns a product error code into the failure result the client returns: 5103 is 0x13EF and gives
// 0x800413EF. The sum is done unsigned because it would overflow a signed LONG.
constexpr HRESULT Product(LONG code) { return static_cast<HRESULT>(0x80040000u + static_cast<ULONG>(code)); }

// Reads in binary mode so that zero bytes and line ends arrive unchanged. A file that cannot be
// opened gives an empty string, so callers compare with content that is not empty.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A VARIANT array of texts (as a script hands AddItem one).
class ItemArray {
 public:
  // Builds a one-dimensional array with lower bound 0, the form in which AddItem takes a path, a
  // mode and a description.
  explicit ItemArray(const std::vector<std::u16string>& items) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(items.size()), 0};
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = SafeArrayCreate(VT_VARIANT, 1, &bound);
    for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
      VARIANT element;
      VariantInit(&element);
      CBstr(items[i]).CopyToVariant(&element);
      // SafeArrayPutElement stores a copy of the element, so the local one has to be cleared on
      // each round.
      SafeArrayPutElement(value.parray, &i, &element);
      VariantClear(&element);
    }
  }
  // Clearing the VARIANT destroys the array with its texts. AddItem receives just the outer
  // structure by value, so the ItemArray has to live until the call returns.
  ~ItemArray() { VariantClear(&value); }
  VARIANT value;
};

// Puts attachment rows and a real file on the gateway's side and a local file on the client's
// side, then lets tests work through a run's attachment factory. Results are checked in three
// places: what the client answers, what the gateway's log shows as sent, and what the store or the
// repository folder holds afterwards.
class AttachmentsAtTheGateway : public RunsAtTheGateway {
 protected:
  void SetUp() override {
    // The base class has to come first, because requests_, gateway_ and project_ are used right
    // after it. When it fails, the macro stops this SetUp too.
    ASSERT_NO_FATAL_FAILURE(RunsAtTheGateway::SetUp());
    requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable(gateway::AttachmentSchema());
      // Run 70 has a file and a rich-content item; run 71 a file of its own.
      store.Insert(u"CROS_REF", 301, {{u"CR_REF_TYPE", u"File"}, {u"CR_REF_SUBTYPE", u"0"},
                                      {u"CR_REFERENCE", u"RUN_301_report.txt"}, {u"CR_ENTITY", u"RUN"},
                                      {u"CR_KEY_1", u"70"}, {u"CR_DESCRIPTION", u"The report"}});
      // Subtype 1 marks the rich content. Run 70's default list must leave this row out, while a
      // filter for subtype 1 must find it.
      store.Insert(u"CROS_REF", 302, {{u"CR_REF_TYPE", u"File"}, {u"CR_REF_SUBTYPE", u"1"},
                                      {u"CR_REFERENCE", u"RUN_302_rich.html"}, {u"CR_ENTITY", u"RUN"},
                                      {u"CR_KEY_1", u"70"}});
      // Belongs to another run, so it would show up in run 70's list if the owner's key were
      // ignored.
      store.Insert(u"CROS_REF", 303, {{u"CR_REF_TYPE", u"File"}, {u"CR_REF_SUBTYPE", u"0"},
                                      {u"CR_REFERENCE", u"RUN_303_other.txt"}, {u"CR_ENTITY", u"RUN"},
                                      {u"CR_KEY_1", u"71"}});
    });
    requests_->ServeAttachments(gateway_);
    InstallExtendedStorage();
    InstallAttachments();
    std::filesystem::create_directories(AttachFolder());
    // The length 3 is given explicitly because a plain literal would end at its zero byte. The
    // download test relies on that byte to prove that content is not cut off there.
    std::ofstream(AttachFolder() / "RUN_301_report.txt", std::ios::binary) << std::string("a\0b", 3);
    std::ofstream(local_.path() / "b.txt", std::ios::binary) << "local file";
    // The client is given paths in the form of a drive letter and backslashes, so the scratch
    // folder is translated once here. Tests append a backslash and the file name.
    localFolder_ = u"C:" + sys::ToServerPath(text::Utf8ToUtf16(local_.path().string()));
  }
  void TearDown() override {
    UninstallAttachments();
    RunsAtTheGateway::TearDown();
  }
  // Adds to the base class's field definitions the columns that attachments need, with the same
  // properties for each of them.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = RunsAtTheGateway::FieldRows();
    const Properties columns{{u"SF_IS_SYSTEM", u"Y"},  {u"SF_IS_ACTIVE", u"Y"},        {u"SF_IS_VIRTUAL", u"N"},
                             {u"SF_IS_CROSS_SUBTYPE", u"Y"}, {u"SF_IS_CANFILTER", u"Y"}, {u"SF_GRANT_MODIFY", u"FFFFFFFF"}};
    // The run's attachment flag, which an added attachment sets.
    rows.push_back(Field(u"RN_ATTACHMENT", u"RUN", columns));
    // CR_BASENAME is not among these columns. A new attachment takes it as the pending name, and
    // once the row is stored it can no longer be read.
    for (const char16_t* column : {u"CR_REF_ID", u"CR_REF_TYPE", u"CR_REF_SUBTYPE", u"CR_REFERENCE", u"CR_DESCRIPTION",
                                   u"CR_ENTITY", u"CR_KEY_1", u"CR_FILE_SIZE", u"CR_LAST_MODIFIED"}) {
      rows.push_back(Field(column, u"CROS_REF", columns));
    }
    return rows;
  }

  // The folder on disk behind the server path that ends in repository\attach; uploads are expected
  // here under their stored names.
  std::filesystem::path AttachFolder() const { return project_->RepositoryFolder() / "attach"; }

  // Run 70's attachment factory, as the run hands it out.
  CComPtr<IAttachmentFactory> AttachmentsOfRun70() {
    // Goes the way a client does: the run is fetched from the global run factory by its key, and
    // its attachments are asked for through IBaseFieldEx. A step that fails yields a null factory,
    // which the tests check before going on.
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = 70;
    CComPtr<IDispatch> item;
    EXPECT_EQ(GlobalRuns()->get_Item(key, &item), S_OK);
    CComPtr<IBaseFieldEx> run;
    if (item) item->QueryInterface(IBaseFieldEx::kIid, reinterpret_cast<void**>(&run));
    if (!run) return {};
    CComPtr<IDispatch> made;
    EXPECT_EQ(run->get_Attachments(&made), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
    CComPtr<IAttachmentFactory> factory;
    if (made) made->QueryInterface(IAttachmentFactory::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  // Passes null through, so a failed AddItem can be handed in directly and one check of the result
  // is enough.
  static CComPtr<IAttachment3> AsAttachment(IDispatch* item) {
    CComPtr<IAttachment3> attachment;
    if (item) item->QueryInterface(IAttachment3::kIid, reinterpret_cast<void**>(&attachment));
    return attachment;
  }
  static std::vector<LONG> IdsOf(IList* list) {
    std::vector<LONG> ids;
    LONG count = 0;
    // A missing list and a list that cannot tell its count both give an empty vector.
    if (!list || FAILED(list->get_Count(&count))) return ids;
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      CComPtr<IBaseField> field;
      if (item.vt == VT_DISPATCH && item.pdispVal) {
        item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
      }
      VARIANT id;
      VariantInit(&id);
      if (field) field->get_ID(&id);
      // An item without a numeric id is recorded as -1, so the result has as many entries as the
      // list and a comparison with real ids fails.
      ids.push_back(id.vt == VT_I4 ? id.lVal : -1);
      VariantClear(&id);
      VariantClear(&item);
    }
    return ids;
  }
  // The owner's storage, once every upload it runs has ended.
  static CComPtr<IExtendedStorage> SettledStorage(IDispatch* made) {
    CComPtr<IExtendedStorage> storage;
    if (made) made->QueryInterface(IExtendedStorage::kIid, reinterpret_cast<void**>(&storage));
    // The wait is not reached through the interface but through the implementation: the proxy's
    // Inner() is the object that runs the uploads. Hence the cast to the concrete class.
    auto* proxy = dynamic_cast<CExtendedStorageProxy*>(storage.get());
    // A storage of another class and an upload still running after 60 seconds both fail this
    // expectation. The storage is returned all the same, so callers check just for null.
    EXPECT_TRUE(proxy && proxy->Inner().WaitForActions(std::chrono::seconds(60)));
    return storage;
  }
  // The gateway takes no upload from now on.
  void FailUploads() {
    // Replaces the handler for uploads alone. CreateAttachment still works, so the failure comes
    // after the row was made, which is the case the background tests need.
    gateway_.Handle(u"UploadRepositoryFiles", [](const gateway::GatewayRequest&) {
      return gateway::Reply(gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040000u + 1591)),
                                                   u"The server is full."));
    });
  }
  // A run of its own without attachments: its flag tells what it heard.
  CComPtr<IBaseField> Run72() {
    // The row must be in the store before the run is asked for below. Since the run starts without
    // attachments, RN_ATTACHMENT turns to Y or N through the test's own attachments and nothing
    // else.
    requests_->Update([](gateway::ProjectStore& store) {
      store.Insert(u"RUN", 72, {{u"RN_CYCLE_ID", u"7"}, {u"RN_TESTCYCL_ID", u"40"}, {u"RN_TEST_ID", u"12"},
                                {u"RN_TEST_INSTANCE", u"3"}, {u"RN_RUN_NAME", u"New run"}, {u"RN_STATUS", u"Passed"},
                                {u"RN_TESTER_NAME", u"bob"}, {u"RN_PATH", u"repo\\R72"}, {u"RN_DRAFT", u"N"},
                                {u"RN_RUN_VER_STAMP", u"1"}});
    });
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = 72;
    CComPtr<IDispatch> item;
    EXPECT_EQ(GlobalRuns()->get_Item(key, &item), S_OK);
    CComPtr<IBaseField> run;
    if (item) item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&run));
    return run;
  }
  // Does for a run already at hand what AttachmentsOfRun70 does by key. The caller keeps the run,
  // so it can watch that same object's flag change.
  static CComPtr<IAttachmentFactory> AttachmentsOf(IBaseField* owner) {
    CComPtr<IBaseFieldEx> ex;
    if (owner) owner->QueryInterface(IBaseFieldEx::kIid, reinterpret_cast<void**>(&ex));
    CComPtr<IDispatch> made;
    if (ex) {
      EXPECT_EQ(ex->get_Attachments(&made), S_OK);
    }
    CComPtr<IAttachmentFactory> factory;
    if (made) made->QueryInterface(IAttachmentFactory::kIid, reinterpret_cast<void**>(&factory));
    return factory;
  }
  static std::u16string FieldOf(IBaseField* entity, const char16_t* column) {
    BSTR name = SysAllocString(column);
    VARIANT value;
    VariantInit(&value);
    // A failed read gives a text of its own, so it cannot be mistaken for an empty field.
    const HRESULT hr = entity->get_Field(name, &value);
    SysFreeString(name);
    std::u16string text = SUCCEEDED(hr) ? CBstr(CBstr::FromVariant(value)).Str() : u"(failed)";
    VariantClear(&value);
    return text;
  }
  // Gives -1 for a null item or one without a numeric id.
  static LONG IdOf(IDispatch* item) {
    CComPtr<IBaseField> field;
    if (item) item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
    VARIANT id;
    VariantInit(&id);
    if (field) field->get_ID(&id);
    const LONG value = id.vt == VT_I4 ? id.lVal : -1;
    VariantClear(&id);
    return value;
  }

  // A new attachment of the factory, of type File for the local path, not
  // yet posted; null when a step fails.
  static CComPtr<IAttachment3> NewFileAttachment(IAttachmentFactory* attachments, const std::u16string& path) {
    // A null VARIANT asks AddItem for an empty attachment that exists in the client alone; the
    // server hears of it at Post.
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    CComPtr<IDispatch> item;
    EXPECT_EQ(attachments->AddItem(none, &item), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
    CComPtr<IAttachment3> attachment = AsAttachment(item.get());
    // The type is set before the file name: 1 stands for a file, as opposed to 2, which a link
    // reports.
    if (!attachment || attachment->put_Type(1) != S_OK) return {};
    BSTR name = SysAllocString(path.c_str());
    const HRESULT put = attachment->put_FileName(name);
    SysFreeString(name);
    EXPECT_EQ(put, S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
    // A refused file name gives null, so a test that goes on to Post knows that the name was
    // accepted up to there.
    return put == S_OK ? attachment : CComPtr<IAttachment3>();
  }

  // Format 0 gives the name the server stores the file under, format 1 the name shown to the user:
  // RUN_301_report.txt becomes report.txt.
  static std::u16string NameOf(IAttachment* attachment, LONG format) {
    BSTR name = nullptr;
    if (FAILED(attachment->get_Name(format, &name))) return u"(failed)";
    return TextOf(name);
  }

  ScratchFolder local_;
  std::u16string localFolder_;
};

TEST_F(AttachmentsAtTheGateway, TheOwnersListAsksForItsPlainAttachmentsAndItsStorageIsAimedAtItsFolders) {
  CComPtr<IAttachmentFactory> attachments = AttachmentsOfRun70();
  ASSERT_TRUE(attachments);
  // Drops the requests made while fetching the factory, so that the counts below cover the calls
  // to NewList.
  gateway_.Log().Clear();
  CComPtr<IList> list;
  ASSERT_EQ(attachments->NewList(nullptr, &list), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // Row 302 is missing because of its subtype 1, row 303 because it belongs to run 71.
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{301}));
  const CFrec sent = LastSent(u"GetAttachmentValue");
  EXPECT_EQ(sent.Get(u"TABLE"), u"RUN");
  EXPECT_EQ(sent.Get(u"KEY"), u"70");
  // No filter at all is turned into one for subtype 0, which is how the rich content stays out of
  // the default list.
  EXPECT_EQ(sent.Get(u"IDS"), u"[Filter]{\nTableName:CROS_REF,\nColumnName:CR_REF_SUBTYPE,\nLogicalFilter:0,\nNO_CASE:\n}");
  // "[Filter]" alone asks the same, and again past the cache.
  BSTR filter = SysAllocString(u"[filter]");
  // The pointer is emptied before its address is passed again, as NewList writes a new reference
  // straight into it.
  list.Release();
  ASSERT_EQ(attachments->NewList(filter, &list), S_OK);
  SysFreeString(filter);
  EXPECT_EQ(Sent(u"GetAttachmentValue").size(), 2u);
  // Any other filter is the caller's: the rich content shows too.
  filter = SysAllocString(u"[Filter]{\nTableName:CROS_REF,\nColumnName:CR_REF_SUBTYPE,\nLogicalFilter:1,\nNO_CASE:\n}");
  list.Release();
  ASSERT_EQ(attachments->NewList(filter, &list), S_OK);
  SysFreeString(filter);
  // The caller's filter is used in place of the default one, not in addition to it; both together
  // would find nothing.
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{302}));

  BSTR ownerType = nullptr;
  VARIANT ownerKey;
  VariantInit(&ownerKey);
  ASSERT_EQ(attachments->FactoryProperties(&ownerType, &ownerKey), S_OK);
  EXPECT_EQ(TextOf(ownerType), u"RUN");
  // The owner's key comes back as text, so it is parsed before it is compared with 70.
  EXPECT_EQ(ownerKey.vt, VT_BSTR);
  EXPECT_EQ(CExtensibleID::GetIdFromText(CBstr(ownerKey)), 70);
  VariantClear(&ownerKey);

  CComPtr<IDispatch> storageObject;
  ASSERT_EQ(attachments->get_AttachmentStorage(&storageObject), S_OK);
  CComPtr<IExtendedStorage> storage;
  ASSERT_EQ(storageObject->QueryInterface(IExtendedStorage::kIid, reinterpret_cast<void**>(&storage)), S_OK);
  BSTR path = nullptr;
  ASSERT_EQ(storage->get_ServerPath(&path), S_OK);
  EXPECT_EQ(TextOf(path), u"\\\\sample\\repository\\attach");
  ASSERT_EQ(storage->get_ClientPath(&path), S_OK);
  const std::u16string client = TextOf(path);
  // Just the end of the path is compared, since the test does not fix the cache folder in front of
  // it.
  EXPECT_NE(client.find(u"\\Attach\\RUN\\70"), std::u16string::npos) << text::Utf16ToUtf8(client);
}

TEST_F(AttachmentsAtTheGateway, AddItemMakesLinksAndUploadsFilesUnderTheServersNameAndRefusesOtherForms) {
  CComPtr<IAttachmentFactory> attachments = AttachmentsOfRun70();
  ASSERT_TRUE(attachments);
  const std::u16string path = localFolder_ + u"\\b.txt";

  // Refused before anything is sent.
  struct Refusal {
    // The items are given in AddItem's order: path, mode, description. Mode 2 is refused as an
    // argument, while too many elements have an error code of their own.
    const char* what;
    std::vector<std::u16string> items;
    HRESULT result;
  } refusals[] = {{"move", {path, u"2"}, E_INVALIDARG},
                  {"five elements", {path, u"1", u"d", u"0", u"x"}, Product(5103)},
                  {"a blank path", {u"   ", u"1"}, E_INVALIDARG}};
  // Cleared so that the check after the loop proves that the refusals were decided in the client.
  gateway_.Log().Clear();
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    ItemArray data(refusal.items);
    CComPtr<IDispatch> item;
    EXPECT_EQ(attachments->AddItem(data.value, &item), refusal.result);
    EXPECT_FALSE(item);
  }
  EXPECT_TRUE(Sent(u"CreateAttachment").empty());

  // A text is a link: the address is the name, nothing goes up.
  VARIANT address;
  VariantInit(&address);
  CBstr(u"http://host/page").CopyToVariant(&address);
  CComPtr<IDispatch> link;
  ASSERT_EQ(attachments->AddItem(address, &link), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  VariantClear(&address);
  CFrec sent = LastSent(u"CreateAttachment");
  EXPECT_EQ(sent.Get(u"NAME"), u"http://host/page");
  // Mode 3 is what a link is created with, against 1 for the copy further down.
  EXPECT_EQ(sent.Get(u"MODE"), u"3");
  EXPECT_EQ(sent.Get(u"TABLE"), u"RUN");
  EXPECT_EQ(sent.Get(u"KEY"), u"70");
  EXPECT_TRUE(Sent(u"UploadRepositoryFiles").empty());
  LONG type = 0;
  ASSERT_EQ(AsAttachment(link.get())->get_Type(&type), S_OK);
  EXPECT_EQ(type, 2);

  // A copy: the file's name goes up, the file under the server's name.
  ItemArray copy({path, u"1", u"A copy"});
  CComPtr<IDispatch> file;
  ASSERT_EQ(attachments->AddItem(copy.value, &file), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  sent = LastSent(u"CreateAttachment");
  // The folder is stripped: the server is told b.txt and not the local path.
  EXPECT_EQ(sent.Get(u"NAME"), u"b.txt");
  EXPECT_EQ(sent.Get(u"MODE"), u"1");
  EXPECT_EQ(sent.Get(u"DESC"), u"A copy");
  // Subtype 0 makes the new row a plain attachment, the kind the default list shows.
  EXPECT_EQ(sent.Get(u"SUBTYPE"), u"0");
  CComPtr<IAttachment3> added = AsAttachment(file.get());
  ASSERT_TRUE(added);
  const std::u16string stored = NameOf(added.get(), 0);
  // The server's name begins with the owner's table and differs from the local one. Format 1 below
  // gets b.txt back from it.
  EXPECT_EQ(stored.substr(0, 4), u"RUN_");
  EXPECT_EQ(NameOf(added.get(), 1), u"b.txt");
  // With mode 1 the upload has ended when AddItem returns, so the file can be read at once without
  // waiting for the storage.
  EXPECT_EQ(Read(AttachFolder() / text::Utf16ToUtf8(stored)), "local file");
}

// A transfer names its file in a filter text that has no quoting: a name
// it would read otherwise (an exclude list, the item's end) is refused
// with the rename rule's error before the server makes a row, by AddItem
// and by the post of a new attachment alike.
TEST_F(AttachmentsAtTheGateway, AFileNameNoTransferCanCarryIsRefusedBeforeAnyRowIsMade) {
  CComPtr<IAttachmentFactory> attachments = AttachmentsOfRun70();
  ASSERT_TRUE(attachments);
  // Kept in a variable of its own because the cases hold just pointers to the text; it has to
  // outlive them.
  const std::u16string badCharacters = u"A file name cannot contain any of the following characters:\n/\\:*?\"<>|.";
  struct Case {
    const char* name;
    const char16_t* error;
  } cases[] = {
      {"notes -x old.txt", u"A file name cannot hold \"-x\" followed by a blank, nor end with a blank."},
      {"a>b.txt", badCharacters.c_str()},
  };
  for (const Case& c : cases) {
    // The file really exists under the bad name, so the refusal must come from the name and not
    // from a missing file.
    std::ofstream(local_.path() / c.name, std::ios::binary) << "local file";
    const std::u16string path = localFolder_ + u"\\" + text::Utf8ToUtf16(c.name);
    long long nextRow = 0;
    // Notes the next free row number. If it is the same at the end, no row was made, not even one
    // that was removed again.
    requests_->Update([&](gateway::ProjectStore& store) { nextRow = store.NextId(u"CROS_REF"); });
    gateway_.Log().Clear();

    ItemArray copy({path, u"1"});
    CComPtr<IDispatch> file;
    EXPECT_EQ(attachments->AddItem(copy.value, &file), Product(1463)) << c.name;
    EXPECT_EQ(TakeThreadErrorDescription(), c.error) << c.name;
    EXPECT_FALSE(file) << c.name;

    // Type and file name are accepted even for a bad name; the refusal comes with Post. The thread
    // error was taken above, so the text checked next belongs to the post.
    const CComPtr<IAttachment3> attachment = NewFileAttachment(attachments.get(), path);
    ASSERT_TRUE(attachment) << c.name;
    EXPECT_EQ(attachment->Post(), Product(1463)) << c.name;
    EXPECT_EQ(TakeThreadErrorDescription(), c.error) << c.name;

    // Nothing was asked of the server, and no row is left.
    EXPECT_TRUE(Sent(u"CreateAttachment").empty()) << c.name;
    EXPECT_TRUE(Sent(u"UploadRepositoryFiles").empty()) << c.name;
    requests_->Update([&](gateway::ProjectStore& store) { EXPECT_EQ(store.NextId(u"CROS_REF"), nextRow) << c.name; });
  }
}

TEST_F(AttachmentsAtTheGateway, AServerNameThatWouldLeaveTheFolderIsRefusedAndItsRowRemoved) {
  CComPtr<IAttachmentFactory> attachments = AttachmentsOfRun70();
  ASSERT_TRUE(attachments);
  // Makes the gateway name the next file with a step up out of the attachment folder.
  requests_->SetAttachmentNewName(u"..\\x");
  ItemArray copy({localFolder_ + u"\\b.txt", u"1"});
  CComPtr<IDispatch> file;
  EXPECT_EQ(attachments->AddItem(copy.value, &file), E_INVALIDARG);
  EXPECT_FALSE(file);
  EXPECT_TRUE(Sent(u"UploadRepositoryFiles").empty());
  // By then the row already exists, since the name came with the answer that created it. The
  // client therefore has to delete it, naming the owner as well as the row.
  const CFrec removed = LastSent(u"DeleteAttachment");
  EXPECT_EQ(removed.Get(u"TABLE"), u"RUN");
  EXPECT_EQ(removed.Get(u"KEY"), u"70");
  // The row number is read from the delete request itself, because AddItem handed out no item to
  // ask.
  EXPECT_EQ(requests_->Stored(u"CROS_REF", StrToLong(removed.Get(u"IDS").View()), u"CR_REFERENCE"), u"(no row)");
  // From the attachment folder the name would lead to x in the repository folder, so that is where
  // a stray file would lie.
  EXPECT_FALSE(std::filesystem::exists(project_->RepositoryFolder() / "x"));
}

TEST_F(AttachmentsAtTheGateway, ANewAttachmentIsFilledAndPostedAndItsFileGoesUpUnderTheServersName) {
  CComPtr<IAttachmentFactory> attachments = AttachmentsOfRun70();
  ASSERT_TRUE(attachments);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> item;
  ASSERT_EQ(attachments->AddItem(none, &item), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<IAttachment3> attachment = AsAttachment(item.get());
  ASSERT_TRUE(attachment);
  // AddItem has sent nothing so far: the attachment lives in the client until Post.
  EXPECT_TRUE(Sent(u"CreateAttachment").empty());

  BSTR text = SysAllocString(u"new.txt");
  // Renaming is for rows the server knows. Before the post it fails with the same code 1463 as a
  // bad name, so the text is what tells the two apart.
  EXPECT_EQ(attachment->Rename(text), Product(1463));
  SysFreeString(text);
  EXPECT_EQ(TakeThreadErrorDescription(),
            u"The attachment was not uploaded to the server. Cannot rename the attachment in this state");
  // The refused type leaves the attachment usable; the next line can still make it a file.
  EXPECT_EQ(attachment->put_Type(3), E_INVALIDARG);
  ASSERT_EQ(attachment->put_Type(1), S_OK);
  text = SysAllocString((localFolder_ + u"\\b.txt").c_str());
  ASSERT_EQ(attachment->put_FileName(text), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  SysFreeString(text);
  VARIANT value;
  VariantInit(&value);
  // CR_BASENAME holds the name the file is to be shown under in place of its local one.
  CBstr(u"kept.txt").CopyToVariant(&value);
  BSTR column = SysAllocString(u"CR_BASENAME");
  ASSERT_EQ(attachment->put_Field(column, value), S_OK);
  VariantClear(&value);
  // A name with a path is no name to store a file under.
  CBstr(u"..\\kept.txt").CopyToVariant(&value);
  // The refused value does not replace the earlier one: kept.txt is what the post sends as
  // SAVENAME.
  EXPECT_EQ(attachment->put_Field(column, value), E_INVALIDARG);
  VariantClear(&value);

  // The texts after the check are evaluated just when it fails, so reading the last request does
  // no harm if none was sent.
  ASSERT_EQ(attachment->Post(), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription())
                                      << text::Utf16ToUtf8(Sent(u"CreateAttachment").back());
  const CFrec sent = LastSent(u"CreateAttachment");
  EXPECT_EQ(sent.Get(u"NAME"), u"b.txt");
  EXPECT_EQ(sent.Get(u"MODE"), u"1");
  EXPECT_EQ(sent.Get(u"SAVENAME"), u"kept.txt");
  // Three names travel together: NAME is the bare local name, SAVENAME the one chosen by the
  // client, BASE the full local path.
  EXPECT_EQ(sent.Get(u"BASE").Str(), localFolder_ + u"\\b.txt");
  EXPECT_EQ(sent.Get(u"TABLE"), u"RUN");
  EXPECT_EQ(sent.Get(u"KEY"), u"70");
  const std::u16string stored = NameOf(attachment.get(), 0);
  // After the post the chosen name is shown, not b.txt, while the content still comes from b.txt.
  EXPECT_EQ(NameOf(attachment.get(), 1), u"kept.txt");
  EXPECT_EQ(Read(AttachFolder() / text::Utf16ToUtf8(stored)), "local file");
  // Stored now: the pending name is gone with the virtual state.
  EXPECT_EQ(attachment->get_Field(column, &value), Product(6032));
  SysFreeString(column);
  CComPtr<_IAttachment2> own;
  ASSERT_EQ(item->QueryInterface(_IAttachment2::kIid, reinterpret_cast<void**>(&own)), S_OK);
  // S_FALSE says that there was nothing left to post, since Post has already stored the
  // attachment.
  EXPECT_EQ(own->PostVirtual(VARIANT_FALSE), S_FALSE);
}

TEST_F(AttachmentsAtTheGateway, AStoredFileIsDownloadedReadWholeRenamedAndRemoved) {
  CComPtr<IAttachmentFactory> attachments = AttachmentsOfRun70();
  ASSERT_TRUE(attachments);
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 301;
  CComPtr<IDispatch> item;
  ASSERT_EQ(attachments->get_Item(key, &item), S_OK);
  CComPtr<IAttachment3> attachment = AsAttachment(item.get());
  ASSERT_TRUE(attachment);
  EXPECT_EQ(NameOf(attachment.get(), 1), u"report.txt");

  BSTR root = nullptr;
  // Brings the file from the repository into the local cache; the file name and the data read
  // below rely on it. If it fails, the last listing and download requests are printed.
  ASSERT_EQ(attachment->Load(VARIANT_TRUE, &root), S_OK)
      << text::Utf16ToUtf8(TakeThreadErrorDescription()) << text::Utf16ToUtf8(Sent(u"ListRepositoryFiles").back())
      << text::Utf16ToUtf8(Sent(u"DownloadRepositoryFiles").back());
  SysFreeString(root);
  BSTR local = nullptr;
  ASSERT_EQ(attachment->get_FileName(&local), S_OK);
  const std::u16string localPath = TextOf(local);
  // get_FileName answers in the client's path form, so the path is turned back into a native one
  // before the file is opened.
  EXPECT_EQ(Read(text::Utf16ToUtf8(sys::ToNativePath(localPath))), std::string("a\0b", 3));
  VARIANT data;
  VariantInit(&data);
  ASSERT_EQ(attachment->get_Data(&data), S_OK);
  ASSERT_EQ(data.vt, VT_BSTR);
  // The whole content, the zero byte included.
  EXPECT_EQ(SysStringLen(data.bstrVal), 3u);
  VariantClear(&data);

  struct Rename {
    const char16_t* name;
    HRESULT result;
    const char16_t* description;
  } refusals[] = {{u"x:y", Product(1463), u"A file name cannot contain any of the following characters:\n/\\:*?\"<>|."},
                  {u"", Product(1463), u"New name may not be a blank string."}};
  for (const Rename& refusal : refusals) {
    BSTR text = SysAllocString(refusal.name);
    EXPECT_EQ(attachment->Rename(text), refusal.result);
    SysFreeString(text);
    EXPECT_EQ(TakeThreadErrorDescription(), refusal.description);
  }
  // Both bad names were refused in the client, without a request.
  EXPECT_TRUE(Sent(u"RenameAttachment").empty());
  BSTR text = SysAllocString(u"final.txt");
  ASSERT_EQ(attachment->Rename(text), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  SysFreeString(text);
  const CFrec renamed = LastSent(u"RenameAttachment");
  EXPECT_EQ(renamed.Get(u"ID"), u"301");
  EXPECT_EQ(renamed.Get(u"NEW_NAME"), u"final.txt");
  // The same object shows the new name without being loaded again.
  EXPECT_EQ(NameOf(attachment.get(), 1), u"final.txt");

  // Both references go first, so that the test holds none to the attachment while the factory
  // removes it.
  item.Release();
  attachment.Release();
  ASSERT_EQ(attachments->RemoveItem(key), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  const CFrec removed = LastSent(u"DeleteAttachment");
  EXPECT_EQ(removed.Get(u"IDS"), u"301");
  EXPECT_EQ(removed.Get(u"TABLE"), u"RUN");
  EXPECT_EQ(requests_->Stored(u"CROS_REF", 301, u"CR_REFERENCE"), u"(no row)");
}

// A copy in the background: AddItem returns once the upload started, and
// the owner's storage tells when it ended and how. One that went up keeps
// its row; one the server refused is reported by the storage and the log,
// and its row goes again, so that the owner that heard of it hears that
// none is left.
TEST_F(AttachmentsAtTheGateway, ABackgroundCopyIsReportedByTheOwnersStorageAndAFailedOneLosesItsRow) {
  CComPtr<IBaseField> run = Run72();
  ASSERT_TRUE(run);
  CComPtr<IAttachmentFactory> attachments = AttachmentsOf(run.get());
  ASSERT_TRUE(attachments);
  CComPtr<IDispatch> storageObject;
  ASSERT_EQ(attachments->get_AttachmentStorage(&storageObject), S_OK);

  // Mode 4 asks for a copy in the background. The same array is used again for the second, failing
  // upload.
  ItemArray copy({localFolder_ + u"\\b.txt", u"4"});
  CComPtr<IDispatch> file;
  ASSERT_EQ(attachments->AddItem(copy.value, &file), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // The row exists as soon as AddItem returns, even if the upload is still running, so its id can
  // be read before the wait.
  const LONG kept = IdOf(file.get());
  // Without this wait the checks on the count, the error and the file would race with the upload.
  CComPtr<IExtendedStorage> storage = SettledStorage(storageObject.get());
  ASSERT_TRUE(storage);
  LONG finished = 0;
  ASSERT_EQ(storage->get_ActionFinished(&finished), S_OK);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(storage->GetLastError(), S_OK);
  const std::u16string stored = NameOf(AsAttachment(file.get()).get(), 0);
  EXPECT_EQ(Read(AttachFolder() / text::Utf16ToUtf8(stored)), "local file");
  EXPECT_EQ(requests_->Stored(u"CROS_REF", kept, u"CR_REFERENCE"), stored);
  EXPECT_EQ(FieldOf(run.get(), u"RN_ATTACHMENT"), u"Y");

  // The first attachment goes, so that the failed one is the run's only.
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = kept;
  file.Release();
  ASSERT_EQ(attachments->RemoveItem(key), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // With its last attachment gone the run's flag falls back to N, so the failed upload starts from
  // the same state as the first.
  EXPECT_EQ(FieldOf(run.get(), u"RN_ATTACHMENT"), u"N");

  FailUploads();
  gateway_.Log().Clear();
  LONG failedId = 0;
  // The work runs inside the traced call because the log records are wanted. A fatal assertion in
  // there leaves just the lambda, not the test.
  const std::vector<std::u16string> records = TracedRecords([&] {
    ASSERT_EQ(attachments->AddItem(copy.value, &file), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
    failedId = IdOf(file.get());
    // The owner heard of the new attachment when the upload started.
    SettledStorage(storageObject.get());
  });
  // AddItem itself reported success, so the server's error has to be fetched from the storage.
  // Reading it also clears it, which the second call confirms.
  const HRESULT failure = storage->GetLastError();
  EXPECT_EQ(failure, Product(1591));
  EXPECT_NE(TakeThreadErrorDescription().find(u"The server is full."), std::u16string::npos);
  // Each failure is told once.
  EXPECT_EQ(storage->GetLastError(), S_OK);
  // The refused upload is not tried again.
  EXPECT_EQ(Sent(u"UploadRepositoryFiles").size(), 1u);
  const CFrec removed = LastSent(u"DeleteAttachment");
  // The removal is requested for the id that AddItem's item reported, with the run as its owner.
  EXPECT_EQ(removed.Get(u"IDS").Str(), CBstr(failedId).Str());
  EXPECT_EQ(removed.Get(u"TABLE"), u"RUN");
  EXPECT_EQ(removed.Get(u"KEY"), u"72");
  EXPECT_EQ(requests_->Stored(u"CROS_REF", failedId, u"CR_REFERENCE"), u"(no row)");
  // The flag is N again although the run had been told of an attachment, so the removal reached
  // the run object too.
  EXPECT_EQ(FieldOf(run.get(), u"RN_ATTACHMENT"), u"N");
  const auto logged = [&](std::u16string_view text) {
    for (const std::u16string& record : records) {
      if (record.find(text) != std::u16string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(logged(u"The server is full.")) << "the storage's own record";
  EXPECT_TRUE(logged(u"failed; the attachment was removed")) << "the attachment's record";

  // The removed attachment left the factory's cache as one removed through
  // the factory does: a read of it through the factory fails alike.
  const auto readThroughFactory = [&](LONG id) {
    // Returns the result of the first step that fails, be it finding the item or reading its
    // field, so two ids can be compared without fixing where the failure occurs.
    VARIANT itemKey;
    VariantInit(&itemKey);
    itemKey.vt = VT_I4;
    itemKey.lVal = id;
    CComPtr<IDispatch> found;
    HRESULT hr = attachments->get_Item(itemKey, &found);
    CComPtr<IBaseField> entity;
    if (SUCCEEDED(hr) && found) hr = found->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
    if (SUCCEEDED(hr) && entity) {
      BSTR column = SysAllocString(u"CR_REFERENCE");
      VARIANT value;
      VariantInit(&value);
      hr = entity->get_Field(column, &value);
      SysFreeString(column);
      VariantClear(&value);
    }
    // Takes the thread's error text away so that it cannot be mistaken for that of a later call.
    TakeThreadErrorDescription();
    return hr;
  };
  // The first attachment was removed through RemoveItem, so its result serves as the measure for
  // the one removed after the failed upload.
  const HRESULT removedRead = readThroughFactory(kept);
  EXPECT_TRUE(FAILED(removedRead));
  EXPECT_EQ(readThroughFactory(failedId), removedRead);
}

// A new attachment posted in the background: the post returns once the
// upload started; the server's refusal reaches the storage the attachment
// shares with its owner, and the row goes again.
TEST_F(AttachmentsAtTheGateway, AFailedBackgroundPostIsReportedAndItsRowRemoved) {
  CComPtr<IBaseField> run = Run72();
  ASSERT_TRUE(run);
  CComPtr<IAttachmentFactory> attachments = AttachmentsOf(run.get());
  ASSERT_TRUE(attachments);
  const CComPtr<IAttachment3> attachment = NewFileAttachment(attachments.get(), localFolder_ + u"\\b.txt");
  ASSERT_TRUE(attachment);
  const CComPtr<IDispatch> item(attachment.get());
  CComPtr<IDispatch> storageObject;
  // Taken before the post; the wait and the error below go through this same storage.
  ASSERT_EQ(attachment->get_AttachmentStorage(&storageObject), S_OK);

  FailUploads();
  CComPtr<_IAttachment2> own;
  ASSERT_EQ(item->QueryInterface(_IAttachment2::kIid, reinterpret_cast<void**>(&own)), S_OK);
  // S_OK means that the row was made and the upload begun. The refusal follows later and shows up
  // in the storage.
  ASSERT_EQ(own->PostVirtual(VARIANT_TRUE), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<IExtendedStorage> storage = SettledStorage(storageObject.get());
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->GetLastError(), Product(1591));
  // The object still tells its id after its row was removed, which lets the delete request be
  // matched with it.
  const LONG id = IdOf(item.get());
  EXPECT_EQ(LastSent(u"DeleteAttachment").Get(u"IDS").Str(), CBstr(id).Str());
  EXPECT_EQ(requests_->Stored(u"CROS_REF", id, u"CR_REFERENCE"), u"(no row)");
  EXPECT_EQ(FieldOf(run.get(), u"RN_ATTACHMENT"), u"N");
}

// DirectLink: a reference into the project's repository names its copy in
// the cache; a stored name or an address is its own link, and a reference
// that would climb out of the repository is refused.
TEST_F(AttachmentsAtTheGateway, TheDirectLinkOfAReferenceIntoTheRepositoryIsItsCachedCopy) {
  requests_->Update([](gateway::ProjectStore& store) {
    // The server and folder are written in another case than in the storage's own path, so the
    // match must not depend on case.
    store.Insert(u"CROS_REF", 304, {{u"CR_REF_TYPE", u"File"}, {u"CR_REF_SUBTYPE", u"0"},
                                    {u"CR_REFERENCE", u"\\\\SAMPLE\\Repository\\attach\\RUN_9_x.txt"},
                                    {u"CR_ENTITY", u"RUN"}, {u"CR_KEY_1", u"70"}});
    // Begins like a reference into the repository but climbs out of it, so checking the beginning
    // alone would let it through.
    store.Insert(u"CROS_REF", 305, {{u"CR_REF_TYPE", u"File"}, {u"CR_REF_SUBTYPE", u"0"},
                                    {u"CR_REFERENCE", u"\\\\sample\\repository\\..\\secret.txt"},
                                    {u"CR_ENTITY", u"RUN"}, {u"CR_KEY_1", u"70"}});
    store.Insert(u"CROS_REF", 306, {{u"CR_REF_TYPE", u"Internet Web Address"}, {u"CR_REF_SUBTYPE", u"0"},
                                    {u"CR_REFERENCE", u"http://host/page"}, {u"CR_ENTITY", u"RUN"},
                                    {u"CR_KEY_1", u"70"}});
  });
  CComPtr<IAttachmentFactory> attachments = AttachmentsOfRun70();
  ASSERT_TRUE(attachments);
  CComPtr<IDispatch> storageObject;
  ASSERT_EQ(attachments->get_AttachmentStorage(&storageObject), S_OK);
  CComPtr<IExtendedStorage> storage;
  ASSERT_EQ(storageObject->QueryInterface(IExtendedStorage::kIid, reinterpret_cast<void**>(&storage)), S_OK);
  BSTR path = nullptr;
  ASSERT_EQ(storage->get_ClientPath(&path), S_OK);
  // The project's cache folder lies above the owner's attachment folder.
  std::u16string projectCache = TextOf(path);
  const std::size_t attach = projectCache.find(u"\\Attach\\RUN\\70");
  ASSERT_NE(attach, std::u16string::npos);
  // Cuts off the owner's part and keeps the project's cache folder, to which the expected link for
  // row 304 is added.
  projectCache.resize(attach);

  struct Case {
    LONG id;
    HRESULT result;
    // For row 304 the repository's root is replaced by the cache folder, and the rest,
    // \attach\RUN_9_x.txt, is kept. The test puts no such file into the repository, so the link is
    // worked out from the reference alone.
    std::u16string link;
  } cases[] = {{301, S_OK, u"RUN_301_report.txt"},
               {304, S_OK, projectCache + u"\\attach\\RUN_9_x.txt"},
               {305, E_INVALIDARG, u""},
               {306, S_OK, u"http://host/page"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = c.id;
    CComPtr<IDispatch> item;
    ASSERT_EQ(attachments->get_Item(key, &item), S_OK);
    BSTR link = nullptr;
    // The link starts as null, so the refused row 305 is expected to give an empty text next to
    // its error.
    EXPECT_EQ(AsAttachment(item.get())->get_DirectLink(&link), c.result);
    EXPECT_EQ(TextOf(link), c.link);
  }
}

}  // namespace
}  // namespace qv::testing
