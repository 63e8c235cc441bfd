// The file-path routines: text rules as tables, and folder creation in a
// scratch folder.
#include "client/core/helpers/path_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/system/last_error.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/shared/foreign_owner.h"

namespace {

// The failure messages are narrow streams, so the UTF-16 paths of the tables pass through here
// before they are printed.
std::string Narrow(std::u16string_view text) { return qv::text::Utf16ToUtf8(text); }

TEST(PathHelpers, Parts) {
  struct Case {
    std::u16string path;
    int last;
    bool ends;
    std::u16string withoutTrailing, directory, file, ensured;
  };
  // The last row pins down the two-backslash path: the last index is 1, and taking off one
  // trailing backslash leaves a single one, which is also the directory part. An empty path has
  // index -1, and ensuring a backslash turns it into a lone backslash.
  const Case cases[] = {
      {u"C:\\dir\\a.txt", 6, false, u"C:\\dir\\a.txt", u"C:\\dir", u"a.txt", u"C:\\dir\\a.txt"},
      {u"C:\\dir\\", 6, true, u"C:\\dir", u"C:\\dir", u"", u"C:\\dir\\"},
      {u"name", -1, false, u"name", u"", u"name", u"name\\"},
      {u"", -1, false, u"", u"", u"", u"\\"},
      {u"\\\\", 1, true, u"\\", u"\\", u"", u"\\\\"},
  };
  for (const Case& c : cases) {
    const std::string what = Narrow(c.path);
    EXPECT_EQ(LastBackslashIndex(c.path), c.last) << what;
    EXPECT_EQ(EndsWithBackslash(c.path), c.ends) << what;
    EXPECT_EQ(RemoveTrailingBackslash(c.path), c.withoutTrailing) << what;
    EXPECT_EQ(DirectoryPart(c.path), c.directory) << what;
    EXPECT_EQ(FileNamePart(c.path), c.file) << what;
    // A backslash is added only where the path holds none at all: "name" gains one, while
    // "C:\dir\a.txt" stays as it is although it does not end with one.
    EXPECT_EQ(EnsureBackslashInPath(c.path), c.ensured) << what;
  }
}

TEST(PathHelpers, PathInFolder) {
  struct Case {
    std::u16string path, folder;
    bool inside;
  };
  // The match ignores case and stops at whole folder names, so "C:\AB" is not inside "C:\A". A
  // folder counts as inside itself, but "C:\A" is not inside "C:\A\", and an empty folder holds
  // nothing.
  const Case cases[] = {
      {u"C:\\A\\x", u"C:\\A", true},   {u"C:\\AB", u"C:\\A", false},  {u"c:\\a\\x", u"C:\\A\\", true},
      {u"C:\\A", u"c:\\a", true},      {u"C:\\A", u"C:\\A\\", false}, {u"C:\\A\\", u"C:\\A\\", true},
      {u"C:\\", u"", false},           {u"C:", u"C:\\A", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPathInFolder(c.path, c.folder), c.inside) << Narrow(c.path) << " in " << Narrow(c.folder);
  }
}

TEST(PathHelpers, RelativeLocalPaths) {
  const std::pair<std::u16string, bool> cases[] = {
      {u"C:\\x", false},          {u"\\\\host\\share", false}, {u"http://host/x", false}, {u"HTTP://host", true},
      {u"dir\\file", true},       {u"C:", true},               {u"\\x", true},            {u"1:\\x", true},
      {u"https://host/x", true},
  };
  for (const auto& [path, relative] : cases) EXPECT_EQ(IsRelativeLocalPath(path), relative) << Narrow(path);
}

TEST(PathHelpers, ValidFilePaths) {
  struct Case {
    std::u16string path;
    bool valid;
    std::u16string made;
  };
  // A forbidden character is replaced by its two-digit hex code without a mark: '?' is 0x3F, so
  // "a?b" becomes "a3Fb". The drive's colon stays, and a later one becomes "3A". A path that is
  // invalid for its shape, such as "dir\file", comes back unchanged.
  const Case cases[] = {
      {u"C:\\dir\\a?b", false, u"C:\\dir\\a3Fb"},
      {u"C:\\dir\\file.txt", true, u"C:\\dir\\file.txt"},
      {u"\\\\host\\share\\f", true, u"\\\\host\\share\\f"},
      {u"\\\\host\\\\f", false, u"\\\\host\\\\f"},
      {u"C:\\a:b*c\"d<e>f|g/h", false, u"C:\\a3Ab2Ac22d3Ce3Ef7Cg2Fh"},
      {u"dir\\file", false, u"dir\\file"},
      {u"a?", false, u"a3F"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidFilePath(c.path), c.valid) << Narrow(c.path);
    EXPECT_EQ(MakeValidFilePath(c.path), c.made) << Narrow(c.path);
  }
}

TEST(PathHelpers, CreateDirectoryPathMakesEveryMissingFolder) {
  qv::testing::ScratchFolder scratch;
  const std::u16string base = qv::sys::ToServerPath(qv::text::Utf8ToUtf16(scratch.path().string()));
  EXPECT_TRUE(CreateDirectoryPath(base + u"\\a\\b\\c\\"));
  EXPECT_TRUE(std::filesystem::is_directory(scratch / "a/b/c"));
  EXPECT_TRUE(CreateDirectoryPath(base + u"\\a\\b")) << "an existing folder is success";

  // A plain file takes the name of a folder in the middle of the path, which must make the whole
  // call fail.
  scratch.Write("file", "x");
  EXPECT_FALSE(CreateDirectoryPath(base + u"\\file\\sub")) << "a file is in the way";
}

// Cached server files are the user's: new folders are 0700, and a folder
// of another user is refused even when it exists already.
TEST(PathHelpers, CreateDirectoryPathMakesPrivateFoldersOfTheUsersOwn) {
  qv::testing::ScratchFolder scratch;
  const std::u16string base = qv::sys::ToServerPath(qv::text::Utf8ToUtf16(scratch.path().string()));
  ASSERT_TRUE(CreateDirectoryPath(base + u"\\p\\q"));
  // The comparison is exact, so a single group or other bit on the intermediate folder or on the
  // last one fails the test.
  for (const char* folder : {"p", "p/q"})
    EXPECT_EQ(std::filesystem::status(scratch / folder).permissions(), std::filesystem::perms::owner_all) << folder;

  const std::string foreign = ForeignFolder(scratch.path().string());
  ASSERT_FALSE(foreign.empty());
  // Cleared first, so that the access-denied code below can only come from the refused call.
  SetLastError(0);
  EXPECT_FALSE(CreateDirectoryPath(qv::sys::ToServerPath(qv::text::Utf8ToUtf16(foreign))));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
