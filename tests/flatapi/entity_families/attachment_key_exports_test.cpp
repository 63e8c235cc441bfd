// The attachment exports by owner table and key against the real object
// model: a file added, read, changed, listed, downloaded and removed, and
// the owner names that never reach the server.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "flatapi/qvclient.h"
#include "platform/files/path_conversion.h"
#include "flatapi/state/process_state.h"
#include "tests/flatapi/entity_families/attachments_fixture.h"

namespace qv::flatapi {
namespace {

using AttachmentKeyExports = AttachmentExports;

TEST_F(AttachmentKeyExports, WithoutAConnection) {
  ProcessState::Instance().SetServerVersion(1000);
  int32_t id = -5;
  Buffer value;
  EXPECT_EQ(QvAPI_AddAttachment("test", "7", "/none", 0, "", &id), 1);
  EXPECT_EQ(QvAPI_DeleteAttachment("test", "7", 301), 1);
  EXPECT_EQ(QvAPI_SetAttachmentValue("test", "7", 301, "CR_DESCRIPTION", "x"), 1);
  EXPECT_EQ(QvAPI_GetAttachmentValue("test", "7", 301, "CR_DESCRIPTION", 100, value), 1);
  EXPECT_EQ(QvAPI_GetAttachRefID(0, &id), 1);
  EXPECT_EQ(id, -5);
  EXPECT_TRUE(value.Untouched());
  int32_t size = 100;
  EXPECT_EQ(QvAPI_LoadAttachment("test", "7", 301, &size, nullptr), 2);
}

// Owner names that are no table the object model knows or no key of it
// answer "Wrong TableName or Key" before anything is sent; a missing file
// is refused the same way.
TEST_F(AttachmentKeyExports, WrongOwnersAndMissingFilesAskNothing) {
  Hold(9, 0);
  const std::string file = LocalFile("a.txt", "a");
  const struct {
    const char* table;
    const char* key;
  } owners[] = {{"defect", "7"}, {"test", "5 OR 1=1"}, {"test", "7' OR '1'='1"}, {"testcycl", "21"},
                {"test", "21~32"}, {"test", ""},     {nullptr, "7"},          {"test", "-7"}};
  for (const auto& o : owners) {
    const std::size_t before = ExportRequests();
    int32_t id = -5;
    int32_t count = -5;
    Buffer value;
    const std::string label = std::string(o.table ? o.table : "<null>") + " " + o.key;
    EXPECT_EQ(QvAPI_AddAttachment(o.table, o.key, file.c_str(), 0, "", &id), 2) << label;
    EXPECT_EQ(LastError(), "Wrong TableName or Key") << label;
    EXPECT_EQ(QvAPI_DeleteAttachment(o.table, o.key, 301), 2) << label;
    EXPECT_EQ(LastError(), "Wrong TableName or Key") << label;
    EXPECT_EQ(QvAPI_GetAttachmentValue(o.table, o.key, 301, "CR_DESCRIPTION", 100, value), 2) << label;
    EXPECT_EQ(LastError(), "Wrong TableName or Key") << label;
    EXPECT_EQ(QvAPI_CreateAttachmentList(o.table, o.key, &count), 2) << label;
    EXPECT_EQ(LastError(), "Wrong TableName or Key") << label;
    EXPECT_EQ(ExportRequests(), before) << label << ": " << RequestsSince(before);
    EXPECT_EQ(id, -5);
    EXPECT_TRUE(value.Untouched());
  }
  const std::size_t before = ExportRequests();
  int32_t id = -5;
  EXPECT_EQ(QvAPI_AddAttachment("test", "7", (file + ".gone").c_str(), 0, "", &id), 2);
  EXPECT_EQ(LastError(), "File not found");
  EXPECT_EQ(ExportRequests(), before) << RequestsSince(before);
  EXPECT_EQ(id, -5);
}

// A file through its whole life on a test named in capitals: added with
// its description, read (a size of 1 writes nothing), changed, listed
// newest first, downloaded and removed.
TEST_F(AttachmentKeyExports, AFileAttachmentsLife) {
  Hold(9, 0);
  const std::string file = Dos(LocalFile("report.txt", "report body"));
  int32_t id = 0;
  ASSERT_EQ(QvAPI_AddAttachment("TEST", "7", file.c_str(), 0, "The report", &id), 0) << LastError();
  ASSERT_GT(id, 303);
  EXPECT_EQ(Stored(u"CROS_REF", u"CR_REF_ID", id, u"CR_KEY_1"), u"7");
  EXPECT_EQ(Stored(u"CROS_REF", u"CR_REF_ID", id, u"CR_DESCRIPTION"), u"The report");

  Buffer value;
  ASSERT_EQ(QvAPI_GetAttachmentValue("test", "7", id, "CR_DESCRIPTION", 100, value), 0) << LastError();
  EXPECT_EQ(value.str(), "The report");
  Buffer untouched;
  ASSERT_EQ(QvAPI_GetAttachmentValue("test", "7", id, "CR_DESCRIPTION", 1, untouched), 0) << LastError();
  EXPECT_TRUE(untouched.Untouched());
  char cut[5];
  ASSERT_EQ(QvAPI_GetAttachmentValue("test", "7", id, "CR_DESCRIPTION", sizeof cut, cut), 0) << LastError();
  EXPECT_STREQ(cut, "The ");

  ASSERT_EQ(QvAPI_SetAttachmentValue("Test", "7", id, "CR_DESCRIPTION", "Second look"), 0) << LastError();
  EXPECT_EQ(Stored(u"CROS_REF", u"CR_REF_ID", id, u"CR_DESCRIPTION"), u"Second look");

  int32_t count = 0;
  ASSERT_EQ(QvAPI_CreateAttachmentList("TEST", "7", &count), 0) << LastError();
  EXPECT_EQ(count, 2);
  int32_t first = 0;
  ASSERT_EQ(QvAPI_GetAttachRefID(0, &first), 0) << LastError();
  EXPECT_EQ(first, id);

  char path[512];
  int32_t size = sizeof path;
  ASSERT_EQ(QvAPI_LoadAttachment("test", "7", id, &size, path), 0) << LastError();
  EXPECT_EQ(size, static_cast<int32_t>(std::strlen(path) + 1));
  std::ifstream in(qv::sys::ToNativePath(std::string(path)), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "report body") << path;

  ASSERT_EQ(QvAPI_DeleteAttachment("test", "7", id), 0) << LastError();
  EXPECT_FALSE(HasRow(u"CROS_REF", id));
  EXPECT_TRUE(HasRow(u"CROS_REF", 301));
}

// "testcycl" names a test instance by its test set and its own id.
TEST_F(AttachmentKeyExports, ATestInstanceIsNamedBySetAndInstance) {
  Hold(9, 0);
  const std::string file = Dos(LocalFile("evidence.txt", "seen"));
  int32_t id = 0;
  ASSERT_EQ(QvAPI_AddAttachment("testcycl", "21~32", file.c_str(), 0, "", &id), 0) << LastError();
  EXPECT_EQ(Stored(u"CROS_REF", u"CR_REF_ID", id, u"CR_KEY_1"), u"32");
  EXPECT_EQ(Stored(u"CROS_REF", u"CR_REF_ID", id, u"CR_ENTITY"), u"TESTCYCL");
}

// The legacy server takes the first four (with the key as a number); the
// other three are not supported there (the text is the process's last
// error, which the legacy road of QvAPI_GetLastErrorString does not read).
TEST_F(AttachmentKeyExports, InLegacyModeTheListAndTheDownloadAreNotSupported) {
  ProcessState::Instance().SetLegacyMode(true);
  int32_t number = -5;
  char path[64];
  int32_t size = sizeof path;
  EXPECT_EQ(QvAPI_CreateAttachmentList("test", "7", &number), 2);
  EXPECT_EQ(ProcessState::Instance().TakeLastErrorText(), "QvAPI_CreateAttachmentList is not supported");
  EXPECT_EQ(QvAPI_GetAttachRefID(0, &number), 2);
  EXPECT_EQ(ProcessState::Instance().TakeLastErrorText(), "QvAPI_GetAttachRefID is not supported");
  EXPECT_EQ(QvAPI_LoadAttachment("test", "7", 301, &size, path), 2);
  EXPECT_EQ(ProcessState::Instance().TakeLastErrorText(), "QvAPI_LoadAttachment is not supported");
  EXPECT_EQ(number, -5);
  // A key the legacy server cannot take as a number never reaches it; the
  // reason is the legacy back end's, as a host reads it in legacy mode.
  EXPECT_EQ(QvAPI_DeleteAttachment("testcycl", "21~32", 301), 2);
  EXPECT_EQ(LastError(), "Wrong TableName or Key");
  ProcessState::Instance().SetLegacyMode(false);
}

// Above 920 the list is the deprecated statement list's.
TEST_F(AttachmentKeyExports, TheListIsDeprecatedAbove920) {
  Hold(10, 0);
  int32_t count = -5;
  EXPECT_EQ(QvAPI_CreateAttachmentList("test", "7", &count), 2);
  EXPECT_NE(LastError().find("deprecated"), std::string::npos);
}

}  // namespace
}  // namespace qv::flatapi
