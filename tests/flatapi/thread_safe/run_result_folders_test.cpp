// Which sub-folders of a test's folder a save leaves out as run results.
#include <gtest/gtest.h>

#include <filesystem>

#include "flatapi/paths/run_result_folders.h"
#include "tests/client/support/scratch_folder.h"

namespace qv::flatapi {
namespace {

TEST(RunResultFolders, NamesOfTwoWholeNumbers) {
  const struct {
    const char* name;
    bool result;
  } cases[] = {{"12_3", true},   {"1_1", true},  {"-1_2", true}, {"_12", false}, {"12_", false},
               {"12", false},    {"a_1", false}, {"1_b", false}, {"1_2_3", false}, {"   ", false},
               {"Res_1", false}, {"1 _2", false}};
  for (const auto& c : cases) EXPECT_EQ(IsRunResultFolderName(c.name), c.result) << c.name;
}

// Only folders count, and only those directly below.
TEST(RunResultFolders, ImmediateSubFoldersJoined) {
  qv::testing::ScratchFolder scratch;
  const std::filesystem::path root = scratch.path();
  for (const char* folder : {"1_2", "30_4", "scripts", "scripts/5_6"}) std::filesystem::create_directories(root / folder);
  std::ofstream(root / "7_8") << "a file, not a folder";
  EXPECT_EQ(ListRunResultFolders(root.string()), "1_2,30_4");
  EXPECT_EQ(ListRunResultFolders(""), "");
  EXPECT_EQ(ListRunResultFolders((root / "missing").string()), "");
}

}  // namespace
}  // namespace qv::flatapi
