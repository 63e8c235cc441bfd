#include "shared/log/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/shared/foreign_owner.h"
#include "tests/shared/temp_folder.h"

namespace qv::shared {
namespace {

TEST(SafeFileNamePart, KeepsTheNameInsideItsFolder) {
  struct Case {
    const char* text;
    const char* safe;
  };
  const Case cases[] = {{"Request12", "Request12"},     {"../x", "_._x"},         {"..", "_."},
                        {"a/b\\c", "a_b_c"},            {".hidden", "_hidden"},   {"", "_"},
                        {"Get Bug\r\nValue", "Get_Bug__Value"}, {"na\xC3\xAFve", "na__ve"}, {"x.txt", "x.txt"}};
  for (const Case& c : cases) EXPECT_EQ(SafeFileNamePart(c.text), c.safe) << c.text;
}

TEST(PrivateFolder, MadeForTheUserAloneOrRefused) {
  TempFolder scratch;
  const std::string made = scratch / "a/b";
  ASSERT_TRUE(EnsurePrivateFolder(made));
  for (const std::string& folder : {scratch / "a", made})
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all) << folder;
  EXPECT_TRUE(EnsurePrivateFolder(made)) << "a private folder of the user's is taken as it is";

  std::string why;
  ASSERT_EQ(::symlink(made.c_str(), (scratch / "link").c_str()), 0);
  EXPECT_FALSE(EnsurePrivateFolder(scratch / "link", &why));
  EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;

  // Below a folder anybody may change (and that is not sticky), nothing
  // is trusted: its owner could swap the folder for another.
  ASSERT_EQ(::mkdir((scratch / "open").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((scratch / "open").c_str(), 0777), 0);
  EXPECT_FALSE(EnsurePrivateFolder(scratch / "open/mine", &why));
  EXPECT_FALSE(EnsurePrivateFolder(scratch / "open", &why)) << "others may write to it";

  const std::string foreign = ForeignFolder(scratch.path());
  ASSERT_FALSE(foreign.empty());
  EXPECT_FALSE(EnsurePrivateFolder(foreign, &why));
  EXPECT_FALSE(PrivateFolderOrMissing(foreign));

  EXPECT_TRUE(PrivateFolderOrMissing(scratch / "missing/below"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "missing")) << "the check makes nothing";
}

TEST(PrivateFile, ANewFileOrTheNextNumber) {
  TempFolder scratch;
  std::string first;
  std::string second;
  const int a = CreatePrivateFile(scratch / "log", ".txt", first);
  const int b = CreatePrivateFile(scratch / "log", ".txt", second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ::close(a);
  ::close(b);
  EXPECT_EQ(first, scratch / "log.txt");
  EXPECT_EQ(second, scratch / "log_2.txt");
  EXPECT_EQ(std::filesystem::status(second).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::string none;
  EXPECT_EQ(CreatePrivateFile(scratch / "missing/log", ".txt", none), -1);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace qv::shared
