// Attachments of tests named by their subject path, over the real object
// model at the loopback gateway: added with a description, loaded by a
// list of names, their local paths told and kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "flatapi/caches/api_caches.h"
#include "flatapi/qvclient.h"
#include "flatapi/transfers/storage_slot.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/flatapi/entity_families/attachments_fixture.h"

namespace qv::flatapi {
namespace {

class SubjectAttachments : public AttachmentExports {
 protected:
  void TearDown() override {
    StorageSlot::Instance().End();
    ApiCaches::Instance().attachPaths.Drop();
    AttachmentExports::TearDown();
  }
  // Whether any request an export could have made since the first `from`
  // of them carries `text`.
  bool Asked(std::size_t from, std::u16string_view text) {
    const auto requests = ExportRequestList();
    for (std::size_t i = from; i < requests.size(); ++i) {
      if (requests[i].call && requests[i].call->recordText.find(text) != std::u16string::npos) return true;
    }
    return false;
  }
};

TEST_F(SubjectAttachments, AddsAndLoadsATestsAttachmentsByName) {
  Hold(9, 0);
  const std::string file = Dos(LocalFile("report.txt", "report body"));
  // The name the local file has: no rename.
  char name[64] = "report.txt";
  int32_t size = sizeof name;
  ASSERT_EQ(QvAPI_AddAttach("Subject\\Login", 1, file.c_str(), "The report", 0, &size, name), 0) << LastError();
  EXPECT_NE(std::string(name).find("report.txt"), std::string::npos) << name;
  EXPECT_EQ(size, static_cast<int32_t>(std::strlen(name) + 1));
  EXPECT_FALSE(StorageSlot::Instance().Busy());

  // Each name of the list with the test's prefix.
  const std::size_t before = ExportRequests();
  ASSERT_EQ(QvAPI_LoadAttach("Subject\\Login", 1, "report.txt,NOTES.txt", 0), 0) << LastError();
  EXPECT_TRUE(Asked(before, u"TEST_7_report.txt")) << "the first name";
  EXPECT_TRUE(Asked(before, u"TEST_7_NOTES.txt")) << "the second name";
  EXPECT_FALSE(StorageSlot::Instance().Busy());

  const struct {
    const char* path;
    const char* names;
    const char* error;
  } refused[] = {
      {"Subject\\Login", "notes.txt,gone.txt", "Attachment doesn't exist in Quorvane: gone.txt"},
      {"Subject\\Login", "notes.txt,report.txt,notes.txt,", "Attachment doesn't exist in Quorvane: "},
      {"Subject\\Nowhere\\Login", "notes.txt", "Wrong subject path"},
  };
  for (const auto& c : refused) {
    const std::size_t asked = ExportRequests();
    EXPECT_EQ(QvAPI_LoadAttach(c.path, 1, c.names, 0), 2) << c.names;
    EXPECT_EQ(LastError(), c.error);
    EXPECT_FALSE(Asked(asked, u"TEST_7_notes.txt")) << c.names;
    EXPECT_FALSE(StorageSlot::Instance().Busy());
  }
  EXPECT_EQ(QvAPI_AddAttach("Subject\\Login", 1, (file + ".gone").c_str(), "", 0, &size, name), 2);
  EXPECT_EQ(LastError(), "File not found");
}

// An attachment added under another name than its local file's is renamed
// on the server and answered by that name.
TEST_F(SubjectAttachments, RenamesAnAttachmentAddedUnderAnotherName) {
  Hold(10, 0);
  const std::string file = Dos(LocalFile("draft.txt", "draft body"));
  char name[64] = "summary.txt";
  int32_t size = sizeof name;
  ASSERT_EQ(QvAPI_AddAttach("Subject\\Login", 1, file.c_str(), "", 0, &size, name), 0) << LastError();
  EXPECT_EQ(std::string(name), "summary.txt");
  // Stored under the test's prefix and the new name, the local name gone.
  std::vector<std::u16string> stored;
  for (const auto& row :
       store_.RunStatement(u"SELECT CR_REFERENCE FROM CROS_REF WHERE CR_ENTITY = 'TEST' AND CR_KEY_1 = '7'").rows) {
    stored.push_back(row.at(0));
  }
  ASSERT_EQ(stored.size(), 2u);
  const std::u16string added = stored[0] == u"TEST_7_notes.txt" ? stored[1] : stored[0];
  EXPECT_EQ(added, u"TEST_7_summary.txt") << qv::text::Utf16ToUtf8(added);
  EXPECT_FALSE(StorageSlot::Instance().Busy());
}

// The path the host is told is the file the load brought down, whether
// loaded first by name or together with the question.
TEST_F(SubjectAttachments, TheToldPathIsTheLoadedFile) {
  Hold(9, 0);
  const struct {
    const char* name;
    const char* content;
    bool load_first;
  } cases[] = {{"report.txt", "report body", true}, {"summary.txt", "summary body", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Dos(LocalFile(c.name, c.content));
    char name[64];
    std::snprintf(name, sizeof name, "%s", c.name);
    int32_t size = sizeof name;
    ASSERT_EQ(QvAPI_AddAttach("Subject\\Login", 1, file.c_str(), "", 0, &size, name), 0) << LastError();
    char path[512];
    size = sizeof path;
    if (c.load_first) {
      ASSERT_EQ(QvAPI_LoadAttach("Subject\\Login", 1, c.name, 0), 0) << LastError();
      ASSERT_EQ(QvAPI_GetAttachFullPath("Subject\\Login", 1, c.name, &size, path), 0) << LastError();
    } else {
      ASSERT_EQ(QvAPI_GetAttachFullPathAndLoad("Subject\\Login", 1, c.name, &size, path, 1, 0), 0) << LastError();
    }
    std::ifstream in(qv::sys::ToNativePath(std::string(path)), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), c.content) << path;
    EXPECT_FALSE(StorageSlot::Instance().Busy());
  }
}

// The local path of an attachment: asked once, then answered from the
// cache without the server; a GUI file's without the server at all.
TEST_F(SubjectAttachments, TellsAnAttachmentsLocalPathOnce) {
  Hold(10, 0);
  char path[512];
  int32_t size = sizeof path;
  ASSERT_EQ(QvAPI_GetAttachFullPath("Subject\\Login", 1, "Notes.TXT", &size, path), 0) << LastError();
  const std::string first = path;
  EXPECT_NE(first.find("\\Attach\\"), std::string::npos) << first;
  EXPECT_NE(first.find("notes.txt"), std::string::npos) << first;
  ASSERT_EQ(ApiCaches::Instance().attachPaths.Count(), 1u);

  const std::size_t before = ExportRequests();
  size = sizeof path;
  // The same attachment in other letter cases, with the path's tag and a
  // trailing separator: the kept path, the server not asked.
  ASSERT_EQ(QvAPI_GetAttachFullPath("[qv]\\SUBJECT\\Login\\", 1, "notes.txt", &size, path), 0) << LastError();
  EXPECT_EQ(std::string(path), first);
  size = sizeof path;
  ASSERT_EQ(QvAPI_GetAttachFullPath("", 2, "main.gui", &size, path), 0) << LastError();
  EXPECT_NE(std::string(path).find("GuiFiles\\main.gui"), std::string::npos) << path;
  EXPECT_EQ(ExportRequests(), before);

  size = sizeof path;
  EXPECT_EQ(QvAPI_GetAttachFullPath("Subject\\Login", 1, "gone.txt", &size, path), 2);
  EXPECT_EQ(LastError(), "Attachment not found");
  EXPECT_EQ(QvAPI_GetAttachFullPath("Subject\\Nowhere", 1, "notes.txt", &size, path), 2);
  EXPECT_EQ(LastError(), "Wrong subject path");
}

TEST_F(SubjectAttachments, OlderServersAndNoConnection) {
  char path[64];
  int32_t size = sizeof path;
  const struct {
    const char* name;
    std::function<int32_t()> call;
  } exports[] = {
      {"QvAPI_LoadAttach", [] { return QvAPI_LoadAttach("Subject\\Login", 1, "notes.txt", 0); }},
      {"QvAPI_SaveAttach", [] { return QvAPI_SaveAttach("Subject\\Login", 1, "notes.txt", 0); }},
      {"QvAPI_AddAttach", [&] { return QvAPI_AddAttach("Subject\\Login", 1, "C:\\x", "", 0, &size, path); }},
      {"QvAPI_GetAttachFullPathAndLoad",
       [&] { return QvAPI_GetAttachFullPathAndLoad("Subject\\Login", 1, "notes.txt", &size, path, 1, 0); }},
  };
  Hold(7, 4);
  for (const auto& c : exports) {
    EXPECT_EQ(c.call(), 2) << c.name;
    EXPECT_EQ(LastError(), std::string(c.name) + " is not supported");
  }
  Hold(10, 0);
  // No connection held (the server's version stays known).
  ProcessState::Instance().HoldConnection(nullptr);
  for (const auto& c : exports) EXPECT_EQ(c.call(), 1) << c.name;
}

}  // namespace
}  // namespace qv::flatapi
