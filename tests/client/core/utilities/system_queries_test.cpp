// Temporary names, the free-space query, the operating-system record, the
// debugger printer and the version items.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "client/core/errors/debug_print.h"
#include "client/core/module/disk_free_space.h"
#include "client/core/records/frec.h"
#include "client/core/link/os_info.h"
#include "client/core/module/temp_paths.h"
#include "client/core/link/version_items.h"
#include "platform/system/debug_output.h"
#include "platform/system/environment.h"
#include "platform/text/utf.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::testing::ScratchFolder;

// Paths from std::filesystem are compared as narrow strings here, so the UTF-16 results are
// brought to UTF-8 first.
std::string Narrow(const CBstr& text) { return qv::text::Utf16ToUtf8(text.View()); }

TEST(TempPaths, NamesLieInTheTemporaryFolder) {
  ScratchFolder scratch;
  // The helpers take their folder from TMPDIR, so pointing it at the scratch folder keeps the
  // created files out of the real one.
  qv::sys::ScopedEnv tmp("TMPDIR", scratch.path().string());
  CBstr folder;
  GetTempFolder(folder);
  // The folder text ends with a slash, so a file name can be appended to it directly.
  EXPECT_EQ(Narrow(folder), scratch.path().string() + "/");

  CBstr file;
  ASSERT_EQ(MakeTempFileName(file), S_OK);
  const std::filesystem::path created(Narrow(file));
  EXPECT_EQ(created.parent_path(), scratch.path());
  EXPECT_TRUE(created.filename().string().starts_with("QvZ"));
  EXPECT_TRUE(std::filesystem::is_regular_file(created)) << "the file is created";

  const std::string unique = Narrow(MakeUniqueTempPath(u"pre", u"xml"));
  // After the folder come 1 character for the slash, 3 for the prefix, 36 for the GUID without its
  // braces and 4 for ".xml".
  ASSERT_EQ(unique.size(), scratch.path().string().size() + 1 + 3 + 36 + 4);
  EXPECT_TRUE(unique.starts_with(scratch.path().string() + "/pre"));
  EXPECT_TRUE(unique.ends_with(".xml"));
  EXPECT_EQ(unique.find('{'), std::string::npos);
  // Equal arguments must still give a different name, since each call uses a new GUID.
  EXPECT_NE(unique, Narrow(MakeUniqueTempPath(u"pre", u"xml")));
}

TEST(TempPaths, MissingTemporaryFolderIsAnError) {
  ScratchFolder scratch;
  // The folder is named but never created, so no file can be made in it.
  qv::sys::ScopedEnv tmp("TMPDIR", (scratch / "gone").string());
  CBstr file(u"unchanged");
  EXPECT_TRUE(FAILED(MakeTempFileName(file)));
  // On failure the output keeps what it held, so a caller cannot take a half-made name for a real
  // one.
  EXPECT_EQ(file.Str(), u"unchanged");
}

TEST(NewGuidString, BracedTextOfTheNewGuid) {
  GUID guid{};
  CBstr text;
  ASSERT_EQ(NewGuidString(&guid, text), S_OK);
  EXPECT_EQ(text.Str(), qv::GuidToU16String(guid));
  // 32 hex digits, 4 hyphens and 2 braces.
  EXPECT_EQ(text.GetLength(), 38);
  EXPECT_NE(guid, GUID_NULL);
  EXPECT_EQ(NewGuidString(nullptr, text), E_POINTER);
}

TEST(DiskFreeSpace, ReportsTheFileSystemOfAFolder) {
  ScratchFolder scratch;
  const std::u16string folder = qv::text::Utf8ToUtf16(scratch.path().string());
  ULONGLONG available = 0, total = 0, totalFree = 0;
  ASSERT_TRUE(Global::Qv_GetDiskFreeSpace(folder.c_str(), &available, &total, &totalFree));
  EXPECT_GT(total, 0u);
  // A file system can hold space back from ordinary users, so what the caller may use can be less
  // than all that is free. Only the order of the three numbers is certain, not their values.
  EXPECT_LE(available, totalFree);
  EXPECT_LE(totalFree, total);
  // The optional output may be left out.
  EXPECT_TRUE(Global::Qv_GetDiskFreeSpace(folder.c_str(), &available, &total));
}

// The two first outputs are required, in contrast to the last one. A failure answers false and
// leaves its description with the thread.
TEST(DiskFreeSpace, Failures) {
  ULONGLONG value = 0;
  EXPECT_FALSE(Global::Qv_GetDiskFreeSpace(u"/", nullptr, &value));
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Invalid function parameters.");
  EXPECT_FALSE(Global::Qv_GetDiskFreeSpace(u"/", &value, nullptr));

  // The arguments are complete here, so the failure comes from the query itself and carries
  // another description than a missing output does.
  EXPECT_FALSE(Global::Qv_GetDiskFreeSpace(u"/no/such/folder/here", &value, &value));
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Operation System Error");
}

// The record is written as text and read back through CFrec, so both directions have to agree. The
// name of 80 characters comes back with 70, and the empty service pack still counts as one of the
// three items.
TEST(OsInfoRecord, ThreeItemsCutTo70Characters) {
  OsVersionInfo info;
  info.name = std::u16string(80, u'n');
  info.servicePack = u"";
  info.build = u"Build 17";
  CFrec record(OsInfoRecordText(info));
  ASSERT_EQ(record.ReadRecord(), 1);
  EXPECT_EQ(record.GetCount(), 3);
  EXPECT_EQ(record.Get(u"RN_OS_NAME").Str(), std::u16string(70, u'n'));
  EXPECT_EQ(record.Get(u"RN_OS_SP").Str(), u"");
  EXPECT_EQ(record.Get(u"RN_OS_BUILD").Str(), u"Build 17");
}

TEST(OsInfoRecord, RunningSystem) {
  CBstr text;
  ASSERT_EQ(GetOsInfoRecord(text), S_OK);
  CFrec record(text);
  ASSERT_EQ(record.ReadRecord(), 1);
  // The values depend on the machine, so only their form is checked: a name that is not empty, the
  // "Build " prefix and the limit of 70.
  EXPECT_FALSE(record.Get(u"RN_OS_NAME").IsEmpty());
  EXPECT_TRUE(record.Get(u"RN_OS_BUILD").View().starts_with(u"Build "));
  EXPECT_LE(record.Get(u"RN_OS_BUILD").GetLength(), 70);
}

TEST(DebugPrint, FormatsAndDropsTrailingWhiteSpace) {
  qv::sys::DebugOutputCapture capture;
  DebugPrint("value %d of %s \t\r\n", 7, "x");
  // 4094 letters, two bytes for the accented character and four for the tail make 4100 bytes, more
  // than one output takes.
  DebugPrint("%s", (std::string(4094, 'a') + "\xC3\xA9" + "tail").c_str());
  const auto texts = capture.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "value 7 of x");
  // 4095 bytes would end inside the two-byte character: it is left out.
  EXPECT_EQ(texts[1], std::string(4094, 'a'));
}

TEST(AppendVersionItems, AddsVersionAndBuild) {
  CFrec record;
  LONG major = 0, minor = 0, sub = 0, build = 0;
  const ProductVersionQuery query = [](LONG* a, LONG* b, LONG* c, LONG* d) {
    *a = 12;
    *b = 5;
    *c = 3;
    *d = 4711;
    return S_OK;
  };
  ASSERT_EQ(AppendVersionItems(record, query, &major, &minor, &sub, &build), S_OK);
  // Minor and sub version are written together without a dot between them: 12, 5 and 3 become
  // 12.53.
  EXPECT_EQ(record.Get(u"ZEPH_VERSION").Str(), u"12.53");
  EXPECT_EQ(record.Get(u"ZEPH_BUILD_NUMBER").Str(), u"4711");
  EXPECT_EQ(major, 12);
  EXPECT_EQ(minor, 5);
  EXPECT_EQ(sub, 3);
  EXPECT_EQ(build, 4711);
}

TEST(AppendVersionItems, FailureAddsNothing) {
  CFrec record;
  LONG major = -1;
  // This query fails without writing its outputs. The record must stay empty and major must keep
  // its -1, so nothing may be stored before the query's result is known.
  const ProductVersionQuery failing = [](LONG*, LONG*, LONG*, LONG*) { return E_NOTIMPL; };
  EXPECT_EQ(AppendVersionItems(record, failing, &major, nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(record.GetCount(), 0);
  EXPECT_EQ(major, -1);
}

}  // namespace
