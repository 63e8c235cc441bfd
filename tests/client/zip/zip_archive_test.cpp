/*
 * Round-trips real archives through scratch folders. The fixture fills a source folder with known
 * contents and times; its zip helper turns transfer text into filters, walks the folder into the
 * zipper, and reports whether anything was written, while its extract helper unpacks the same
 * archive file into a second folder. Tests that need entries the zipper would not produce write
 * them directly with minizip and then extract them the same way. An archive must be closed before
 * it is listed or extracted, because closing writes its central directory.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unzip.h>
#include <zip.h>

#include "client/core/files/explore_files.h"
#include "client/core/files/library_visitors.h"
#include "client/core/files/transfer_filter.h"
#include "client/core/zip/unzipper.h"
#include "client/core/zip/zipper.h"
#include "tests/client/files/files_test_support.h"
#include "tests/client/files/folder_swapper.h"
#include "tests/platform/system/scratch_folder.h"

namespace {

using namespace NAuxiliary;
using namespace files_test;
using qv::sys::testing::ScratchFolder;

// A file that cannot be opened reads as an empty string, not as an error.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// lstat looks at the link itself, so even a dangling link counts as existing.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::time_t TimeOf(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mtime;
}

void SetTime(const std::string& path, std::time_t seconds) {
  // Access and modification time, with no nanoseconds. Zip's basic time field counts in two-second
  // steps, so the tests use even seconds, which survive the trip exactly.
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::vector<std::string> EntryNames(const std::string& archive) {
  std::vector<std::string> names;
  unzFile file = unzOpen64(archive.c_str());
  // Anything but UNZ_OK ends the loop, so an archive that did not open gives an empty list, just
  // as one without entries does.
  for (int step = unzGoToFirstFile(file); step == UNZ_OK; step = unzGoToNextFile(file)) {
    char name[512];
    unz_file_info64 info;
    // minizip terminates the name only if it is shorter than the buffer, so entry names here must
    // stay below 512 bytes.
    unzGetCurrentFileInfo64(file, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    names.emplace_back(name);
  }
  unzClose(file);
  return names;
}

// Writes an archive entry by entry, as any zip tool might.
class RawArchive {
 public:
  // APPEND_STATUS_CREATE truncates an existing archive, which lets a loop rewrite the same path
  // for each case.
  explicit RawArchive(const std::string& path) : file_(zipOpen64(path.c_str(), APPEND_STATUS_CREATE)) {}
  ~RawArchive() { Close(); }
  void Add(const std::string& name, const std::string& data, std::time_t time = 1600000000,
           unsigned long unixMode = 0) {
    zip_fileinfo info{};
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    // The fields are in UTC, and extraction is expected to give back exactly the same seconds,
    // whatever the time zone of the machine.
    info.tmz_date = {static_cast<uInt>(parts.tm_sec), static_cast<uInt>(parts.tm_min),
                     static_cast<uInt>(parts.tm_hour), static_cast<uInt>(parts.tm_mday),
                     static_cast<uInt>(parts.tm_mon), static_cast<uInt>(parts.tm_year + 1900)};
    // The upper 16 bits hold the Unix mode: S_IFLNK | 0777 is 0xA1FF and becomes 0xA1FF0000.
    info.external_fa = unixMode << 16;
    // Negative window bits give raw deflate data without a zlib header, as zip entries need. With
    // a mode of 0 the host byte stays 0 and the entry claims no Unix attributes.
    zipOpenNewFileInZip4_64(file_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                            unixMode ? (3 << 8 | 20) : 0, 0, 0);  // made on a unix host
    zipWriteInFileInZip(file_, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(file_);
  }
  // A stored entry whose checksum does not match its data.
  void AddWithBadChecksum(const std::string& name, const std::string& data) {
    zip_fileinfo info{};
    // The last argument asks for raw mode: minizip stores the bytes as given and takes size and
    // checksum from the closing call instead of computing them.
    zipOpenNewFileInZip2(file_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1);
    zipWriteInFileInZip(file_, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZipRaw(file_, data.size(), 0x12345678);
  }
  // Clearing the handle makes a second call harmless, so a test may close early and still let the
  // destructor run.
  void Close() {
    if (file_) zipClose(file_, nullptr);
    file_ = nullptr;
  }

 private:
  zipFile file_;
};

class ZipArchives : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so source_ must stay declared before base_,
  // which reads its path.
  ZipArchives() : base_(u"C:" + Lib(source_.path())) {
    ::mkdir((source_ / "sub").c_str(), 0700);
    ::mkdir((source_ / "empty").c_str(), 0700);
    std::ofstream(source_ / "a.txt") << "alpha";
    std::ofstream(source_ / "sub/b.txt") << std::string(300000, 'b');  // more than one buffer
    SetTime(source_ / "a.txt", 1500000000);
    SetTime(source_ / "sub/b.txt", 1500000100);
    SetTime(source_ / "empty", 1500000200);
  }

  // Zips what the transfer text selects on upload; whether anything was
  // written.
  bool Zip(std::u16string_view text, IFileVisitorFilter& visitorFilter = CFVFAlwaysOK::Instance()) {
    CFileExploreFilterList clients;
    CFileExploreFilterList servers;
    std::vector<int> uncertain;
    const CAbsoluteFilePath server(std::u16string_view(u"\\\\srv\\repo"));
    ParseTransferFilterOnClient(base_, server, text, true, clients, servers, uncertain);
    // Pairs client patterns with server patterns, from which the zipper takes the entry names.
    const CZipFileList names(clients, servers);
    zipFile file = zipOpen64(archive_.c_str(), APPEND_STATUS_CREATE);
    CZipper zipper(base_.GetPath(), names, file);
    CFV_BuildForest forest(zipper);
    CExploreFiles explorer;
    // visitorFilter is consulted during the walk, which is where the swapping test gets its chance
    // to change the folder.
    explorer.Explore(base_, visitorFilter, forest, clients, nullptr);
    zipClose(file, nullptr);
    return !zipper.IsEmpty();
  }
  void Extract() { CUnzipper(Lib(target_.path())).Extract(Lib(archive_)); }

  ScratchFolder source_;
  ScratchFolder target_;
  // Kept apart from source_, so the walk cannot meet the archive it is writing.
  ScratchFolder work_;
  CAbsoluteFilePath base_;
  std::string archive_ = work_ / "archive.zip";
};

TEST_F(ZipArchives, AWalkZipsAndExtractsWithNamesAndTimes) {
  ASSERT_TRUE(Zip(u""));
  // Only the empty folder has an entry of its own, ending in a slash; sub is implied by the path
  // of its file.
  EXPECT_EQ(EntryNames(archive_), (std::vector<std::string>{"a.txt", "empty/", "sub/b.txt"}));
  Extract();
  EXPECT_EQ(Read(target_ / "a.txt"), "alpha");
  EXPECT_EQ(Read(target_ / "sub/b.txt"), std::string(300000, 'b'));
  EXPECT_EQ(TimeOf(target_ / "a.txt"), 1500000000);
  EXPECT_EQ(TimeOf(target_ / "sub/b.txt"), 1500000100);
  EXPECT_EQ(TimeOf(target_ / "empty"), 1500000200);
}

// Another program may swap a folder for a link during the walk: what is
// zipped is never read through the link, so nothing from outside the
// folder reaches the archive.
TEST_F(ZipArchives, AFolderSwappedForALinkDuringTheWalkIsNotReadThrough) {
  using Moment = FolderSwapper::Moment;
  ScratchFolder outside;
  std::ofstream(outside / "b.txt") << "theirs";
  // Swapped before it is entered, sub contributes nothing. Swapped later, b.txt is still zipped,
  // but with the content of the real folder.
  const struct {
    Moment moment;
    std::vector<std::string> entries;
  } cases[] = {{Moment::kBeforeEntering, {"a.txt", "empty/"}},
               {Moment::kBeforeAFileInIt, {"a.txt", "empty/", "sub/b.txt"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.moment));
    FolderSwapper swapper(source_.path(), "sub", outside.path(), c.moment);
    ASSERT_TRUE(Zip(u"", swapper));
    // Without this check a swap that never happened would let the case pass for nothing.
    ASSERT_TRUE(swapper.Swapped());
    swapper.Restore();
    EXPECT_EQ(EntryNames(archive_), c.entries);
    Extract();
    // In the first case the file was not extracted and reads as empty, so only the outside text is
    // ruled out.
    EXPECT_NE(Read(target_ / "sub/b.txt"), "theirs");
  }
}

TEST_F(ZipArchives, PairedPatternsRenameAndAnEmptyWalkWritesNothing) {
  ::mkdir((source_ / "a").c_str(), 0700);
  std::ofstream(source_ / "a/x.txt") << "x";
  // a\x.txt matches the first pattern and takes .log from the second, while its entry keeps the
  // client's folder a. The a.txt at the top does not match.
  ASSERT_TRUE(Zip(u"<a\\*.txt> <b\\*.log>"));
  EXPECT_EQ(EntryNames(archive_), (std::vector<std::string>{"a/x.log"}));
  EXPECT_FALSE(Zip(u"<*.none>"));
}

TEST_F(ZipArchives, AFileThatCannotBeReadFailsTheArchive) {
  const CFileExploreFilterList filters({CFileExploreFilter(u".\\", u"*.*", kFilterWildcard)});
  const CZipFileList names(filters, filters);
  zipFile file = zipOpen64(archive_.c_str(), APPEND_STATUS_CREATE);
  CZipper zipper(base_.GetPath(), names, file);
  // Handed to the zipper without a walk, this item stands for a file that vanished after being
  // found.
  CFileInfo gone;
  gone.name = u"gone.txt";
  gone.flags = kItemMatched;
  try {
    zipper.AddItem(gone);
    ADD_FAILURE();
  } catch (int error) {
    EXPECT_EQ(error, ENOENT);
  }
  zipClose(file, nullptr);
  // The failed item leaves no partial entry behind, and the zipper does not count it as written.
  EXPECT_TRUE(zipper.IsEmpty());
  EXPECT_TRUE(EntryNames(archive_).empty());
}

TEST_F(ZipArchives, EntriesOutsideTheTargetAreRefusedBeforeAnythingIsWritten) {
  ScratchFolder outside;
  const struct {
    const char* name;
    unsigned long unixMode;
  } cases[] = {
      {"../x", 0}, {"/x", 0}, {"C:/x", 0}, {"a\\..\\..\\x", 0}, {"sub/../../x", 0},
      {"a\tb", 0}, {"a:stream", 0}, {"link", S_IFLNK | 0777},
  };
  for (const auto& c : cases) {
    RawArchive raw(archive_);
    // A harmless entry in front: were names checked one at a time during extraction, this file
    // would already exist when the bad one is met.
    raw.Add("first.txt", "written only if all is well");
    // For the link entry the data is the link's target, a path in the outside folder.
    raw.Add(c.name, outside.path() + "/x", 1600000000, c.unixMode);
    raw.Close();
    try {
      Extract();
      ADD_FAILURE() << c.name;
    } catch (const CServerException& error) {
      EXPECT_EQ(error.Source(), "CUnzipper::Extract") << c.name;
      EXPECT_NE(error.GetText().find(u"is refused"), std::u16string::npos) << c.name;
    }
    EXPECT_FALSE(Exists(target_ / "first.txt")) << c.name;
    EXPECT_FALSE(Exists(outside / "x")) << c.name;
    EXPECT_FALSE(Exists(work_ / "x")) << c.name;
  }
  // A link already in the target is not written through.
  ASSERT_EQ(::symlink(outside.path().c_str(), (target_ / "sub").c_str()), 0);
  {
    // The inner scope closes the archive before it is extracted.
    RawArchive raw(archive_);
    raw.Add("sub/x", "through the link");
  }
  EXPECT_THROW(Extract(), CServerException);
  EXPECT_FALSE(Exists(outside / "x"));
}

TEST_F(ZipArchives, ReadOnlyFilesChecksumsAndFolderTimes) {
  {
    RawArchive raw(archive_);
    // The file comes before its folder's entry, so extraction must create a on its own and still
    // apply the folder's time later.
    raw.Add("a/b.txt", "new", 1400000000);
    raw.Add("a/", "", 1300000000);
    raw.Add("ro.txt", "replaced", 1400000000);
  }
  std::ofstream(target_ / "ro.txt") << "old";
  ::chmod((target_ / "ro.txt").c_str(), 0444);
  Extract();
  EXPECT_EQ(Read(target_ / "ro.txt"), "replaced");
  EXPECT_EQ(Read(target_ / "a/b.txt"), "new");
  EXPECT_EQ(TimeOf(target_ / "a/b.txt"), 1400000000);
  EXPECT_EQ(TimeOf(target_ / "a"), 1300000000);  // set after its file was written

  {
    RawArchive raw(archive_);
    raw.AddWithBadChecksum("bad.txt", "data");
  }
  try {
    Extract();
    ADD_FAILURE();
  } catch (int error) {
    // A checksum failure arrives as a plain int, unlike the CServerException of a refused name, so
    // callers need to handle both.
    EXPECT_EQ(error, 23);
  }
  EXPECT_EQ(Read(target_ / "bad.txt"), "data");  // written before the check failed
}

}  // namespace
