/*
 * Tests the checks that decide whether a path text may be used below a folder, as a single name,
 * as a local folder or as a server's folder. They work on the text alone, accept both slash and
 * backslash as separators, and answer with a PathRefusal, where kNone means accepted. JoinBelow
 * adds a look at the disk: it applies the relative-path rules, refuses symbolic links among the
 * components and writes the joined path only on success.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/files/containment.h"
#include "platform/text/utf.h"
#include "tests/platform/system/scratch_folder.h"

namespace {

using qv::sys::PathRefusal;
using qv::sys::testing::ScratchFolder;

struct Case {
  const char16_t* text;
  PathRefusal relative;  // as a path below a folder
  PathRefusal single;    // as one name
};

// The same text can pass one check and fail the other: an empty text or a lone dot is fine as a
// path below a folder but is no name. Three dots are refused like two. When a text breaks several
// rules one reason wins, so sub\a:b is a stream as a path, yet a separator as a name.
TEST(Containment, RelativePathsAndSingleNames) {
  const Case cases[] = {
      {u"a.txt", PathRefusal::kNone, PathRefusal::kNone},
      {u"a..b", PathRefusal::kNone, PathRefusal::kNone},
      {u".hidden", PathRefusal::kNone, PathRefusal::kNone},
      {u"sub\\a.txt", PathRefusal::kNone, PathRefusal::kSeparatorInName},
      {u"sub/a.txt", PathRefusal::kNone, PathRefusal::kSeparatorInName},
      {u"sub\\.\\a.txt", PathRefusal::kNone, PathRefusal::kSeparatorInName},
      {u"sub\\", PathRefusal::kNone, PathRefusal::kSeparatorInName},
      {u"", PathRefusal::kNone, PathRefusal::kEmpty},
      {u".", PathRefusal::kNone, PathRefusal::kEmpty},
      {u"..", PathRefusal::kParentStep, PathRefusal::kParentStep},
      {u"...", PathRefusal::kParentStep, PathRefusal::kParentStep},
      {u"a\\..\\..\\x", PathRefusal::kParentStep, PathRefusal::kSeparatorInName},
      {u"a/../x", PathRefusal::kParentStep, PathRefusal::kSeparatorInName},
      {u"\\x", PathRefusal::kAbsolute, PathRefusal::kAbsolute},
      {u"/x", PathRefusal::kAbsolute, PathRefusal::kAbsolute},
      {u"\\\\srv\\share", PathRefusal::kSecondRoot, PathRefusal::kSecondRoot},
      {u"//srv/share", PathRefusal::kSecondRoot, PathRefusal::kSecondRoot},
      {u"C:\\x", PathRefusal::kDrive, PathRefusal::kDrive},
      {u"C:x", PathRefusal::kDrive, PathRefusal::kDrive},
      {u"a.txt:stream", PathRefusal::kStream, PathRefusal::kStream},
      {u"sub\\a:b", PathRefusal::kStream, PathRefusal::kSeparatorInName},
      {u"a\tb", PathRefusal::kControlCharacter, PathRefusal::kControlCharacter},
      {u"a\nb", PathRefusal::kControlCharacter, PathRefusal::kControlCharacter},
  };
  for (const Case& c : cases) {
    // A view built from a pointer ends at the first NUL, which is why the NUL case below passes
    // its length of 3.
    const std::u16string_view text(c.text);
    EXPECT_EQ(qv::sys::CheckRelativePath(text), c.relative) << qv::sys::DescribeRefusal(c.relative);
    EXPECT_EQ(qv::sys::CheckSingleName(text), c.single) << qv::sys::DescribeRefusal(c.single);
  }
  // The narrow texts follow the same rule.
  EXPECT_EQ(qv::sys::CheckRelativePath(std::string_view("a/../b")), PathRefusal::kParentStep);
  EXPECT_EQ(qv::sys::CheckSingleName(std::string_view("a/b")), PathRefusal::kSeparatorInName);
  // A NUL inside a name would cut it short at the system call.
  EXPECT_EQ(qv::sys::CheckSingleName(std::u16string_view(u"a\0b", 3)), PathRefusal::kControlCharacter);
}

// A local folder must be absolute: a drive with a separator, a leading slash or a share. C:cache
// is relative to the drive's current folder, so it counts as not absolute. The drive's colon is
// allowed, but one in a later component is a stream.
TEST(Containment, LocalFoldersTheClientChose) {
  const struct {
    const char16_t* text;
    PathRefusal refusal;
  } cases[] = {
      {u"C:\\cache\\project", PathRefusal::kNone},
      {u"/home/user/cache\\project", PathRefusal::kNone},
      {u"\\\\host\\share\\cache", PathRefusal::kNone},
      {u"cache\\project", PathRefusal::kNotAbsolute},
      {u"C:cache", PathRefusal::kNotAbsolute},
      {u"", PathRefusal::kNotAbsolute},
      {u"C:\\cache\\..\\..\\etc", PathRefusal::kParentStep},
      {u"C:\\cache\\a:b", PathRefusal::kStream},
      {u"C:\\dir\\a?b*.txt", PathRefusal::kReservedCharacter},
      {u"C:\\dir\\a|b", PathRefusal::kReservedCharacter},
      {u"C:\\dir\\a\x01", PathRefusal::kControlCharacter},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qv::sys::CheckLocalFolder(c.text), c.refusal) << qv::sys::DescribeRefusal(c.refusal);
  }
}

// A server's folder may start with a share or a drive, or be relative as repo\R17. A single
// leading separator is refused, and so is a double one without a host after it.
TEST(Containment, FoldersTheServerNamesInItsRepository) {
  const struct {
    const char16_t* text;
    PathRefusal refusal;
  } cases[] = {
      {u"\\\\sample\\repository\\tests\\t1\\3_17", PathRefusal::kNone},
      {u"C:\\repository\\t1\\0_7<[EXP]>", PathRefusal::kNone},
      {u"repo\\R17", PathRefusal::kNone},
      {u"\\x", PathRefusal::kAbsolute},
      {u"\\\\", PathRefusal::kSecondRoot},
      {u"\\\\\\host\\x", PathRefusal::kSecondRoot},
      {u"C:x", PathRefusal::kDrive},
      {u"\\\\sample\\repository\\..\\..\\etc", PathRefusal::kParentStep},
      {u"C:\\repository\\t1\\...", PathRefusal::kParentStep},
      {u"..\\x", PathRefusal::kParentStep},
      {u"\\\\sample\\repository\\a:b", PathRefusal::kStream},
      {u"\\\\sample\\repository\\a\x01", PathRefusal::kControlCharacter},
  };
  for (const auto& c : cases) {
    // The message shows the path itself, since several rows share one refusal.
    EXPECT_EQ(qv::sys::CheckServerFolder(c.text), c.refusal) << qv::text::Utf16ToUtf8(c.text);
  }
}

TEST(Containment, JoinBelowRefusesLinksOnTheWay) {
  ScratchFolder folder;
  ScratchFolder outside;
  ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0700), 0);
  std::ofstream(folder / "sub/a.txt") << "x";
  ASSERT_EQ(::symlink(outside.path().c_str(), (folder / "out").c_str()), 0);
  // The file f.txt is not created in outside, so this link dangles; a check that followed links
  // would take it for a missing component.
  ASSERT_EQ(::symlink((outside / "f.txt").c_str(), (folder / "sub/f.txt").c_str()), 0);

  std::string joined = "untouched";
  EXPECT_EQ(qv::sys::JoinBelow(folder.path(), u"sub\\a.txt", joined), PathRefusal::kNone);
  EXPECT_EQ(joined, folder / "sub/a.txt");
  // Missing components are no links; the join names where they will be.
  EXPECT_EQ(qv::sys::JoinBelow(folder.path(), u"new\\deeper\\b.txt", joined), PathRefusal::kNone);
  EXPECT_EQ(joined, folder / "new/deeper/b.txt");
  // The root's trailing slash, the dot step and the doubled separator all drop out of the joined
  // path.
  EXPECT_EQ(qv::sys::JoinBelow(folder.path() + "/", u".\\sub\\\\a.txt", joined), PathRefusal::kNone);
  EXPECT_EQ(joined, folder / "sub/a.txt");

  joined = "untouched";
  EXPECT_EQ(qv::sys::JoinBelow(folder.path(), u"out\\x.txt", joined), PathRefusal::kSymlink);
  EXPECT_EQ(qv::sys::JoinBelow(folder.path(), u"sub\\f.txt", joined), PathRefusal::kSymlink);  // a dangling one too
  EXPECT_EQ(qv::sys::JoinBelow(folder.path(), u"..\\x", joined), PathRefusal::kParentStep);
  EXPECT_EQ(qv::sys::JoinBelow(folder.path(), u"C:\\x", joined), PathRefusal::kDrive);
  // None of the four refusals wrote to the output.
  EXPECT_EQ(joined, "untouched");
}

}  // namespace
