// Server folders mapped to client folders, path tags, and the LAN-only
// decision from its sources in order.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "flatapi/paths/lan_only_mode.h"
#include "flatapi/paths/path_resolution.h"
#include "flatapi/paths/path_tag.h"
#include "platform/system/environment.h"
#include "shared/settings/product_settings.h"
#include "tests/client/support/registry_sandbox.h"

namespace qv::flatapi {
namespace {

// Server parameters from a table; the names asked, in order.
struct Params {
  // A name missing here reads as an empty text, the same as a parameter set to nothing. The lookup
  // uses find, so asking adds no entry.
  std::map<std::string, std::string> values;
  std::vector<std::string> asked;
  // The reader holds a pointer to this object, so the Params must outlive every use of it.
  ServerParams Reader() {
    return [this](std::string_view name) {
      asked.emplace_back(name);
      const auto it = values.find(std::string(name));
      return it == values.end() ? std::string() : it->second;
    };
  }
};

TEST(PathResolution, LongerServerPathIsTriedFirst) {
  Params server;
  // The first server path is a prefix of the second. Tried first, it would turn
  // /export/repo/qa/tests/t1 into \\filer\repo\qa\tests\t1 instead of the folder on \\filer\qa.
  server.values = {{"UNIX_SERVER", "Y"},
                   {"FOLDER_MAPPING_0", "/export/repo->\\\\filer\\repo"},
                   {"FOLDER_MAPPING_1", "/export/repo/qa->\\\\filer\\qa"}};
  CPathResolution paths;
  // Detecting the server also loads its mappings, so no separate LoadFolderMappings is needed
  // here.
  EXPECT_TRUE(paths.DetectUnixServer(server.Reader()));
  EXPECT_EQ(paths.ServerToClientPath("/export/repo/qa/tests/t1"), "\\\\filer\\qa\\tests\\t1");
  EXPECT_EQ(paths.ServerToClientPath("/export/repo/x"), "\\\\filer\\repo\\x");
  EXPECT_EQ(paths.ServerToClientPath("/elsewhere/x"), "/elsewhere/x");
  // On the way to the server only the mapped prefix is exchanged and the rest keeps its slashes as
  // they are. The other direction turns them into backslashes. A path without a mapping comes back
  // unchanged both ways.
  EXPECT_EQ(paths.ClientToServerPath("\\\\filer\\qa\\tests/t1"), "/export/repo/qa\\tests/t1");
  EXPECT_EQ(paths.ClientToServerPath("\\\\other\\x"), "\\\\other\\x");
  // Read up to the first empty value.
  EXPECT_EQ(server.asked.back(), "FOLDER_MAPPING_2");
}

TEST(PathResolution, OnlyAUnixServerLoadsMappings) {
  // Only a capital "Y" counts as a Unix server; the small letter is refused like an empty answer.
  for (const char* answer : {"y", "", "N"}) {
    Params server;
    server.values = {{"UNIX_SERVER", answer}, {"FOLDER_MAPPING_0", "/a->\\\\b"}};
    CPathResolution paths;
    EXPECT_FALSE(paths.DetectUnixServer(server.Reader())) << answer;
    EXPECT_TRUE(paths.Mappings().empty());
    // The one name asked is UNIX_SERVER itself: the mapping is not even read, although the table
    // offers one.
    EXPECT_EQ(server.asked.size(), 1u);
  }
}

// A server path holding "-" maps whole (split at "->"); a client path that
// is not absolute or steps up is not used.
TEST(PathResolution, MappingsSplitAtTheArrowAndClientPathsAreChecked) {
  Params server;
  // Split at its first "-", this entry would end at /export/qa. The entries that follow show that
  // a refused one is skipped without ending the reading, since number 4 is still taken after 1, 2
  // and 3 fail.
  server.values = {{"FOLDER_MAPPING_0", "/export/qa-repo->\\\\filer\\qa-repo"},
                   {"FOLDER_MAPPING_1", "/export/rel->relative\\x"},
                   {"FOLDER_MAPPING_2", "/export/up->\\\\filer\\qa\\..\\..\\etc"},
                   {"FOLDER_MAPPING_3", "/export/no-arrow"},
                   {"FOLDER_MAPPING_4", "/export/drive->D:\\repo"}};
  CPathResolution paths;
  paths.LoadFolderMappings(server.Reader());
  // The list is not in reading order: /export/drive was read last and stands first.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/export/drive", "D:\\repo"}, {"/export/qa-repo", "\\\\filer\\qa-repo"}};
  EXPECT_EQ(paths.Mappings(), expected);
  EXPECT_EQ(paths.ServerToClientPath("/export/qa-repo/t"), "\\\\filer\\qa-repo\\t");
}

// A server that answers every number: the reading stops at the bound.
TEST(PathResolution, MappingsStopAtTheBound) {
  std::vector<std::string> asked;
  const ServerParams endless = [&asked](std::string_view name) {
    asked.emplace_back(name);
    // Ends only far past the bound, so that a reading without one fails here.
    return asked.size() > 5000 ? std::string() : "/s" + std::to_string(asked.size()) + "->\\\\c";
  };
  CPathResolution paths;
  paths.LoadFolderMappings(endless);
  EXPECT_EQ(asked.size(), static_cast<std::size_t>(kMostFolderMappings));
  // Numbering starts at 0, so the last name asked is one below the bound.
  EXPECT_EQ(asked.back(), "FOLDER_MAPPING_" + std::to_string(kMostFolderMappings - 1));
  EXPECT_EQ(paths.Mappings().size(), static_cast<std::size_t>(kMostFolderMappings));
}

TEST(PathResolution, BufferFormCutsAndTellsTheNeededSize) {
  Params server;
  server.values = {{"FOLDER_MAPPING_0", "/s->\\\\c"}};
  CPathResolution paths;
  paths.LoadFolderMappings(server.Reader());
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // The size goes in as the room that may be used, NUL included, and comes out as the room the
  // whole path needs. It is set below the real 8 bytes so that a write past the sixth shows in
  // buffer[6]. The full path has 10 characters, so 11 comes back.
  int size = 6;
  paths.ServerToClientPathBuffer("/s/abcdef", &size, buffer);
  EXPECT_STREQ(buffer, "\\\\c\\a");  // five bytes and the NUL
  EXPECT_EQ(buffer[6], 'x');
  EXPECT_EQ(size, static_cast<int>(std::strlen("\\\\c\\abcdef")) + 1);
}

TEST(PathTag, TagsAreDropped) {
  // A known tag is dropped in any letter case, together with one backslash after it if there is
  // one, but only at the start of the path. An unknown tag stays, and a path that is only a tag
  // becomes empty.
  const struct {
    const char* path;
    const char* stripped;
  } cases[] = {{"[QV]\\x", "x"}, {"[qv]x", "x"}, {"[Nb]\\t\\u", "t\\u"}, {"[nb]", ""},
               {"[xy]\\x", "[xy]\\x"}, {"x[qv]\\", "x[qv]\\"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(StripPathTag(c.path), c.stripped) << c.path;
}

// Gives each test a registry and a Windows folder of its own, so that the ini file and registry
// values it reads are those it wrote. The members' order matters: windows_ is built from
// registry_, and the environment variable from windows_. The constructor's body creates the folder
// once all three are set.
class LanOnlyTest : public ::testing::Test {
 protected:
  LanOnlyTest() { std::filesystem::create_directories(windows_); }
  std::string RegistryValue(const char* tool) {
    std::string value;
    qv::shared::RegReadString(HKEY_LOCAL_MACHINE,
                              std::string("Software\\Pellanor Interactive\\Quorvane\\TestingTools\\") + tool,
                              "DirectFileAccess", value);
    return value;
  }
  // Opening the stream replaces earlier text, and the temporary closes at the end of the
  // statement, so the file is complete before the decision reads it.
  void WriteIni(const std::string& text) { std::ofstream(windows_ / "pellanor.ini") << text; }

  qv::testing::RegistrySandbox registry_;
  std::filesystem::path windows_ = registry_.folder() / "windows";
  qv::sys::ScopedEnv windows_dir_{"QV_WINDOWS_DIR", windows_.string()};
};

TEST_F(LanOnlyTest, OtherProgramsWorkThroughTheStorage) {
  Params server;
  // Both the server's answer and the plain server name below would give 1 for a known program; for
  // this one neither counts, and no registry value is written.
  server.values = {{"CS DirectFileAccess", "Y"}};
  EXPECT_EQ(DecideLanOnlyMode({"session_demo", "SERVER01", server.Reader()}), 0);
  EXPECT_TRUE(server.asked.empty());
  EXPECT_EQ(RegistryValue("Caspell"), "");
}

TEST_F(LanOnlyTest, LanServerNameGivesOneWithoutAsking) {
  Params server;
  // The name is no web address, which alone gives 1: the table is empty, so the answer cannot come
  // from the server. Program names match in any case.
  EXPECT_EQ(DecideLanOnlyMode({"casprun.exe", "SERVER01", server.Reader()}), 1);
  EXPECT_EQ(DecideLanOnlyMode({"HarrowView.EXE", "SERVER01", server.Reader()}), 1);
  EXPECT_TRUE(server.asked.empty());
}

TEST_F(LanOnlyTest, ServerParameterDecidesFirst) {
  // The value is compared whole and in any case, so "yes" is not taken for "y". A web address as
  // server name is what makes the decision ask at all.
  const struct {
    const char* value;
    int mode;
  } cases[] = {{"Y", 1}, {"y", 1}, {"n", 0}, {"yes", 0}};
  for (const auto& c : cases) {
    Params server;
    server.values = {{"CS DirectFileAccess", c.value}};
    EXPECT_EQ(DecideLanOnlyMode({"casprun.exe", "http://server/qcbin", server.Reader()}), c.mode) << c.value;
    EXPECT_EQ(server.asked, std::vector<std::string>{"CS DirectFileAccess"});
  }
}

TEST_F(LanOnlyTest, IniThenRegistry) {
  WriteIni("[Qv-General]\nHF_DirectFileAccess=Y\n");
  // The empty table makes the server's answer empty, which passes the decision on to the ini file.
  // The program chooses the prefix: "HF DirectFileAccess" at the server is HF_DirectFileAccess in
  // the file.
  Params server;
  EXPECT_EQ(DecideLanOnlyMode({"ostwick.exe", "https://server", server.Reader()}), 1);
  EXPECT_EQ(server.asked, std::vector<std::string>{"HF DirectFileAccess"});
  // No server asked (no connection above 720), nothing in the ini file: the
  // registry, whose empty value gives 0 and is written "N".
  EXPECT_EQ(DecideLanOnlyMode({"casprun.exe", "https://server", {}}), 0);
  EXPECT_EQ(RegistryValue("Caspell"), "N");
  HKEY key = nullptr;
  // The decision above already wrote this key, so the call opens the existing one.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Pellanor Interactive\\Quorvane\\TestingTools\\Caspell", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  static const char kYes[] = "y";
  // The size includes the closing NUL, as a REG_SZ value's byte count should.
  RegSetValueExA(key, "DirectFileAccess", 0, REG_SZ, reinterpret_cast<const BYTE*>(kYes), sizeof kYes);
  RegCloseKey(key);
  EXPECT_EQ(DecideLanOnlyMode({"CASPRUN.EXE", "https://server", {}}), 1);
}

}  // namespace
}  // namespace qv::flatapi
