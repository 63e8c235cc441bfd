/*
 * Checks the registered clipboard formats, the streams written and read under them, and the lookup
 * of automation servers. The stream tests share one process clipboard, so they begin by emptying
 * it or writing to it rather than relying on what an earlier test left. A read returns 0 or an
 * error code and fills a stream and a size that the caller supplies. The server tests write class
 * entries into the registry and then ask for program ids and for the export targets derived from
 * them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/clipboard/clipboard.h"
#include "platform/system/last_error.h"
#include "shared/ui/clipboard/automation_servers.h"
#include "shared/ui/clipboard/clipboard_formats.h"
#include "shared/ui/clipboard/clipboard_stream.h"
#include "tests/shared/settings/registry_fixture.h"

namespace {

using qv::ui::ClipboardFormats;
using qv::ui::ReadClipboardData;
using qv::ui::RegisterClipboardFormats;
using qv::ui::WriteClipboardData;

TEST(ClipboardFormats, FifteenDistinctNumbersThatOtherModulesShare) {
  const auto& formats = RegisterClipboardFormats();
  // The order has to follow kClipboardFormatNames, because the loop pairs name i with number i.
  const UINT numbers[] = {formats.Test,      formats.Step,      formats.Bug,          formats.Subject,
                          formats.Requirement, formats.RunTest, formats.TestSet,      formats.ComponentFolder,
                          formats.Component, formats.ComponentStep, formats.Html,      formats.Filter,
                          formats.AppEntity, formats.ChangeFolder, formats.Change};
  std::set<UINT> distinct;
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(numbers[i], qv::clip::kFirstRegisteredFormat);
    // Whoever registers the name through the process clipboard (the object
    // model's copies do) gets the same number.
    EXPECT_EQ(qv::clip::RegisterClipboardFormat(qv::ui::kClipboardFormatNames[i]), numbers[i]);
    distinct.insert(numbers[i]);
  }
  EXPECT_EQ(distinct.size(), std::size(numbers));
  // The lower-case spelling must give the same number, as Windows compares format names without
  // regard to case.
  EXPECT_EQ(qv::clip::RegisterClipboardFormat(u"cf_qvbug"), formats.Bug);
  // Both calls answer the same object, so a reference to the formats can be kept.
  EXPECT_EQ(&ClipboardFormats(), &formats);
}

TEST(ClipboardStream, MissingFormatLeavesStreamAndGivesError) {
  qv::clip::EmptyClipboard();
  // The text and the 99 are marks: a failed read leaves the stream alone but sets the size to 0.
  std::string stream = "kept";
  std::size_t size = 99;
  ::SetLastError(0);
  EXPECT_EQ(ReadClipboardData(ClipboardFormats().Bug, stream, size), qv::ui::kNoClipboardData);
  EXPECT_EQ(::GetLastError(), qv::ui::kNoClipboardData);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(stream, "kept");
}

TEST(ClipboardStream, WriteReplacesClipboardAndReadAppends) {
  const UINT test = ClipboardFormats().Test;
  const UINT bug = ClipboardFormats().Bug;
  ASSERT_TRUE(WriteClipboardData(test, "other"));
  ASSERT_TRUE(WriteClipboardData(bug, "TYPE=BUG;IDS=1,2 \xc3\xa9"));
  // The stream starts with text of its own to show that a read appends, and that the failed read
  // in between adds nothing.
  std::string stream = "head:";
  std::size_t size = 0;
  // The write emptied the clipboard first.
  EXPECT_NE(ReadClipboardData(test, stream, size), 0u);
  EXPECT_EQ(ReadClipboardData(bug, stream, size), 0u);
  EXPECT_EQ(stream, "head:TYPE=BUG;IDS=1,2 \xc3\xa9");
  // The size counts the bytes just read, without the five of "head:": 17 for the ASCII part and 2
  // for the UTF-8 letter.
  EXPECT_EQ(size, 19u);
}

TEST(ClipboardStream, EmptyStreamPlacesEmptyData) {
  const UINT filter = ClipboardFormats().Filter;
  ASSERT_TRUE(WriteClipboardData(filter, ""));
  std::string stream;
  std::size_t size = 5;
  EXPECT_EQ(ReadClipboardData(filter, stream, size), 0u);
  EXPECT_EQ(size, 0u);
  // Empty data is still data: the format is present with no text, unlike a missing format, which a
  // read answers with an error.
  EXPECT_TRUE(qv::clip::GetClipboardText(filter).has_value());
}

TEST(ClipboardStream, RefusedWriteLeavesClipboard) {
  const UINT bug = ClipboardFormats().Bug;
  ASSERT_TRUE(WriteClipboardData(bug, "before"));
  // Numbers below the first registered format are refused. Like the invalid UTF-8 in the next
  // call, this has to be noticed before the clipboard is emptied, or "before" would be lost.
  EXPECT_FALSE(WriteClipboardData(qv::clip::kFirstRegisteredFormat - 1, "x"));
  EXPECT_FALSE(WriteClipboardData(bug, std::string("\xff\xfe", 2)));
  EXPECT_EQ(qv::clip::GetClipboardText(bug), u"before");
}

class AutomationServers : public SettingsTest {
 protected:
  // Writes the two entries that have to agree: the program id leads to a class id, and the class
  // leads back to a program id.
  void Register(const std::string& prog_id, const std::string& class_id, const std::string& independent) {
    SetString(HKEY_CLASSES_ROOT, prog_id + "\\CLSID", "", class_id);
    SetString(HKEY_CLASSES_ROOT, "CLSID\\" + class_id + "\\VersionIndependentProgID", "", independent);
  }
};

TEST_F(AutomationServers, RegisteredOnlyWhenTheClassNamesTheSameId) {
  Register("Excel.Application", "{00000000-0000-0000-0000-0000000000E1}", "Excel.Application");
  Register("Word.Application", "{00000000-0000-0000-0000-0000000000E2}", "Other.Application");
  // Writes the first entry alone, so the class cannot name its program id.
  SetString(HKEY_CLASSES_ROOT, "Half.Application\\CLSID", "", "{00000000-0000-0000-0000-0000000000E3}");
  EXPECT_TRUE(qv::ui::IsAutomationServerRegistered(u"Excel.Application"));
  EXPECT_FALSE(qv::ui::IsAutomationServerRegistered(u"Word.Application"));
  EXPECT_FALSE(qv::ui::IsAutomationServerRegistered(u"Half.Application"));
  EXPECT_FALSE(qv::ui::IsAutomationServerRegistered(u"Missing.Application"));
  EXPECT_FALSE(qv::ui::IsAutomationServerRegistered(u""));
  // The highest target is printed first, so "011011" has bits 0, 1, 3 and 4 set. The bare machine
  // below gives "011001", so the Excel entry accounts for bit 1, while the mismatched Word entry
  // adds nothing.
  EXPECT_EQ(qv::ui::ComputeExportTargets().to_string(), "011011");
}

TEST_F(AutomationServers, OnlyTheAlwaysPresentTargetsOnABareMachine) {
  EXPECT_EQ(qv::ui::ComputeExportTargets().to_string(), "011001");
}

}  // namespace
