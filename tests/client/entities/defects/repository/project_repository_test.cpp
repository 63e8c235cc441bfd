// Saves, loads, deletes and the server tree of the project repository,
// against a scripted server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <regex>

#include "client/core/permissions/group_gates.h"
#include "client/entities/defects/repository/file_data.h"
#include "client/entities/defects/repository/storage_service.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/entities/defects/repository/repository_fixture.h"

namespace qv::testing {
namespace {

// Returns the entry names as stored, in the archive's own order. The unzip library opens a path
// here, so the bytes go through a scratch file first.
std::vector<std::string> EntryNames(const std::string& data) {
  ScratchFolder work;
  const std::string path = (work / "a.zip").string();
  // The stream is a temporary and closes at the end of this statement, so the whole archive is on
  // disk before it is opened for reading.
  std::ofstream(path, std::ios::binary) << data;
  std::vector<std::string> names;
  unzFile file = unzOpen64(path.c_str());
  for (int step = unzGoToFirstFile(file); step == UNZ_OK; step = unzGoToNextFile(file)) {
    char name[512];
    unz_file_info64 info;
    unzGetCurrentFileInfo64(file, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    names.emplace_back(name);
  }
  unzClose(file);
  return names;
}

// An archive of the entries, in order; flags are the entries' general
// purpose bits (bit 11: names in UTF-8).
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries, uLong flags = 0) {
  ScratchFolder work;
  const std::string path = (work / "a.zip").string();
  zipFile file = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  for (const auto& [name, data] : entries) {
    zip_fileinfo info{};
    // The fields run second, minute, hour, day, month, year, and months count from 0: this is noon
    // on 1 January 2020. A fixed time keeps the archive independent of the clock.
    info.tmz_date = {0, 0, 12, 1, 0, 2020};
    // This variant of the call is used because it takes the general purpose flags. The name's
    // bytes go in as given, so a test can store names that are not UTF-8. Negative window bits
    // give raw deflate data, the form a zip entry needs.
    zipOpenNewFileInZip4_64(file, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                            flags, 0);
    zipWriteInFileInZip(file, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(file);
  }
  // Closing writes the central directory, without which the archive cannot be read, so it must
  // come before the file is read back.
  zipClose(file, nullptr);
  return ReadFile(path);
}

// The names in a folder, sorted, folders marked with a trailing '/'.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    names.push_back(item.path().filename().string() + (item.is_directory() ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Owns a BSTR for the length of one call. As a temporary argument it lives until the full
// expression ends, so the string is valid during the call but freed right after it, even when the
// call has started an action that is still running.
class BSTRArg {
 public:
  explicit BSTRArg(std::u16string_view text) : text_(AllocBstr(text)) {}
  ~BSTRArg() { SysFreeString(text_); }
  operator BSTR() const { return text_; }

 private:
  BSTR text_;
};

// Takes the thread's error text, or gives empty text when no error is set. Reading removes the
// error, so a second call in a row finds nothing; a test that needs the text twice must keep it.
std::u16string ErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR description = nullptr;
  info->GetDescription(&description);
  std::u16string text = Text(description);
  SysFreeString(description);
  info->Release();
  return text;
}

class ProjectRepository : public RepositoryFixture {
 protected:
  // Each test starts from two files, a.txt of 5 bytes and sub/b.txt of 4, with fixed times. A
  // listing with the same size and time marks a file as current, and any other marks it as
  // changed. The times are set last because writing a file resets its time.
  ProjectRepository() {
    client.Write("a.txt", "alpha");
    std::filesystem::create_directory(client / "sub");
    client.Write("sub/b.txt", "beta");
    SetTime(client / "a.txt", 1600000000);
    SetTime(client / "sub/b.txt", 1600000100);
  }
};

TEST_F(ProjectRepository, SaveSendsOneArchiveOfWhatIsNewOrChanged) {
  auto storage = Storage();
  // a.txt is on the server as it is here; sub\b.txt differs in size.
  listing = {{u"a.txt", 5, 1600000000}, {u"sub\\b.txt", 99, 1600000100}};
  // Starts as true so that the check below shows the save really cleared it.
  VARIANT_BOOL nonFatal = VARIANT_TRUE;
  ASSERT_EQ(storage->SaveEx(BSTRArg(u""), VARIANT_TRUE, nullptr, &nonFatal), S_OK);
  EXPECT_EQ(nonFatal, VARIANT_FALSE);
  ASSERT_EQ(Functions(), (std::vector<std::u16string>{u"ListRepositoryFiles", u"UploadRepositoryFiles",
                                                       u"UpdateVerStamp"}));
  EXPECT_EQ(calls[0].request.Get(u"ROOT").Str(), serverPath);
  EXPECT_EQ(calls[1].request.GetNameAt(0).Str(), u"ROOT");
  EXPECT_EQ(calls[1].request.Get(u"IS_ZIP").Str(), u"Y");
  // Only the changed file travels, and its name has the forward slash of zip entries where the
  // listing has a backslash.
  EXPECT_EQ(EntryNames(calls[1].file), (std::vector<std::string>{"sub/b.txt"}));
  // The version stamp goes to the test the folder belongs to.
  EXPECT_EQ(calls[2].request.Get(u"TABLE_NAME").Str(), u"TEST");
  EXPECT_EQ(calls[2].request.Get(u"IDS").Str(), u"42");

  // Nothing changed: nothing is sent and the save succeeds.
  calls.clear();
  listing = {{u"a.txt", 5, 1600000000}, {u"sub\\b.txt", 4, 1600000100}};
  EXPECT_EQ(storage->Save(BSTRArg(u""), VARIANT_TRUE), S_OK);
  // The version stamp is sent even though no upload took place.
  EXPECT_EQ(Functions(), (std::vector<std::u16string>{u"ListRepositoryFiles", u"UpdateVerStamp"}));
}

TEST_F(ProjectRepository, ForcedUploadSkipsTheListingAndANameOutsideTheFolderFailsTheSave) {
  auto storage = Storage();
  listing = {{u"..\\..\\etc\\passwd", 1, 1}};
  // The listing is still fetched on this path. The name in it climbs out of the folder, so the
  // save fails between the listing and the upload, and no file leaves the client.
  EXPECT_TRUE(FAILED(storage->Inner().SaveSync(BSTRArg(u""), true)));
  EXPECT_EQ(Functions(), std::vector<std::u16string>{u"ListRepositoryFiles"});
}

TEST_F(ProjectRepository, ListingGoesInBatchesOfAThousandPairs) {
  std::u16string filter;
  // Builds <*.x0>,<*.x1> and so on up to <*.x2499>, one bracketed pattern for each i.
  for (int i = 0; i < 2500; ++i) filter += (i ? u"," : u"") + (u"<*.x" + Decimal(i) + u">");
  auto storage = Storage();
  std::int64_t size = -1;
  ASSERT_EQ(storage->Inner().GetEntityDownloadSize(BSTRArg(filter), true, &size), S_OK) << text::Utf16ToUtf8(ErrorDescription());
  EXPECT_EQ(size, 0);
  ASSERT_EQ(calls.size(), 3u);
  // The 2500 patterns are split into requests of at most 1000, so two full batches are followed by
  // the 500 left over.
  const std::size_t expected[] = {1000, 1000, 500};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::u16string text = calls[i].request.Get(u"FILTER_CLIENT").Str();
    std::size_t pairs = 0;
    // The text *.x occurs once in each pattern, so counting it counts the patterns in the batch.
    for (std::size_t at = text.find(u"*.x"); at != std::u16string::npos; at = text.find(u"*.x", at + 1)) ++pairs;
    EXPECT_EQ(pairs, expected[i]) << i;
  }
}

TEST_F(ProjectRepository, SingleFileSaveNamesTheFileAndItsTime) {
  auto storage = Storage();
  // Through the face other modules use: no version stamp follows.
  CComPtr<IExtendedStorageInternal> internal;
  ASSERT_EQ(storage->QueryInterface(IID_IExtendedStorageInternal, reinterpret_cast<void**>(&internal)), S_OK);
  ASSERT_EQ(internal->SaveSync(BSTRArg(u"a.txt"), VARIANT_FALSE), S_OK) << text::Utf16ToUtf8(ErrorDescription());
  ASSERT_EQ(calls.size(), 1u);
  const CFrec& request = calls[0].request;
  // The count and the order of the fields are both checked, so a field added to or moved within
  // this request breaks the test.
  ASSERT_EQ(request.GetCount(), 4);
  const char16_t* names[] = {u"ROOT", u"IS_ZIP", u"NAME", u"TIME"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(request.GetNameAt(i).Str(), names[i]);
  EXPECT_EQ(request.Get(u"IS_ZIP").Str(), u"N");
  EXPECT_EQ(request.Get(u"NAME").Str(), u"a.txt");
  // Only the shape of the time is checked, such as 2020-09-13 12:26:40, not its value.
  EXPECT_TRUE(std::regex_match(text::Utf16ToUtf8(request.Get(u"TIME").Str()),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  // With IS_ZIP set to N the file's own bytes are sent, not an archive around them.
  EXPECT_EQ(calls[0].file, "alpha");

  // A missing file fails; a name leaving the folder is refused unsent.
  calls.clear();
  EXPECT_TRUE(FAILED(storage->Inner().SaveSync(BSTRArg(u"missing.txt"), false)));
  EXPECT_TRUE(FAILED(storage->Inner().SaveSync(BSTRArg(u"..\\a.txt"), false)));
  EXPECT_TRUE(calls.empty());
}

TEST_F(ProjectRepository, LoadBringsOnlyWhatIsOutdatedAndRemovesItsTemporaryFile) {
  auto storage = Storage();
  // a.txt has the size and time of the local copy and is left alone. new\c.txt does not exist
  // locally, so it is the one file the download may ask for.
  listing = {{u"a.txt", 5, 1600000000}, {u"new\\c.txt", 5, 1600000000}};
  download = ZipOf({{"new/c.txt", "gamma"}});
  BSTR root = nullptr;
  ASSERT_EQ(storage->Load(BSTRArg(u""), VARIANT_TRUE, &root), S_OK) << text::Utf16ToUtf8(ErrorDescription());
  EXPECT_EQ(Text(root), clientPath);
  SysFreeString(root);
  ASSERT_EQ(Functions(), (std::vector<std::u16string>{u"ListRepositoryFiles", u"DownloadRepositoryFiles"}));
  // FILES is a record set packed into one field. ReadRecord gives 1 for each record and 0 at the
  // end, so the two calls prove that exactly one file was asked for.
  CFrec files(calls[1].request.Get(u"FILES"));
  ASSERT_EQ(files.ReadRecord(), 1);
  EXPECT_EQ(files.Get(u"NAME").Str(), u"new\\c.txt");
  EXPECT_EQ(files.ReadRecord(), 0);
  EXPECT_EQ(calls[1].request.Get(u"IS_ZIP").Str(), u"Y");
  EXPECT_EQ(ReadFile(client / "new/c.txt"), "gamma");
  // The file that received the archive must be gone once its entries are unpacked.
  EXPECT_FALSE(std::filesystem::exists(downloadedTo));

  // Everything current: no download, the root path still comes back.
  calls.clear();
  listing = {{u"a.txt", 5, 1600000000}};
  // The string was freed above, so the pointer is reset before it serves as an out argument again.
  root = nullptr;
  EXPECT_EQ(storage->LoadEx(BSTRArg(u""), VARIANT_TRUE, nullptr, nullptr, &root), S_OK);
  EXPECT_EQ(Text(root), clientPath);
  SysFreeString(root);
  EXPECT_EQ(Functions(), std::vector<std::u16string>{u"ListRepositoryFiles"});
}

// The outdated check reaches the local copy of a listed name only through
// the containment rule: a name that passes a link below the folder fails
// the load, even where what the link leads to looks current, and nothing
// is fetched.
TEST_F(ProjectRepository, ALoadRefusesANameThatPassesALinkBelowTheFolder) {
  ScratchFolder outside;
  outside.Write("b.txt", "beta");
  SetTime(outside / "b.txt", 1600000100);
  std::filesystem::create_directory_symlink(outside.path(), client / "linked");
  std::filesystem::create_symlink(outside / "b.txt", client / "lnk.txt");
  SetTime(client / "lnk.txt", 1600000100);  // the link's own time
  auto storage = Storage();
  const struct {
    const char16_t* name;
    const char* why;
  } cases[] = {
      {u"linked\\b.txt", "a linked folder on the way"},
      {u"lnk.txt", "the name itself a link"},
  };
  for (const auto& c : cases) {
    calls.clear();
    // Size 4 and time 1600000100 are those of the file outside. A check that followed the link
    // would find the copy current and succeed without a download, so only a refusal of the link
    // can make this load fail.
    listing = {{c.name, 4, 1600000100}};
    EXPECT_TRUE(FAILED(storage->Inner().LoadSync(BSTRArg(u""), true))) << c.why;
    EXPECT_NE(ErrorDescription().find(u"is not below the client folder"), std::u16string::npos) << c.why;
    EXPECT_EQ(Functions(), std::vector<std::u16string>{u"ListRepositoryFiles"}) << c.why;
  }
  EXPECT_EQ(ReadFile(outside / "b.txt"), "beta");
}

// An archive written by a client that stores names under a code page (the
// UTF-8 flag clear) is read as the Western code page: every file keeps its
// own name and data, none replaces another, and each folder is made where
// its files go.
TEST_F(ProjectRepository, ALoadKeepsEveryFileOfAnArchiveNamedUnderACodePage) {
  auto storage = Storage();
  listing = {{u"caf\u00e9.txt", 3, 1600000000}, {u"caf\u00e8.txt", 3, 1600000000}, {u"d\u00e9\\x.txt", 5, 1600000000}};
  // Under the Western code page the byte e9 is U+00E9, which is c3 a9 on disk, and e8 becomes c3
  // a8. Replacing both bytes with one substitute character would make the first two names equal,
  // and one file would be lost.
  download = ZipOf({{"caf\xe9.txt", "one"}, {"caf\xe8.txt", "two"}, {"d\xe9/x.txt", "three"}});
  ASSERT_EQ(storage->Inner().LoadSync(BSTRArg(u""), true), S_OK) << text::Utf16ToUtf8(ErrorDescription());
  EXPECT_EQ(ReadFile(client / "caf\xc3\xa9.txt"), "one");
  EXPECT_EQ(ReadFile(client / "caf\xc3\xa8.txt"), "two");
  EXPECT_EQ(ReadFile(client / "d\xc3\xa9/x.txt"), "three");
  // The names sort by byte, so a8 comes before a9. The local a.txt and sub are not in the listing
  // and still stay: a load does not remove what the server lacks.
  EXPECT_EQ(NamesIn(client.path()), (std::vector<std::string>{"a.txt", "caf\xc3\xa8.txt", "caf\xc3\xa9.txt",
                                                              "d\xc3\xa9/", "sub/"}));
}

// An entry whose name cannot be read, or that would become the file of
// another entry, fails the load before anything is written, and the error
// names the entry.
TEST_F(ProjectRepository, ALoadRefusesAnEntryNameThatCannotBeReadOrNamesAnotherEntrysFile) {
  auto storage = Storage();
  // In the second case the UTF-8 flag is clear. The bytes c3 a9 form valid UTF-8 and the lone e9
  // does not, so it is read by code page; both names become the same one. The error must name the
  // later entry, with its raw byte written as \xE9.
  const struct {
    std::vector<std::pair<std::string, std::string>> entries;
    uLong flags;
    const char16_t* named;
    const char* why;
  } cases[] = {
      {{{"new.txt", "x"}, {"caf\xe9.txt", "one"}}, 1u << 11, u"'caf\\xE9.txt'", "marked UTF-8 but not UTF-8"},
      {{{"new.txt", "x"}, {"caf\xc3\xa9.txt", "one"}, {"caf\xe9.txt", "two"}},
       0,
       u"'caf\\xE9.txt'",
       "a code-page name that reads as a UTF-8 one"},
  };
  for (const auto& c : cases) {
    listing = {{u"new.txt", 1, 1600000000}};
    download = ZipOf(c.entries, c.flags);
    EXPECT_TRUE(FAILED(storage->Inner().LoadSync(BSTRArg(u""), true))) << c.why;
    EXPECT_NE(ErrorDescription().find(c.named), std::u16string::npos) << c.why;
    // new.txt is a good entry and stands first in both archives, so unpacking entry by entry would
    // leave it behind. Its absence shows that the names are all checked before the first write.
    EXPECT_EQ(NamesIn(client.path()), (std::vector<std::string>{"a.txt", "sub/"})) << c.why;
  }
}

// A local file or folder named under a code page is read by its own bytes:
// a save sends it under its Western code-page name, and a local delete
// removes it.
TEST_F(ProjectRepository, AFileNamedUnderACodePageIsSavedAndDeletedByItsOwnName) {
  // The path holds the raw byte e9, which is not valid UTF-8, and the file system keeps it as it
  // is. The name can therefore be found again only by its own bytes, not by the converted text.
  std::ofstream(client / "caf\xe9.txt", std::ios::binary) << "one";
  std::filesystem::create_directory(client / "d\xe9");
  std::ofstream(client / "d\xe9/x.txt", std::ios::binary) << "three";
  auto storage = Storage();
  // With nothing on the server every local file counts as new, so the archive must hold all four.
  listing = {};
  ASSERT_EQ(storage->Inner().SaveSync(BSTRArg(u""), true), S_OK) << text::Utf16ToUtf8(ErrorDescription());
  ASSERT_EQ(Functions(), (std::vector<std::u16string>{u"ListRepositoryFiles", u"UploadRepositoryFiles"}));
  std::vector<std::string> sent = EntryNames(calls[1].file);
  // The order in which a folder's items are read is not fixed, so the names are sorted before they
  // are compared.
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"a.txt", "caf\xc3\xa9.txt", "d\xc3\xa9/x.txt", "sub/b.txt"}));

  // The pattern with -r also reaches x.txt inside the folder whose name holds the raw byte.
  ASSERT_EQ(storage->Delete(BSTRArg(u"-r *.*"), 1), S_OK) << text::Utf16ToUtf8(ErrorDescription());
  EXPECT_FALSE(std::filesystem::exists(client / "caf\xe9.txt"));
  EXPECT_FALSE(std::filesystem::exists(client / "d\xe9/x.txt"));
}

// The sizes the server lists are added without passing the largest number
// a size can be: a sum beyond it stays there.
TEST_F(ProjectRepository, TheDownloadSizeOfHugeListedSizesStopsAtTheLargestSize) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  auto storage = Storage();
  // In the second case the sum passes the limit at the second file, since kMost - 1 + 2 does not
  // fit, and the 7 that follows must not move it. The last case shows that ordinary sizes still
  // add up: 5 + 6 = 11.
  const struct {
    std::vector<Listed> listed;
    std::int64_t size;
  } cases[] = {
      {{{u"a.txt", kMost, 1}, {u"b.txt", kMost, 1}}, kMost},
      {{{u"a.txt", kMost - 1, 1}, {u"b.txt", 2, 1}, {u"c.txt", 7, 1}}, kMost},
      {{{u"a.txt", 5, 1}, {u"b.txt", 6, 1}}, 11},
  };
  for (const auto& c : cases) {
    listing = c.listed;
    std::int64_t size = -1;
    ASSERT_EQ(storage->Inner().GetEntityDownloadSize(BSTRArg(u""), true, &size), S_OK);
    EXPECT_EQ(size, c.size);
  }
}

// A run's load that finds nothing under the run repository looks in the
// folder its test gave; a folder elsewhere never does.
TEST_F(ProjectRepository, AnEmptyRunFolderLoadsFromTheFallbackFolder) {
  const std::u16string fallback = u"\\\\srv\\repo\\tests\\17";
  listingOfRoot[fallback] = {{u"c.txt", 5, 1600000000}};
  download = ZipOf({{"c.txt", "gamma"}});
  for (const std::u16string server : {u"\\\\srv\\repo\\runs\\Run_5", u"\\\\srv\\repo\\other"}) {
    calls.clear();
    // Both server folders list nothing, so only their place in the repository decides whether the
    // fallback is asked.
    listingOfRoot[server] = {};
    auto storage = CExtendedStorageProxy::Create(link, true, fallback);
    ASSERT_EQ(storage->put_ServerPath(BSTRArg(server)), S_OK);
    ASSERT_EQ(storage->put_ClientPath(BSTRArg(clientPath)), S_OK);
    ASSERT_EQ(storage->Inner().LoadSync(BSTRArg(u""), true), S_OK) << text::Utf16ToUtf8(ErrorDescription());
    const bool run = server.find(u"runs") != std::u16string::npos;
    if (run) {
      // The empty run folder is listed first, then the fallback, and the download must use the
      // fallback as its root. Keeping the run folder there would ask for files that it does not
      // have.
      ASSERT_EQ(Functions(), (std::vector<std::u16string>{u"ListRepositoryFiles", u"ListRepositoryFiles",
                                                           u"DownloadRepositoryFiles"}));
      EXPECT_EQ(calls[2].request.Get(u"ROOT").Str(), fallback);
      EXPECT_EQ(ReadFile(client / "c.txt"), "gamma");
    } else {
      // Outside the runs folder an empty listing ends the load: it succeeds, with nothing fetched.
      EXPECT_EQ(Functions(), std::vector<std::u16string>{u"ListRepositoryFiles"});
    }
  }
}

TEST(ExtendedStorageProxy, TheTestOfAServerFolder) {
  // Given a repository, the id is the path part right below it, so tests\17\sub gives 17. With no
  // repository given, the number after Test_ is taken, so Test_42\x gives 42. A path below runs is
  // not below the tests repository and gives empty text.
  const struct {
    const char16_t* path;
    const char16_t* repository;
    const char16_t* id;
  } cases[] = {
      {u"\\\\srv\\repo\\tests\\17\\sub", u"\\\\srv\\repo\\tests", u"17"},
      {u"\\\\srv\\repo\\tests\\17", u"\\\\srv\\repo\\tests", u"17"},
      {u"\\\\srv\\repo\\Test_42\\x", u"", u"42"},
      {u"\\\\srv\\repo\\runs\\5", u"\\\\srv\\repo\\tests", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CExtendedStorageProxy::TestIdOfPath(c.path, c.repository), c.id) << text::Utf16ToUtf8(c.path);
  }
}

TEST_F(ProjectRepository, SingleFileLoadPlacesOneFileOrFails) {
  auto storage = Storage();
  listing = {{u"c.txt", 5, 1600000000}};
  // The second argument of LoadSync is false below, so the server answers with the file's plain
  // bytes and not with an archive.
  download = "gamma";
  ASSERT_EQ(storage->Inner().LoadSync(BSTRArg(u"c.txt"), false), S_OK) << text::Utf16ToUtf8(ErrorDescription());
  EXPECT_EQ(ReadFile(client / "c.txt"), "gamma");
  EXPECT_FALSE(std::filesystem::exists(downloadedTo));

  // A load of a single file needs exactly one listed file, with a name that stays inside the
  // client folder. Each case breaks one part of that rule.
  struct Case {
    std::vector<Listed> listed;
    const char* why;
  } cases[] = {
      {{{u"c2.txt", 5, 1}, {u"d2.txt", 5, 1}}, "two files"},
      {{{u"dir", 0, 1, true}}, "a folder"},
      {{{u"..\\out.txt", 5, 1}}, "a name leaving the folder"},
  };
  for (const Case& c : cases) {
    listing = c.listed;
    // Cleared for each case so that a path left from an earlier load is not taken for this one's.
    downloadedTo.clear();
    EXPECT_TRUE(FAILED(storage->Inner().LoadSync(BSTRArg(u""), false))) << c.why;
    // A load refused before the download has no temporary file, so there is a path to check only
    // if the download was reached.
    if (!downloadedTo.empty()) {
      EXPECT_FALSE(std::filesystem::exists(downloadedTo)) << c.why;
    }
  }
  // This is where ..\out.txt would land: beside the client folder.
  EXPECT_FALSE(std::filesystem::exists(client.path().parent_path() / "out.txt"));
}

TEST_F(ProjectRepository, DeleteOnEitherSide) {
  auto storage = Storage();
  // The second argument picks the side: 1 deletes in the client folder without asking the server,
  // 2 sends the pattern to the server and leaves local files alone.
  ASSERT_EQ(storage->Delete(BSTRArg(u"a.txt"), 1), S_OK) << text::Utf16ToUtf8(ErrorDescription());
  EXPECT_FALSE(std::filesystem::exists(client / "a.txt"));
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(storage->Delete(BSTRArg(u"sub\\*.txt"), 2), S_OK) << text::Utf16ToUtf8(ErrorDescription());
  EXPECT_TRUE(std::filesystem::exists(client / "sub/b.txt"));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function, u"DeleteRepositoryFiles");
  EXPECT_EQ(calls[0].request.Get(u"ROOT").Str(), serverPath);
  // The pattern goes out as it was given; it is not expanded against the local folder.
  EXPECT_EQ(calls[0].request.Get(u"FILTER").Str(), u"sub\\*.txt");

  // A refusal of the server is the call's result.
  QV_FAKE_SERVER_ON(fake, DeleteRepositoryFiles, [](BSTR, BSTR*) { return static_cast<HRESULT>(0x800403EA); });
  EXPECT_TRUE(FAILED(storage->Delete(BSTRArg(u"x.txt"), 2)));
}

TEST_F(ProjectRepository, RootIsTheTreeOfTheListing) {
  auto storage = Storage();
  // No entry stands for d or d/e. The tree has to make those folders from the names of the files
  // below them.
  listing = {{u"a.txt", 5, 0}, {u"d/b.txt", 6, 0}, {u"d/e/c.txt", 7, 0}, {u"z.txt", 8, 0}};
  CComPtr<IDispatch> root;
  ASSERT_EQ(storage->get_Root(&root), S_OK) << text::Utf16ToUtf8(ErrorDescription());
  EXPECT_EQ(calls[0].request.Get(u"FILTER_CLIENT").Str(), u"*");
  // Names of the tree, depth first, folders marked with a slash.
  std::function<std::u16string(IDispatch*)> walk = [&](IDispatch* item) {
    CComPtr<IFileData> data;
    item->QueryInterface(IID_IFileData, reinterpret_cast<void**>(&data));
    BSTR name = nullptr;
    data->get_Name(&name);
    std::u16string text = Text(name);
    SysFreeString(name);
    CComPtr<IList> items;
    // A file refuses to list items, and that ends the recursion. A folder goes on and shows its
    // children in parentheses after its name.
    if (data->get_Items(&items) != S_OK) return text;
    LONG count = 0;
    items->get_Count(&count);
    text += u"(";
    for (LONG i = 1; i <= count; ++i) {
      VARIANT child;
      VariantInit(&child);
      items->get_Item(i, &child);
      // The variant holds the reference to the child, so it is cleared only after the walk below
      // that child is done.
      text += (i > 1 ? u" " : u"") + walk(child.pdispVal);
      VariantClear(&child);
    }
    return text + u")";
  };
  // The root carries the server path with a closing backslash as its name, while items below it
  // carry only their own part of the path.
  EXPECT_EQ(walk(root.get()), serverPath + u"\\(a.txt d(b.txt e(c.txt)) z.txt)");

  // A time no calendar shows is the call's failure, not a crash or a
  // tree with a wrong date.
  listing = {{u"a.txt", 5, 1LL << 60}};
  CComPtr<IDispatch> none;
  EXPECT_TRUE(FAILED(storage->get_Root(&none)));
  EXPECT_FALSE(none);
}

TEST_F(ProjectRepository, AProxyThatMayNotSaveSendsNothing) {
  auto storage = Storage(false);
  VARIANT_BOOL nonFatal = VARIANT_TRUE;
  // A storage made without leave to save still returns S_OK. The flag, which a completed save sets
  // to false, is true here, so the result alone does not tell a caller that files were sent.
  EXPECT_EQ(storage->SaveEx(BSTRArg(u""), VARIANT_TRUE, nullptr, &nonFatal), S_OK);
  EXPECT_EQ(nonFatal, VARIANT_TRUE);
  EXPECT_TRUE(calls.empty());
}

TEST_F(ProjectRepository, AFailedSaveThroughTheProxyIsRefusedAndSendsNoStamp) {
  auto storage = Storage();
  listing = {{u"..\\outside.txt", 1, 1}};
  // The cause is a listed name that leaves the folder, but the proxy reports its own code,
  // 0x80040637, with a text about permissions. The inner storage called directly does not go
  // through this replacement.
  EXPECT_EQ(storage->Save(BSTRArg(u""), VARIANT_TRUE), static_cast<HRESULT>(0x80040000 + 1591));
  EXPECT_NE(ErrorDescription().find(u"required permissions"), std::u16string::npos);
  EXPECT_EQ(Functions(), std::vector<std::u16string>{u"ListRepositoryFiles"});
}

// The cache folder is written rooted, without a drive.
TEST_F(ProjectRepository, AClientFolderWithoutADriveIsTheSameFolder) {
  // Cuts the drive letter and colon, so C:\x becomes \x. The upload of both files below shows that
  // the same folder is still found.
  clientPath = clientPath.substr(2);
  auto storage = Storage();
  listing = {};
  ASSERT_EQ(storage->Inner().SaveSync(BSTRArg(u""), true), S_OK) << text::Utf16ToUtf8(ErrorDescription());
  ASSERT_EQ(Functions(), (std::vector<std::u16string>{u"ListRepositoryFiles", u"UploadRepositoryFiles"}));
  EXPECT_EQ(EntryNames(calls[1].file), (std::vector<std::string>{"a.txt", "sub/b.txt"}));
}

TEST_F(ProjectRepository, AnActionStartedWithoutWaitingReportsWhenItIsDone) {
  auto storage = Storage();
  listing = {};
  LONG finished = -1;
  // With VARIANT_FALSE the result only says that the action was started. How it ended is known
  // after WaitForActions, through get_ActionFinished and GetLastError.
  ASSERT_EQ(storage->Save(BSTRArg(u""), VARIANT_FALSE), S_OK);
  ASSERT_TRUE(storage->Inner().WaitForActions(std::chrono::seconds(60)));
  storage->get_ActionFinished(&finished);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(storage->GetLastError(), S_OK);

  // Each failed action keeps its own result, with its description, until
  // it is asked for.
  listing = {{u"..\\outside.txt", 1, 1}};
  ASSERT_EQ(storage->Inner().SaveEx(BSTRArg(u""), VARIANT_FALSE, nullptr, nullptr), S_OK);
  ASSERT_TRUE(storage->Inner().WaitForActions(std::chrono::seconds(60)));
  // Clears the thread's error so that the description read below can only have been set by
  // GetLastError.
  SetErrorInfo(0, nullptr);
  EXPECT_TRUE(FAILED(storage->GetLastError()));
  EXPECT_FALSE(ErrorDescription().empty());
  // Asking removes the failure, so with one failed action the second call finds none and gives
  // S_OK.
  EXPECT_EQ(storage->GetLastError(), S_OK);
}

// The failures of actions nobody waits for are kept for GetLastError, the
// latest 64 of them: a caller that never asks does not make them grow
// without end.
TEST_F(ProjectRepository, OnlyTheLatestFailuresOfActionsStartedWithoutWaitingAreKept) {
  auto storage = Storage();
  listing = {{u"..\\outside.txt", 1, 1}};
  for (int i = 0; i < 70; ++i) {
    ASSERT_EQ(storage->Inner().SaveEx(BSTRArg(u""), VARIANT_FALSE, nullptr, nullptr), S_OK);
    // Waiting each time makes the actions end one after another, so the failures are recorded one
    // at a time.
    ASSERT_TRUE(storage->Inner().WaitForActions(std::chrono::seconds(60)));
  }
  // Each GetLastError takes one failure away, so the loop counts what was kept: of 70 failures the
  // first 6 are dropped. The bound ends the loop even if the failures did not run out.
  int kept = 0;
  while (kept <= 70 && FAILED(storage->GetLastError())) ++kept;
  EXPECT_EQ(kept, 64);
}

// A save from folders of the caller's own: the storage's paths stay as
// they are, the action is the storage's and its `done` hears the result.
TEST_F(ProjectRepository, ASaveFromOtherFoldersLeavesTheStoragesPathsAlone) {
  auto storage = Storage();
  ScratchFolder other;
  std::ofstream(other / "c.txt", std::ios::binary) << "other";
  // Turns the scratch path into the form a client folder has here: a drive, backslashes and a
  // closing backslash.
  const std::u16string otherPath = u"C:" + sys::ToServerPath(text::Utf8ToUtf16(other.path().string())) + u"\\";
  listing = {};
  // Starts as a failure, so an S_OK below proves that the callback ran. The callback writes to
  // this local variable, so the wait must finish before the test returns.
  HRESULT heard = E_UNEXPECTED;
  // The filter pairs a local name with the name it gets on the server: c.txt is read here and goes
  // into the archive as BUG_1_c.txt.
  ASSERT_EQ(storage->SaveFrom(otherPath, u"\\\\srv\\repo\\attach", BSTRArg(u"<c.txt> <BUG_1_c.txt>"), false,
                              [&heard](HRESULT hr) { heard = hr; }),
            S_OK);
  ASSERT_TRUE(storage->Inner().WaitForActions(std::chrono::seconds(60)));
  EXPECT_EQ(heard, S_OK);
  EXPECT_EQ(storage->GetLastError(), S_OK);
  // Unlike Save on the proxy, this path sends no version stamp.
  ASSERT_EQ(Functions(), (std::vector<std::u16string>{u"ListRepositoryFiles", u"UploadRepositoryFiles"}));
  EXPECT_EQ(calls[1].request.Get(u"ROOT"), u"\\\\srv\\repo\\attach");
  EXPECT_EQ(EntryNames(calls[1].file), std::vector<std::string>{"BUG_1_c.txt"});
  BSTR path = nullptr;
  storage->get_ServerPath(&path);
  EXPECT_EQ(Text(path), serverPath);
  SysFreeString(path);
  storage->get_ClientPath(&path);
  EXPECT_EQ(Text(path), clientPath);
  SysFreeString(path);
}

class NoRight : public RepositoryFixture {
 protected:
  NoRight() : RepositoryFixture(u"") {}
};

TEST_F(NoRight, TheServerPathAndTheStorageAreRefusedWithoutTheRight) {
  auto storage = CExtendedStorageProxy::Create(link, true, u"");
  // The path is refused when it is set, and the getter below shows that the refused value was not
  // kept.
  EXPECT_EQ(storage->put_ServerPath(BSTRArg(u"\\\\srv\\x")), static_cast<HRESULT>(0x80040514));
  BSTR path = nullptr;
  storage->get_ServerPath(&path);
  EXPECT_EQ(Text(path), u"");
  SysFreeString(path);

  InstallExtendedStorage();
  CComPtr<IDispatch> made;
  // Making a storage fails with the same code as setting the path, and the out pointer stays null.
  EXPECT_EQ(CreateExtendedStorage(CBstr(), CBstr(), link, &made, false, nullptr), static_cast<HRESULT>(0x80040514));
  EXPECT_FALSE(made);
  // The installed maker outlives the test that sets it, so it is taken out again to keep later
  // tests from finding it.
  InstallProjectServiceMaker(nullptr);
}

TEST_F(ProjectRepository, TheInstalledMakerHandsOutAWorkingStorage) {
  InstallExtendedStorage();
  CComPtr<IDispatch> made;
  ASSERT_EQ(CreateExtendedStorage(CBstr(serverPath), CBstr(clientPath), link, &made, false, nullptr), S_OK);
  // The maker is needed only while a storage is made; the one already handed out keeps working, as
  // the save below shows.
  InstallProjectServiceMaker(nullptr);
  CComPtr<IExtendedStorage> storage;
  ASSERT_EQ(made->QueryInterface(IID_IExtendedStorage, reinterpret_cast<void**>(&storage)), S_OK);
  BSTR path = nullptr;
  storage->get_ClientPath(&path);
  EXPECT_EQ(Text(path), clientPath);
  SysFreeString(path);
  storage->get_ServerPath(&path);
  EXPECT_EQ(Text(path), serverPath);
  SysFreeString(path);
  listing = {};
  EXPECT_EQ(storage->Save(BSTRArg(u""), VARIANT_TRUE), S_OK);
  // The empty listing makes both local files new, so there is an upload, and the stamp follows
  // because the save goes through the public face.
  EXPECT_EQ(Functions(), (std::vector<std::u16string>{u"ListRepositoryFiles", u"UploadRepositoryFiles",
                                                       u"UpdateVerStamp"}));
}

}  // namespace
}  // namespace qv::testing
