// Attachments of tests named by their subject path, over the real object
// model at the loopback gateway: added with a description, loaded by a
// list of names and saved back, their local paths told and kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "flatapi/call_log/call_log.h"
#include "flatapi/caches/api_caches.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/qvclient.h"
#include "flatapi/transfers/storage_slot.h"
#include "platform/files/path_conversion.h"
#include "platform/system/fake_clock.h"
#include "platform/text/utf.h"
#include "tests/client/support/scratch_folder.h"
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
  // The repository's folder of attachments, where the server keeps their
  // files under their stored names.
  std::filesystem::path ServerFolder() {
    return project_.Repository().FolderOf(u"\\\\sample\\repository\\attach");
  }
  // The local attachment folder, as the host is told it.
  std::filesystem::path LocalFolder() {
    char path[512];
    int32_t size = sizeof path;
    EXPECT_EQ(QvAPI_GetAttachFullPath("Subject\\Login", 1, "notes.txt", &size, path), 0) << LastError();
    return std::filesystem::path(qv::sys::ToNativePath(path)).parent_path();
  }
  static void Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

  // Each name of the list with the test's prefix, as the host wrote it;
  // the repository holds the files under those names.
  Write(ServerFolder() / "TEST_7_report.txt", "report body");
  Write(ServerFolder() / "TEST_7_NOTES.txt", "notes");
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

// Attachments loaded by their names come down from the repository into
// the local attachment folder; one the host changed there goes back and
// the server keeps the change. A name with no local copy saves nothing and
// says so.
TEST_F(SubjectAttachments, LoadsAttachmentsAndSavesAChangeBack) {
  Hold(10, 0);
  store_.Insert(u"CROS_REF", 304,
                {{u"CR_REF_TYPE", u"File"}, {u"CR_REF_SUBTYPE", u"0"}, {u"CR_REFERENCE", u"TEST_7_plan.txt"},
                 {u"CR_ENTITY", u"TEST"}, {u"CR_KEY_1", u"7"}});
  const std::filesystem::path server = ServerFolder();
  Write(server / "TEST_7_notes.txt", "server notes");
  Write(server / "TEST_7_plan.txt", "server plan");
  ASSERT_EQ(QvAPI_LoadAttach("Subject\\Login", 1, "notes.txt,plan.txt", 0), 0) << LastError();
  EXPECT_FALSE(StorageSlot::Instance().Busy());
  const std::filesystem::path local = LocalFolder();
  EXPECT_EQ(Read(local / "TEST_7_notes.txt"), "server notes");
  EXPECT_EQ(Read(local / "TEST_7_plan.txt"), "server plan");

  Write(local / "TEST_7_notes.txt", "changed by the host");
  const std::size_t uploads = Requests(u"UploadRepositoryFiles");
  ASSERT_EQ(QvAPI_SaveAttach("Subject\\Login", 1, "notes.txt", 0), 0) << LastError();
  EXPECT_EQ(Requests(u"UploadRepositoryFiles"), uploads + 1);
  EXPECT_EQ(Read(server / "TEST_7_notes.txt"), "changed by the host");
  EXPECT_EQ(Read(server / "TEST_7_plan.txt"), "server plan");
  EXPECT_FALSE(StorageSlot::Instance().Busy());

  EXPECT_EQ(QvAPI_SaveAttach("Subject\\Login", 1, "notes.txt,log.txt", 0), 2);
  EXPECT_EQ(LastError(), "File not found: log.txt");
  EXPECT_EQ(Requests(u"UploadRepositoryFiles"), uploads + 1);
  EXPECT_FALSE(StorageSlot::Instance().Busy());
}

// An attachment whose file the repository does not hold: the storage
// lists nothing to download and ends as if done, so the load fails on the
// missing copy: at once in the foreground, and at the end the progress
// reports in the background, the slot free either way.
TEST_F(SubjectAttachments, ALoadOfAFileTheServerDoesNotHoldFails) {
  Hold(10, 0);
  ASSERT_FALSE(std::filesystem::exists(ServerFolder() / "TEST_7_notes.txt"));
  std::filesystem::remove(LocalFolder() / "TEST_7_notes.txt");
  constexpr char kMissing[] = "Attachment doesn't exist in Quorvane: notes.txt";

  EXPECT_EQ(QvAPI_LoadAttach("Subject\\Login", 1, "notes.txt", 0), 2);
  EXPECT_EQ(LastError(), kMissing);
  EXPECT_FALSE(StorageSlot::Instance().Busy());

  ASSERT_EQ(QvAPI_LoadAttach("Subject\\Login", 1, "notes.txt", 2), 0) << LastError();
  ASSERT_TRUE(StorageSlot::Instance().Busy());
  const CComPtr<IDispatch> storage = StorageSlot::Instance().Storage();
  ASSERT_TRUE(storage);
  // Nothing holds the transfer: it ends on its own, however long the loop
  // has to look.
  for (int poll = 0; poll < 10000000 && !GetProperty(storage.get(), u"ActionFinished").AsBool(); ++poll) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(GetProperty(storage.get(), u"ActionFinished").AsBool());
  qv::sys::FakeClock& clock =
      qv::sys::LastingFakeClock(qv::sys::SystemClock().Now(), qv::sys::SystemClock().WallNow());
  int32_t total = 0, current = 0, finished = 0;
  int32_t result = -1;
  {
    qv::sys::ScopedSystemClock use(clock);
    result = QvAPI_GetLoadProgress(&total, &current, &finished);
  }
  EXPECT_EQ(result, 2);
  EXPECT_EQ(LastError(), kMissing);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(total, 100);
  EXPECT_EQ(current, 100);
  EXPECT_FALSE(StorageSlot::Instance().Busy());
  EXPECT_FALSE(std::filesystem::exists(LocalFolder() / "TEST_7_notes.txt"));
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
  // trailing separator: the kept path, the server not asked, the call log
  // saying where it came from.
  const qv::testing::ScratchFolder logs;
  CallLog().SetPath(logs.path().string());
  CallLog().SetMask("ALL");
  ASSERT_EQ(QvAPI_GetAttachFullPath("[qv]\\SUBJECT\\Login\\", 1, "notes.txt", &size, path), 0) << LastError();
  const std::string logged = Read(CallLog().CurrentFileName());
  CallLog().SetMask("None");
  EXPECT_NE(logged.find("Found in cache. = " + first), std::string::npos) << logged;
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

// The server's stored name is joined to the local attachment folder only
// when it stays there: a name that climbs out is refused (2), is neither
// loaded nor told, and is not kept for a later question.
TEST_F(SubjectAttachments, AStoredNameThatLeavesTheFolderIsRefused) {
  store_.Insert(u"CROS_REF", 304,
                {{u"CR_REF_TYPE", u"File"}, {u"CR_REF_SUBTYPE", u"0"},
                 {u"CR_REFERENCE", u"TEST_7_../../../outside/evil.txt"}, {u"CR_ENTITY", u"TEST"},
                 {u"CR_KEY_1", u"7"}, {u"CR_DESCRIPTION", u"Climbs out"}});
  Hold(10, 0);
  for (const unsigned char load : {0, 1}) {
    char path[512] = "untouched";
    int32_t size = sizeof path;
    EXPECT_EQ(QvAPI_GetAttachFullPathAndLoad("Subject\\Login", 1, "../../../outside/evil.txt", &size, path, load, 0),
              2)
        << int(load) << ": " << path;
    EXPECT_NE(LastError().find("leaves the attachment folder"), std::string::npos) << int(load);
    EXPECT_STREQ(path, "untouched") << int(load);
    EXPECT_EQ(ApiCaches::Instance().attachPaths.Count(), 0u) << int(load);
  }
  EXPECT_FALSE(StorageSlot::Instance().Busy());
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

