// The version stamp of the deliverables read from their files, and the
// answers for files without one: missing, not ELF, ELF without a stamp,
// and a stamped file cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shared/files/file_version.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/test_paths.h"

namespace qv::shared {
namespace {

std::string Stamped() {
  return std::to_string(QV_FILE_VERSION_MAJOR) + "." + std::to_string(QV_FILE_VERSION_MINOR) + "." +
         std::to_string(QV_FILE_VERSION_RELEASE) + "." + std::to_string(QV_FILE_VERSION_BUILD);
}

TEST(FileVersionTest, EveryDeliverableCarriesTheBuildsVersion) {
  for (const char* path : {QV_ZEPH_CLIENT_PATH, QV_WIRESPAN_PATH, QV_QVCLIENT_PATH}) {
    std::string text = "left over";
    EXPECT_EQ(GetFileVersionInfoText(path, text), 0) << path;
    EXPECT_EQ(text, Stamped()) << path;
    EXPECT_EQ(GetFileVersionText(path), Stamped()) << path;
  }
}

// Small images of other layouts: the note found through a section instead
// of a segment, in a 32-bit file and in a big-endian one.
TEST(FileVersionTest, ReadsTheStampInEveryLayout) {
  for (const char* name : {"elf64_segment", "elf64_section", "elf64_big_endian", "elf32_segment"}) {
    std::string text;
    EXPECT_EQ(GetFileVersionInfoText(std::string(QV_STAMP_CORPUS) + "/" + name, text), 0) << name;
    EXPECT_EQ(text, "8.0.1.0") << name;
  }
}

TEST(FileVersionTest, FilesWithoutAStampAnswerNoText) {
  qv::testing::ScratchFolder folder;
  const std::filesystem::path text_file = folder.path() / "notes.txt";
  std::ofstream(text_file) << "not a program";
  // A stamped library cut short inside its tables.
  std::ifstream library(QV_QVCLIENT_PATH, std::ios::binary);
  std::string head(4096, '\0');
  library.read(head.data(), static_cast<std::streamsize>(head.size()));
  const std::filesystem::path cut = folder.path() / "cut.so";
  std::ofstream(cut, std::ios::binary) << head.substr(0, 200);

  const struct {
    const char* what;
    std::string path;
    int code;
  } cases[] = {
      {"a missing file", (folder.path() / "missing.so").string(), 1},
      {"a file that is no program", text_file.string(), 1},
      {"a program without a stamp", QV_UNSTAMPED_PATH, kNoVersionStamp},
      {"a stamped file cut short", cut.string(), kNoVersionStamp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "left over";
    EXPECT_EQ(GetFileVersionInfoText(c.path, text), c.code);
    EXPECT_EQ(text, "");
    EXPECT_EQ(GetFileVersionText(c.path), "");
  }
}

}  // namespace
}  // namespace qv::shared
