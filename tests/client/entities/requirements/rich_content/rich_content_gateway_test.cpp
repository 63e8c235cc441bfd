// A requirement's rich content over a real requirement at the loopback
// gateway: the pictures saved as one archive of the named files and loaded
// back, a download too small to hold an archive, the names refused before
// anything is sent, the failures that reach the caller, the document file,
// and whether a requirement has rich content.
#include <gtest/gtest.h>

#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "client/core/module/cache_folder.h"
#include "client/core/link/user_session.h"
#include "client/entities/requirements/rich_content/rich_content_part.h"
#include "client/idl/requirement_faces.h"
#include "platform/automation/bstr.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/client/entities/requirements/req_entity/req_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

// Bytes that do not compress, so that an archive of them is larger than
// the size below which a download counts as empty.
std::string Picture(unsigned seed, std::size_t size = 2000) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class RichContent : public RequirementsAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RequirementsAtTheGateway::SetUp());
    requests_->ServeRichContent(gateway_);
    requirements::InstallReqRichContent();
    std::string pattern = (fs::temp_directory_path() / "qv-rich-content-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    cache_ = pattern;
    qv::core::SetConfiguredCacheFolder(qv::sys::ToServerPath(qv::text::Utf8ToUtf16(cache_.string())));
    const auto session = UserSessionOf(connectionObject_->Link());
    ASSERT_TRUE(session);
    folder_ = cache_ / qv::text::Utf16ToUtf8(session->ProjectFolder().View()) / "Rich_Content";
  }
  void TearDown() override {
    qv::core::SetConfiguredCacheFolder(u"");
    requirements::UninstallReqRichContent();
    RequirementsAtTheGateway::TearDown();
    std::error_code error;
    if (!cache_.empty()) fs::remove_all(cache_, error);
  }

  CComPtr<ISupportRichContent> Content(LONG id) {
    CComPtr<ISupportRichContent> face;
    CComPtr<IBaseField> item = Item(id);
    if (item) item->QueryInterface(ISupportRichContent::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  void WritePicture(const std::string& name, const std::string& bytes) {
    fs::create_directories(folder_);
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  HRESULT Save(ISupportRichContent* content, const char16_t* names) {
    BSTR type = qv::AllocBstr(u"REQ");
    BSTR images = qv::AllocBstr(names);
    const HRESULT hr = content->SaveRichContent(type, 2, images);
    SysFreeString(type);
    SysFreeString(images);
    return hr;
  }
  HRESULT Load(ISupportRichContent* content) {
    BSTR type = qv::AllocBstr(u"REQ");
    const HRESULT hr = content->LoadRichContent(type, 2, -1, -1);
    SysFreeString(type);
    return hr;
  }
  // The entry names of the archive the gateway keeps for REQ 2.
  std::set<std::string> KeptEntries() {
    const fs::path archive = cache_ / "kept.zip";
    std::ofstream(archive, std::ios::binary) << requests_->RichContentArchive(u"REQ", 2);
    std::set<std::string> names;
    unzFile file = unzOpen64(archive.c_str());
    if (!file) return names;
    for (int step = unzGoToFirstFile(file); step == UNZ_OK; step = unzGoToNextFile(file)) {
      char name[512];
      unz_file_info64 info;
      unzGetCurrentFileInfo64(file, &info, name, sizeof name, nullptr, 0, nullptr, 0);
      names.insert(name);
    }
    unzClose(file);
    return names;
  }

  fs::path cache_;
  fs::path folder_;
};

TEST_F(RichContent, ASaveSendsOnlyTheNamedPicturesAndALoadBringsThemBack) {
  WritePicture("a.png", Picture(1));
  WritePicture("b.png", Picture(2));
  WritePicture("c.png", Picture(3));
  CComPtr<ISupportRichContent> content = Content(2);
  ASSERT_TRUE(content);
  // A name of no file in the folder is passed over.
  ASSERT_EQ(Save(content.get(), u"a.png,b.png,missing.png"), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  const CFrec sent = [&] {
    CFrec record{CBstr(Sent(u"UploadRichContentFiles").back())};
    record.ReadRecord();
    return record;
  }();
  EXPECT_EQ(sent.Get(u"ENTITY_TYPE").Str(), u"REQ");
  EXPECT_EQ(sent.Get(u"ENTITY_ID").Str(), u"2");
  EXPECT_EQ(sent.Get(u"IMAGES_NAMES").Str(), u"a.png,b.png,missing.png");
  EXPECT_EQ(KeptEntries(), (std::set<std::string>{"a.png", "b.png"}));
  // A load into an emptied folder brings both back as they were.
  fs::remove_all(folder_);
  ASSERT_EQ(Load(content.get()), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(ReadFile(folder_ / "a.png"), Picture(1));
  EXPECT_EQ(ReadFile(folder_ / "b.png"), Picture(2));
  EXPECT_FALSE(fs::exists(folder_ / "c.png"));
  CFrec asked{CBstr(Sent(u"DownloadRichContentFiles").back())};
  asked.ReadRecord();
  EXPECT_EQ(asked.Get(u"VERSION_ID").Str(), u"-1");
  EXPECT_EQ(asked.Get(u"BASELINE_ID").Str(), u"-1");
}

TEST_F(RichContent, ADownloadOfAtMost1024BytesExtractsNothing) {
  CComPtr<ISupportRichContent> content = Content(2);
  ASSERT_TRUE(content);
  // Not even an archive: taken as no content, never opened.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1024}}) {
    SCOPED_TRACE(size);
    requests_->SetRichContentArchive(u"REQ", 2, std::string(size, 'x'));
    EXPECT_EQ(Load(content.get()), S_OK);
    EXPECT_FALSE(fs::exists(folder_));
  }
  // One byte more is an archive, and a broken one fails.
  requests_->SetRichContentArchive(u"REQ", 2, std::string(1025, 'x'));
  EXPECT_TRUE(FAILED(Load(content.get())));
}

TEST_F(RichContent, AnArchiveEntryOutsideTheFolderIsRefused) {
  // An archive the server made whose entry climbs out of the folder.
  const fs::path made = cache_ / "evil.zip";
  {
    zipFile file = zipOpen64(made.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(file);
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(file, "../escaped.png", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0), ZIP_OK);
    const std::string bytes = Picture(4);
    zipWriteInFileInZip(file, bytes.data(), static_cast<unsigned>(bytes.size()));
    zipCloseFileInZip(file);
    zipClose(file, nullptr);
  }
  requests_->SetRichContentArchive(u"REQ", 2, ReadFile(made));
  CComPtr<ISupportRichContent> content = Content(2);
  ASSERT_TRUE(content);
  EXPECT_TRUE(FAILED(Load(content.get())));
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "escaped.png"));
}

TEST_F(RichContent, FailuresReachTheCallerAsFailures) {
  CComPtr<ISupportRichContent> content = Content(2);
  ASSERT_TRUE(content);
  // Names that could pick files from elsewhere are refused before sending.
  for (const char16_t* names : {u"*.png", u"a?.png", u"../a.png", u"sub/a.png", u"a.png,..\\b.png"}) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(names));
    EXPECT_EQ(Save(content.get(), names), E_INVALIDARG);
  }
  EXPECT_TRUE(Sent(u"UploadRichContentFiles").empty());
  // A refused upload is not a saved one.
  gateway_.Serve(u"UploadRichContentFiles", gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040BB8u)), u"no room"));
  WritePicture("a.png", Picture(1));
  EXPECT_EQ(static_cast<ULONG>(Save(content.get(), u"a.png")), 0x80040BB8u);
  // A refused download keeps the server's code and names what failed.
  gateway_.Serve(u"DownloadRichContentFiles", gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040BB9u)), u"gone"));
  EXPECT_EQ(static_cast<ULONG>(Load(content.get())), 0x80040BB9u);
  EXPECT_EQ(TakeThreadErrorDescription().rfind(u"Failed to download rich content", 0), 0u);
}

TEST_F(RichContent, TheDocumentPointsItsPicturesIntoTheFolder) {
  const std::u16string html = u"<p>Login <img src=\"[IMAGE_BASE_PATH_PLACEHOLDER]a.png\"/> \u00e9</p>";
  requests_->Update([&](gateway::ProjectStore& store) { store.Update(u"REQ", 2, u"RQ_REQ_RICH_CONTENT", html); });
  CComPtr<ISupportRichContent> content = Content(2);
  ASSERT_TRUE(content);
  BSTR type = qv::AllocBstr(u"REQ");
  BSTR path = nullptr;
  ASSERT_EQ(content->GenerateRichContentHTMLDocument(type, 12, &path), S_OK)
      << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  const fs::path document = qv::text::Utf16ToUtf8(path);
  SysFreeString(path);
  EXPECT_EQ(document, folder_ / "Reports" / "REQ_12_RichContentDocument.htm");
  const std::string expected = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>\r\n"
                               "<p>Login <img src=\"" + folder_.string() + "/a.png\"/> \xC3\xA9</p>";
  EXPECT_EQ(ReadFile(document), expected);
  // The pictures were asked for first.
  EXPECT_EQ(Sent(u"DownloadRichContentFiles").size(), 1u);
  // A type that is no plain name names no file.
  BSTR climbing = qv::AllocBstr(u"../REQ");
  EXPECT_EQ(content->GenerateRichContentHTMLDocument(climbing, 12, &path), E_INVALIDARG);
  EXPECT_EQ(path, nullptr);
  SysFreeString(climbing);
  SysFreeString(type);
}

TEST_F(RichContent, AnEmptyContentGivesAnEmptyDocument) {
  CComPtr<ISupportRichContent> content = Content(4);
  ASSERT_TRUE(content);
  BSTR type = qv::AllocBstr(u"REQ");
  BSTR path = nullptr;
  ASSERT_EQ(content->GenerateRichContentHTMLDocument(type, 4, &path), S_OK);
  const fs::path document = qv::text::Utf16ToUtf8(path);
  SysFreeString(path);
  SysFreeString(type);
  EXPECT_TRUE(fs::exists(document));
  EXPECT_EQ(fs::file_size(document), 0u);
}

TEST_F(RichContent, HasRichContentReadsTheFlagThenTheContent) {
  const struct {
    const char16_t* flag;
    const char16_t* content;
    VARIANT_BOOL has;
  } cases[] = {{u"Y", u"", VARIANT_TRUE},
               {u"y", u"", VARIANT_TRUE},
               {u"N", u"<p>x</p>", VARIANT_FALSE},
               {u"", u"<p>x</p>", VARIANT_TRUE},
               {u"", u"", VARIANT_FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.flag) + "/" + qv::text::Utf16ToUtf8(c.content));
    requests_->Update([&](gateway::ProjectStore& store) {
      store.Update(u"REQ", 2, u"RQ_HAS_RICH_CONTENT", c.flag);
      store.Update(u"REQ", 2, u"RQ_REQ_RICH_CONTENT", c.content);
    });
    CComPtr<IBaseField> item = Item(2);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->Refresh(), S_OK);
    CComPtr<IReq2> requirement;
    ASSERT_EQ(item->QueryInterface(IReq2::kIid, reinterpret_cast<void**>(&requirement)), S_OK);
    VARIANT_BOOL has = 7;
    EXPECT_EQ(requirement->get_HasRichContent(&has), S_OK);
    EXPECT_EQ(has, c.has);
  }
}

}  // namespace
}  // namespace qv::testing
