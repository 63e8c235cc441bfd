// The file exports against the real object model: project files copied by
// folder tag through the repository, and the owner of an attachment found
// among several subject paths.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "tests/flatapi/entity_families/attachments_fixture.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace qv::flatapi {
namespace {

class FileFinderExports : public AttachmentExports {
 protected:
  std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
};

TEST_F(FileFinderExports, BeforeTheirVersionOrAConnection) {
  ProcessState::Instance().SetServerVersion(1000);
  char path[32];
  int32_t size = sizeof path;
  EXPECT_EQ(QvAPI_LoadFile("/tmp", "[QvProjectDir]", "*"), 1);
  EXPECT_EQ(QvAPI_SaveFile("/tmp", "[QvProjectDir]", "*"), 1);
  EXPECT_EQ(QvAPI_FindAttach("Subject", "a.txt", 0, path, &size, nullptr), 1);
  EXPECT_EQ(QvAPI_FindTestFile(7, 0, 0, 0), 1);
  // A missing buffer or size is refused before anything else.
  EXPECT_EQ(QvAPI_FindAttach("Subject", "a.txt", 0, nullptr, &size, nullptr), 2);
  EXPECT_EQ(QvAPI_FindAttachEx("Subject", "a.txt", 0, path, nullptr, nullptr, nullptr), 2);

  Hold(7, 1);
  const struct {
    int32_t (*call)();
    const char* text;
  } cases[] = {
      {[] { return QvAPI_LoadFile("/tmp", "[QvProjectDir]", "*"); }, "LoadFile is not supported"},
      {[] { return QvAPI_SaveFile("/tmp", "[QvProjectDir]", "*"); }, "SaveFile is not supported"},
      {[] {
         char b[8];
         int32_t s = 8;
         return QvAPI_FindAttach("Subject", "a", 0, b, &s, nullptr);
       },
       "QvAPI_FindAttach is not supported"},
      {[] {
         char b[8];
         int32_t s = 8;
         return QvAPI_FindAttachEx("Subject", "a", 0, b, &s, nullptr, nullptr);
       },
       "QvAPI_FindAttachEx is not supported"},
      {[] { return QvAPI_FindTestFile(7, 0, 0, 0); }, "QvAPI_FindTestFile is not supported"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), 2) << c.text;
    EXPECT_EQ(LastError(), c.text);
  }
}

// The tag stands for the project folder; what follows it is a folder of
// it; the same tag in lower case is no tag; a step out of the folder is
// refused before anything is copied.
TEST_F(FileFinderExports, LoadAndSaveFilesByFolderTag) {
  const std::filesystem::path repository = project_.RepositoryFolder();
  std::ofstream(repository / "top.txt", std::ios::binary) << "top";
  std::filesystem::create_directories(repository / "docs");
  std::ofstream(repository / "docs" / "inner.txt", std::ios::binary) << "inner";
  Hold(10, 0);
  const std::filesystem::path local(local_.path());

  ASSERT_EQ(QvAPI_LoadFile(Dos(local.string()).c_str(), "[QvProjectDir]", "top.txt"), 0) << LastError();
  EXPECT_EQ(Read(local / "top.txt"), "top");
  ASSERT_EQ(QvAPI_LoadFile(Dos(local.string()).c_str(), "[QvProjectDir]docs", "inner.txt"), 0) << LastError();
  EXPECT_EQ(Read(local / "inner.txt"), "inner");

  // What follows the tag passes the one containment rule: no parent step
  // (nor a longer run of dots), no second root, no stream.
  for (const char* outside : {"[QvProjectDir]\\..\\x", "[QvProjectDir]docs/../../x", "[QvProjectDir]\\...\\x",
                              "[QvProjectDir]\\\\other\\x", "[QvProjectDir]docs\\a:b"}) {
    const std::size_t before = ExportRequests();
    EXPECT_EQ(QvAPI_LoadFile(Dos(local.string()).c_str(), outside, "*"), 2) << outside;
    EXPECT_NE(LastError().find("The path leaves the tagged folder"), std::string::npos) << outside;
    EXPECT_EQ(ExportRequests(), before) << outside;
  }

  // Lower case: the text goes to the storage as it is, which refuses it.
  EXPECT_EQ(QvAPI_LoadFile(Dos(local.string()).c_str(), "[qvprojectdir]", "top.txt"), 2);
  EXPECT_NE(LastError().find("'[qvprojectdir]'"), std::string::npos);

  LocalFile("up.txt", "up");
  ASSERT_EQ(QvAPI_SaveFile(Dos(local.string()).c_str(), "[QvProjectDir]docs", "up.txt"), 0) << LastError();
  EXPECT_EQ(Read(repository / "docs" / "up.txt"), "up");
}

// The first path of the list whose owner carries the file: its text, its
// length + 1, its position; nothing found: 0, an empty text and size 2.
TEST_F(FileFinderExports, FindAttachAnswersTheFirstPathThatCarriesTheFile) {
  Hold(10, 0);
  const struct {
    const char* paths;
    const char* name;
    uint8_t flags;
    const char* found;
    int32_t index;
  } cases[] = {
      {"Subject\\Nowhere^Subject\\Login^Subject\\Logout", "notes.txt", 2, "Subject\\Login", 1},
      {"Subject\\Logout^Subject\\Login", "LOG.TXT", 2, "Subject\\Logout", 0},
      // Both or no kind bits: no folder is named so, the test is.
      {"Subject\\Logout^Subject\\Login", "notes.txt", 0, "Subject\\Login", 1},
      {"Subject\\Login", "notes.txt", 3, "Subject\\Login", 0},
      // Tests only: the folder is not looked at.
      {"Subject\\Plans", "plan.txt", 2, "", -7},
      {"Subject\\Login^Subject\\Logout", "none.txt", 3, "", -7},
  };
  for (const auto& c : cases) {
    char path[64];
    std::memset(path, 'x', sizeof path);
    int32_t size = sizeof path;
    int32_t index = -7;
    ASSERT_EQ(QvAPI_FindAttach(c.paths, c.name, c.flags, path, &size, &index), 0) << c.paths << ": " << LastError();
    EXPECT_STREQ(path, c.found) << c.paths;
    EXPECT_EQ(size, *c.found ? static_cast<int32_t>(std::strlen(c.found) + 1) : 2) << c.paths;
    EXPECT_EQ(index, c.index) << c.paths;
  }
  // A short buffer gets what fits; the size tells what was needed.
  char path[6];
  int32_t size = sizeof path;
  ASSERT_EQ(QvAPI_FindAttach("Subject\\Login", "notes.txt", 2, path, &size, nullptr), 0) << LastError();
  EXPECT_STREQ(path, "Subje");
  EXPECT_EQ(size, 14);
}

TEST_F(FileFinderExports, FindAttachExGivesTheIdentifier) {
  Hold(10, 0);
  char path[64];
  int32_t size = sizeof path;
  int32_t key = -1;
  ASSERT_EQ(QvAPI_FindAttachEx("Subject\\Logout^Subject\\Login", "notes.txt", 2, path, &size, nullptr, &key), 0)
      << LastError();
  EXPECT_EQ(key, 301);
  EXPECT_STREQ(path, "Subject\\Login");
  // A name that could widen the server's condition finds only itself.
  size = sizeof path;
  ASSERT_EQ(QvAPI_FindAttachEx("Subject\\Login", "x\" OR \"1", 2, path, &size, nullptr, &key), 0) << LastError();
  EXPECT_EQ(key, 0);
  EXPECT_EQ(size, 2);
}

TEST_F(FileFinderExports, FindTestFileReadsTheTestsFiles) {
  Hold(10, 0);
  EXPECT_EQ(QvAPI_FindTestFile(7, 0, 0, 0), 0) << LastError();
  EXPECT_EQ(QvAPI_FindTestFile(999, 0, 0, 0), 2);
  EXPECT_FALSE(LastError().empty());
}

}  // namespace
}  // namespace qv::flatapi
