// Analysis item files at the loopback gateway: a new file uploads its local
// file when posted and is named by the server; a posted one is read-only
// and downloads into the entity's own private folder under the last part
// of the server's name; adding needs an owning item and its modify right.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/client/entities/releases/analysis/analysis_fixture.h"
#include "tests/shared/temp_folder.h"

namespace qv::testing {
namespace {

// This code lies in the interface facility, 0x8004, so it isn't E_INVALIDARG, which is 0x80070057.
// The last test expects one from AddItem and the other from RemoveItem, with the same description
// for both.
constexpr HRESULT kEmptyParameter = static_cast<HRESULT>(0x80040057u);
constexpr HRESULT kNoFile = static_cast<HRESULT>(0x8004042Eu);  // 1070

class AnalysisItemFiles : public AnalysisAtTheGateway {
 protected:
  // A new file of alice's private graph (item 11).
  CComPtr<IAnalysisItemFile> NewFile() {
    // A failing step gives an empty pointer instead of an assertion, so a test can also use this
    // helper to expect a refusal. The thread's error description is left for the caller to take.
    CComPtr<IAnalysisItem2> item = Item(11);
    CComPtr<IDispatch> made;
    if (!item || FAILED(item->get_AnalysisItemFileFactory(&made)) || !made) return {};
    CComPtr<IBaseFactory> files;
    made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&files));
    CComPtr<IDispatch> file;
    if (!files || FAILED(files->AddItem(NullKey(), &file)) || !file) return {};
    CComPtr<IAnalysisItemFile> face;
    file->QueryInterface(IAnalysisItemFile::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  std::string Local(const char* name, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(folder_.path()) / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  TempFolder folder_;
  static std::string Read(const std::u16string& path) {
    // A file that can't be opened reads as an empty string, so a wrong path shows up as a content
    // mismatch in the calling test.
    std::ifstream in(text::Utf16ToUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  CComPtr<IAnalysisItemFile> Posted(LONG id) {
    // Item 11 owns this factory as it owns the one in NewFile; the rows the download test inserts
    // therefore carry 11 in AIFL_AI_ID.
    CComPtr<IBaseFactory> files = OwnedFactory(u"CAnalysisItemFileFactory", 58, 11);
    return ItemOf<IAnalysisItemFile>(files.get(), id);
  }
};

TEST_F(AnalysisItemFiles, PostUploadsTheFileThenCreatesItUnderTheServersName) {
  // The right has to be granted before NewFile, because AddItem already checks it.
  Allow(u"ac_manage_T_private", Right::kFull);
  CComPtr<IAnalysisItemFile> file = NewFile();
  ASSERT_TRUE(file) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // A folder, or no path at all, fails before any call.
  for (const std::string& path : {std::string(), folder_.path(), folder_.path() + "/missing.txt"}) {
    // Setting the path succeeds for all three values; the local file is judged in Post. The object
    // stays unposted after each failure, so the loop and the good path below can go on using it.
    ASSERT_EQ(file->SetFilePath(Arg(text::Utf8ToUtf16(path))), S_OK);
    ForgetSent();
    EXPECT_EQ(file->Post(), kNoFile) << path;
    EXPECT_TRUE(Sent(u"UploadAnalysisItemFile").empty()) << path;
  }
  ASSERT_EQ(file->SetFilePath(Arg(text::Utf8ToUtf16(Local("report.txt", "defects by status")))), S_OK);
  ASSERT_EQ(file->Post(), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  const std::vector<Entries> created = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(created.size(), 1u);
  // The row carries the name the gateway gave the upload, not the local report.txt, which is why
  // the upload has to come before the create request.
  const Entries expected{{u"TABLE_NAME", u"ANALYSIS_ITEM_FILES"}, {u"AIFL_FILE_NAME", u"upload-1.dat"},
                         {u"OWNER_ID", u"11"}};
  // Guards the iterator arithmetic below, since begin() + 3 would run past the end of a shorter
  // request. Entries after the first three are not compared.
  ASSERT_GE(created[0].size(), expected.size());
  EXPECT_EQ(Entries(created[0].begin(), created[0].begin() + expected.size()), expected);

  // Posted: nothing of it changes any more.
  EXPECT_EQ(file->SetFilePath(Arg(u"/tmp/other")), kReadOnly);
  EXPECT_EQ(PutFieldText(file.get(), u"AIFL_FILE_NAME", u"x"), kReadOnly);
  EXPECT_FALSE(TakeThreadErrorDescription().empty());
  BSTR path = nullptr;
  ASSERT_EQ(file->Download(&path), S_OK) << text::Utf16ToUtf8(TakeThreadErrorDescription());
  // Closes the circle: the bytes written to report.txt come back from the gateway although the row
  // now names upload-1.dat.
  EXPECT_EQ(Read(std::u16string(BstrView(path))), "defects by status");
  SysFreeString(path);
}

TEST_F(AnalysisItemFiles, UploadAnswerWithoutARecordStopsThePost) {
  Allow(u"ac_manage_T_private", Right::kFull);
  CComPtr<IAnalysisItemFile> file = NewFile();
  ASSERT_TRUE(file);
  ASSERT_EQ(file->SetFilePath(Arg(text::Utf8ToUtf16(Local("a.txt", "a")))), S_OK);
  // An empty answer holds no record to read the server's name from, so Post has nothing to put in
  // AIFL_FILE_NAME and must stop before the create request.
  gateway_.Handle(u"UploadAnalysisItemFile", [](const gateway::GatewayRequest&) { return gateway::Answer().Text(u""); });
  EXPECT_TRUE(FAILED(file->Post()));
  EXPECT_FALSE(TakeThreadErrorDescription().empty());
  EXPECT_EQ(FieldText(file.get(), u"AIFL_FILE_NAME"), u"");
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
}

TEST_F(AnalysisItemFiles, DownloadKeepsToTheLastPartOfTheServersNameInAPrivateFolder) {
  // Both kinds of slash separate parts: a\b\c.txt leaves c.txt and ../x leaves x. After x/ the
  // last part is empty, and for .. it is the parent step itself, so neither can name a local file.
  const struct {
    const char* name;
    const char16_t* serverName;
    const char16_t* localName;  // null: refused
  } cases[] = {{"a plain name", u"report.txt", u"report.txt"},
               {"a parent step", u"../x", u"x"},
               {"a path with back-slashes", u"a\\b\\c.txt", u"c.txt"},
               {"a name that is a parent step", u"..", nullptr},
               {"a name ending in a separator", u"x/", nullptr}};
  LONG id = 1;
  for (const auto& c : cases) {
    store_.Insert(u"ANALYSIS_ITEM_FILES", id, {{u"AIFL_AI_ID", u"11"}, {u"AIFL_FILE_NAME", c.serverName}});
    // The content is kept for the refused names too, so those cases don't fail merely because the
    // gateway has no file.
    analysis_->KeepFile(c.serverName, "bytes");
    // The id moves on here, so from this line the row of the current case is id - 1, as the
    // request check below uses.
    CComPtr<IAnalysisItemFile> file = Posted(id++);
    ASSERT_TRUE(file) << c.name;
    BSTR first = nullptr;
    const HRESULT hr = file->Download(&first);
    if (!c.localName) {
      EXPECT_TRUE(FAILED(hr)) << c.name;
      EXPECT_EQ(first, nullptr) << c.name;
      continue;
    }
    ASSERT_EQ(hr, S_OK) << c.name << ": " << text::Utf16ToUtf8(TakeThreadErrorDescription());
    const std::filesystem::path local(text::Utf16ToUtf8(BstrView(first)));
    EXPECT_EQ(local.filename().u16string(), c.localName) << c.name;
    EXPECT_EQ(Read(std::u16string(BstrView(first))), "bytes") << c.name;
    // The folder is the user's alone.
    struct stat info {};
    ASSERT_EQ(::stat(local.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << c.name;
    // A second download of the same entity gives the same path, so the private folder is made once
    // and reused.
    BSTR second = nullptr;
    ASSERT_EQ(file->Download(&second), S_OK) << c.name;
    EXPECT_EQ(std::u16string(BstrView(second)), std::u16string(BstrView(first))) << c.name;
    // The request carries the server's name uncut: for ../x the gateway is asked for ../x, and
    // just the local file is called x.
    EXPECT_EQ(Sent(u"DownloadAnalysisItemFile").back(),
              (Entries{{u"AIFL_ID", CBstr(id - 1).Str()}, {u"AIFL_FILE_NAME", c.serverName}}))
        << c.name;
    SysFreeString(first);
    SysFreeString(second);
  }
}

TEST_F(AnalysisItemFiles, AddingNeedsAnOwningItemAndItsModifyRight) {
  // This factory comes from the connection and not from an analysis item, so it has no owner to
  // add a file to.
  CComPtr<IBaseFactory> files = ConnectionFactory(&IQvConnection13::get_AnalysisItemFileFactory);
  ASSERT_TRUE(files);
  CComPtr<IDispatch> made;
  EXPECT_EQ(files->AddItem(NullKey(), &made), E_INVALIDARG);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Unexpected empty parameter.");
  store_.Insert(u"ANALYSIS_ITEM_FILES", 1, {{u"AIFL_AI_ID", u"11"}, {u"AIFL_FILE_NAME", u"a.txt"}});
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = 1;
  // Row 1 exists, so the failure is due to the missing owner, and it comes before any delete
  // request.
  EXPECT_EQ(files->RemoveItem(key), kEmptyParameter);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Unexpected empty parameter.");
  EXPECT_TRUE(Sent(u"DeleteSimpleKeyEntity").empty());
  Allow(u"ac_manage_T_private", Right::kNone);
  EXPECT_FALSE(NewFile());
  EXPECT_EQ(TakeThreadErrorDescription(), kRefusedText);
}

}  // namespace
}  // namespace qv::testing
