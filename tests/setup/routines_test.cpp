// The set-up's routines over scratch folders, with a registry and settings
// folder of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/automation/winerror.h"
#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "platform/system/last_error.h"
#include "setup/routines/directories.h"
#include "setup/routines/file_copy.h"
#include "setup/routines/messages.h"
#include "setup/routines/registration.h"
#include "setup/routines/registry_text.h"
#include "setup/routines/replace_all.h"
#include "setup/routines/setup_error.h"
#include "setup/routines/shared_components.h"
#include "setup/routines/unique_name.h"
#include "shared/settings/product_settings.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/setup/stamped_file.h"
#include "tests/test_paths.h"

namespace qv::setup {
namespace {

namespace fs = std::filesystem;
using qv::setup::test::WriteStampedFile;

// The search goes on behind each match, which the third case shows: in "aaa" the "aa" at 0 becomes
// "b", one "a" is left from index 2, and the result is "ba". An empty search text matches nothing,
// so the text comes back unchanged.
TEST(ReplaceAllTest, ReplacesEveryOccurrenceWithoutRescanning) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
  };
  for (const Case& c : {
           Case{"ZephClient.dll.dll", ".dll", ".lld", "ZephClient.lld.lld"},
           Case{"QvConnect.DLL", ".dll", ".lld", "QvConnect.DLL"},  // case counts
           Case{"aaa", "aa", "b", "ba"},                            // left to right
           Case{"x.x", "x", "xx", "xx.xx"},                         // what was put in is not searched
           Case{"name", "", "y", "name"},
           Case{"", ".dll", ".lld", ""},
       })
    EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.expected) << c.text << " " << c.from;
}

// GoogleTest builds a new fixture object for each test, so scratch_ is constructed afresh every
// time. It sits in the base class because RegistryTest uses it in its member initialisers: base
// members exist before derived ones and go after them.
class ScratchTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& bytes = "data") const {
    return scratch_.Write(name, bytes);
  }
  static void SetTime(const fs::path& path, fs::file_time_type time) { fs::last_write_time(path, time); }

  qv::testing::ScratchFolder scratch_;
};

using UniqueFileNameTest = ScratchTest;

// A name counts as taken whether a folder or a file holds it: the folder QvConnect and the file
// QvConnect1 push the answer on to QvConnect2. A name that is free comes back without a number.
TEST_F(UniqueFileNameTest, NumbersTheNameBeforeItsExtension) {
  EXPECT_EQ(UniqueFileName(scratch_.path().string(), "QvConnect"), "QvConnect");
  fs::create_directory(scratch_ / "QvConnect");
  Write("QvConnect1");
  EXPECT_EQ(UniqueFileName(scratch_.path().string(), "QvConnect"), "QvConnect2");
  Write("setup.ini");
  // A dangling link holds its name too.
  fs::create_symlink(scratch_ / "missing", scratch_ / "setup1.ini");
  // An existence check that follows links would take setup1.ini for free, because the link's
  // target does not exist. The expected setup2.ini holds only if the link itself is looked at.
  EXPECT_EQ(UniqueFileName(scratch_.path().string(), "setup.ini"), "setup2.ini");
}

// With the plain name and 1 to 999 all present, the answer is a name that exists. Callers
// therefore cannot take the returned name as proof that nothing is there.
TEST_F(UniqueFileNameTest, AnswersTheLastCandidateWhenEveryNumberIsTaken) {
  Write("full");
  for (int n = 1; n <= 999; ++n) Write("full" + std::to_string(n));
  EXPECT_EQ(UniqueFileName(scratch_.path().string(), "full"), "full999");
}

class NewerFileTest : public ScratchTest {
 protected:
  // One value serves both files, so kSame means exactly equal times. Starting an hour back keeps
  // even the target that is five minutes newer in the past.
  fs::file_time_type base_ = fs::file_time_type::clock::now() - std::chrono::hours(1);
};

TEST_F(NewerFileTest, ComparesVersionsThenTimesThenSizes) {
  enum Time { kSame, kTargetOlder, kTargetNewer };
  struct Case {
    const char* what;
    std::array<std::uint16_t, 4> source;  // all 0: no stamp
    std::array<std::uint16_t, 4> target;
    Time time;
    bool sizes_differ;
    bool newer;
  };
  const std::array<std::uint16_t, 4> none{};
  for (const Case& c : {
           Case{"equal versions, times and sizes", {8, 0, 1, 0}, {8, 0, 1, 0}, kSame, false, false},
           Case{"equal versions and times, sizes differ", {8, 0, 1, 0}, {8, 0, 1, 0}, kSame, true, true},
           Case{"equal versions, older target", {8, 0, 1, 0}, {8, 0, 1, 0}, kTargetOlder, false, true},
           Case{"equal versions, newer target", {8, 0, 1, 0}, {8, 0, 1, 0}, kTargetNewer, true, false},
           Case{"higher version, newer target", {8, 0, 1, 10}, {8, 0, 1, 9}, kTargetNewer, false, true},
           Case{"version 10 after version 9", {10, 0, 0, 0}, {9, 0, 0, 0}, kTargetNewer, false, true},
           Case{"lower version, older target", {8, 0, 1, 0}, {8, 0, 2, 0}, kTargetOlder, true, false},
           Case{"no versions, older target", none, none, kTargetOlder, false, true},
           Case{"no versions, same time and size", none, none, kSame, false, false},
           Case{"target without version, same time, other size", {8, 0, 1, 0}, none, kSame, true, true},
       }) {
    const fs::path source = scratch_ / "source";
    const fs::path target = scratch_ / "target";
    // WriteStampedFile appends the padding behind the stamp's numbers, so the size changes while
    // the version stays.
    const std::size_t target_padding = c.sizes_differ ? 16 : 0;
    if (c.source == none)
      Write("source", "0123456789");
    else
      WriteStampedFile(source, c.source);
    // An unstamped target takes its length from the source, so that sizes differ only when the
    // case asks for it: 10 bytes against the ten digits, or 26 with padding, and otherwise the
    // stamped file's size plus the padding.
    if (c.target == none)
      Write("target",
            std::string(c.source == none ? 10 + target_padding : fs::file_size(source) + target_padding, 'x'));
    else
      WriteStampedFile(target, c.target, target_padding);
    // Times are set after both files are written, since writing would move them again.
    SetTime(source, base_);
    SetTime(target, c.time == kSame          ? base_
                    : c.time == kTargetOlder ? base_ - std::chrono::minutes(5)
                                             : base_ + std::chrono::minutes(5));
    EXPECT_EQ(IsNewerFile(source.string(), target.string()), c.newer) << c.what;
  }
}

// Neither missing file raises an error. The answer for a missing target is what lets a copy
// without force create a file that is not there yet.
TEST_F(NewerFileTest, AMissingSourceIsNeverNewerAndAMissingTargetAlwaysOlder) {
  const fs::path file = Write("file");
  EXPECT_FALSE(IsNewerFile((scratch_ / "missing").string(), file.string()));
  EXPECT_TRUE(IsNewerFile(file.string(), (scratch_ / "missing").string()));
}

// Collects what the routines show.
class CopyTest : public ScratchTest {
 protected:
  CopyTest() {
    // The sink captures this fixture, so the destructor has to put the previous one back before
    // the object is gone; a later message would otherwise reach a dead object. The destructor also
    // clears the copier, so that FailAsInUse does not outlast the test that set it.
    previous_ = SetMessageSink([this](const std::string& text, MessageKind kind) {
      shown_.push_back(text);
      kinds_.push_back(kind);
    });
  }
  ~CopyTest() override {
    SetMessageSink(previous_);
    SetFileCopier(nullptr);
  }
  static std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  MessageSink previous_;
  // Both lists grow together in the sink, so the same index in shown_ and kinds_ belongs to one
  // message.
  std::vector<std::string> shown_;
  std::vector<MessageKind> kinds_;
};

// The source is two hours old and the target one, so the unforced call leaves the target alone. It
// still answers true: skipping is no failure, and only the copied flag tells the two apart. The
// flag starts as true to prove that the routine clears it.
TEST_F(CopyTest, CopiesOnlyOverAnOlderFileUnlessForced) {
  const fs::path source = Write("source", "new");
  const fs::path target = Write("target", "old");
  const auto now = fs::file_time_type::clock::now();
  SetTime(source, now - std::chrono::hours(2));
  SetTime(target, now - std::chrono::hours(1));
  bool copied = true;
  EXPECT_TRUE(CopyFileIfNewer(source.string(), target.string(), false, &copied));
  EXPECT_FALSE(copied);
  EXPECT_EQ(Read(target), "old");
  EXPECT_TRUE(CopyFileIfNewer(source.string(), target.string(), true, &copied));
  EXPECT_TRUE(copied);
  EXPECT_EQ(Read(target), "new");
  EXPECT_TRUE(shown_.empty());
}

// A copy that took over mode 0444 could not be opened for writing by an ordinary owner, and a
// later update of it would fail.
TEST_F(CopyTest, TheCopyOfAReadOnlyFileIsWritable) {
  const fs::path source = Write("source", "text");
  chmod(source.c_str(), 0444);
  const fs::path target = scratch_ / "target";
  ASSERT_TRUE(CopyFileClearAttr(source.string(), target.string(), false));
  EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
  // With fail-if-exists the existing copy stays.
  EXPECT_FALSE(CopyFileClearAttr(source.string(), target.string(), true));
}

// Opening the target for writing would follow the link and overwrite the file outside. The link
// has to give way to a regular file, which leaves "keep" untouched.
TEST_F(CopyTest, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
  const fs::path outside = Write("outside", "keep");
  const fs::path source = Write("source", "copy");
  fs::create_symlink(outside, scratch_ / "target");
  ASSERT_TRUE(CopyFileIfNewer(source.string(), (scratch_ / "target").string(), true));
  EXPECT_EQ(Read(outside), "keep");
  EXPECT_FALSE(fs::is_symlink(scratch_ / "target"));
  EXPECT_EQ(Read(scratch_ / "target"), "copy");
}

// Follows the Win32 convention of setting the last error before returning FALSE. The signature is
// that of the copier which SetFileCopier puts in place.
BOOL FailAsInUse(const char*, const char*, BOOL) {
  SetLastError(ERROR_SHARING_VIOLATION);
  return FALSE;
}

TEST_F(CopyTest, AMissingSourceOrAFailedCopyIsShownAndAnswersFalse) {
  const std::string missing = (scratch_ / "missing").string();
  const std::string target = (scratch_ / "target").string();
  EXPECT_FALSE(CopyFileIfNewer(missing, target, true));
  const fs::path source = Write("source");
  SetFileCopier(&FailAsInUse);
  bool copied = true;
  // No force is needed here: the target does not exist, so it counts as older and the call gets as
  // far as the failing copier.
  EXPECT_FALSE(CopyFileIfNewer(source.string(), target, false, &copied));
  EXPECT_FALSE(copied);
  // Stops the test unless both messages are there, because the lines below index the list.
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0], "Cannot copy file from \"" + missing + "\" to \"" + target + "\".\r\nSource file \"" + missing +
                           "\" does not exist");
  EXPECT_EQ(shown_[1].rfind("Cannot copy file from \"" + source.string() + "\" to \"" + target + "\".\r\n", 0), 0u)
      << shown_[1];
  // Only the presence of a reason after the line break is checked, not its wording.
  EXPECT_GT(shown_[1].size(), ("Cannot copy file from \"" + source.string() + "\" to \"" + target + "\".\r\n").size());
  EXPECT_EQ(kinds_[0], MessageKind::kError);
}

using DirectoryTest = CopyTest;

// The target's parent folder "to" does not exist beforehand, so the copy has to make the whole
// path. The link is left out altogether, neither recreated as a link nor copied as a folder with
// its contents.
TEST_F(DirectoryTest, CopiesFilesAndFoldersButFollowsNoFolderLink) {
  fs::create_directories(scratch_ / "from" / "sub");
  Write("from/a", "A");
  Write("from/sub/b", "B");
  fs::create_directory(scratch_ / "elsewhere");
  Write("elsewhere/secret", "S");
  fs::create_directory_symlink(scratch_ / "elsewhere", scratch_ / "from" / "link");
  const fs::path to = scratch_ / "to" / "deep";
  ASSERT_TRUE(CopyDirectory((scratch_ / "from").string(), to.string(), false));
  EXPECT_EQ(Read(to / "a"), "A");
  EXPECT_EQ(Read(to / "sub" / "b"), "B");
  EXPECT_FALSE(fs::exists(to / "link"));
  // Fail-if-exists stops at the first file there.
  EXPECT_FALSE(CopyDirectory((scratch_ / "from").string(), to.string(), true));
  // A source folder that does not exist answers false rather than counting as an empty one.
  EXPECT_FALSE(CopyDirectory((scratch_ / "none").string(), (scratch_ / "to2").string(), false));
}

TEST_F(DirectoryTest, ForceDirectoriesCheckedRaisesWhenTheFolderCannotBeMade) {
  const fs::path file = Write("file");
  EXPECT_NO_THROW(ForceDirectoriesChecked((scratch_ / "a" / "b").string()));
  EXPECT_TRUE(fs::is_directory(scratch_ / "a" / "b"));
  try {
    // A regular file stands where a parent folder would be needed, so creation fails whatever
    // rights the user has, root included.
    ForceDirectoriesChecked((file / "below").string());
    FAIL() << "no error";
  } catch (const ESetupError& error) {
    EXPECT_EQ(std::string(error.what()), "Could not create directory <" + (file / "below").string() + ">.");
  }
}

// A registry and a data folder of the test's own.
class RegistryTest : public ScratchTest {
 protected:
  // The environment members are initialised before this body runs, so the registry is reset with
  // its root already pointing into the scratch folder. On the way out the destructor's body resets
  // it again while those members are still alive.
  RegistryTest() {
    fs::create_directories(scratch_ / "registry");
    fs::create_directories(scratch_ / "windows");
    qv::registry::ResetForTesting();
  }
  ~RegistryTest() override { qv::registry::ResetForTesting(); }
  // The result of the read is dropped and the value starts empty, so callers see "" when nothing
  // is stored.
  static std::string Read(HKEY root, const std::string& path, const std::string& name) {
    std::string value;
    qv::shared::RegReadString(root, path, name, value);
    return value;
  }

  qv::sys::ScopedEnv registry_env_{"QV_REGISTRY_ROOT", (scratch_ / "registry").string()};
  qv::sys::ScopedEnv windows_env_{"QV_WINDOWS_DIR", (scratch_ / "windows").string()};
  qv::sys::ScopedEnv data_env_{"XDG_DATA_HOME", (scratch_ / "data").string()};
};

using SharedComponentsTest = RegistryTest;

// The fixture makes only the registry and windows folders, so "data" and "quorvane" both have to
// be created by the call. The path is stored with its closing slash, just as it is returned.
TEST_F(SharedComponentsTest, WithoutCommonFilesTheUsersDataFolderIsMadeAndRemembered) {
  const std::string expected = (scratch_ / "data" / "quorvane").string() + "/";
  EXPECT_EQ(GetSharedComponentsDir(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Pellanor Interactive", "SharedComponentsDir"), expected);
}

TEST_F(SharedComponentsTest, TheMachinesCommonFilesFolderComesFirst) {
  ASSERT_TRUE(WriteRegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir",
                                (scratch_ / "common").string()));
  const std::string expected = (scratch_ / "common" / "Pellanor Interactive").string() + "/";
  EXPECT_EQ(GetSharedComponentsDir(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
  // When the machine's setting decides the folder, nothing is stored for the user.
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Pellanor Interactive", "SharedComponentsDir"), "");
}

using RegistrationTest = RegistryTest;

TEST_F(RegistrationTest, RegistersByAbsolutePathAndForgetsADeletedServer) {
  const fs::path library = scratch_ / "libWirespan.so";
  // A copy is registered because the test deletes the file later, and the built library must
  // survive that.
  fs::copy_file(QV_WIRESPAN_PATH, library);
  EXPECT_TRUE(RegisterServer(library.string(), true));
  const char* kTransport = "{52596835-C6ED-41A1-8713-E2F7CD2EBE8B}";
  EXPECT_EQ(GetRegisteredServerPath(kTransport, ServerKind::kInProcess), library.string());
  EXPECT_EQ(GetRegisteredServerPath(kTransport, ServerKind::kLocal), "");
  fs::remove(library);
  // The registration was not undone; the file alone is gone. A stored path is thus answered only
  // while its file exists.
  EXPECT_EQ(GetRegisteredServerPath(kTransport, ServerKind::kInProcess), "");
}

// Each case has to end in an ESetupError whose text contains the given part: the path itself for
// the first two, a word of the reason for the library without the entry point.
TEST_F(RegistrationTest, RaisesWhatKeepsALibraryFromRegistering) {
  struct Case {
    std::string path;
    std::string expected_in_text;
  };
  for (const Case& c : {
           Case{"libWirespan.so", "libWirespan.so"},  // relative: never searched for
           Case{(scratch_ / "missing.so").string(), (scratch_ / "missing.so").string()},
           Case{QV_NO_ENTRY_LIBRARY_PATH, "procedure"},  // loads, but registers nothing
       }) {
    try {
      RegisterServer(c.path, true);
      // Unlike FAIL, this does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << c.path << " registered";
    } catch (const ESetupError& error) {
      EXPECT_NE(std::string(error.what()).find(c.expected_in_text), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace qv::setup
