/*
 * Checks the registry, INI and folder readers against a registry and a Windows folder that the
 * fixture places in temporary folders. The registry tests stage values with SetString or SetRaw
 * and then read them back through the function under test. Output strings often start as "stale"
 * or hold an earlier result, so an empty string after a failed read proves that the reader cleared
 * it. The last test uses no fixture, since it asks only for the folder of the running module.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/text/utf.h"
#include "shared/settings/product_settings.h"
#include "shared/settings/qv_registry.h"
#include "tests/shared/settings/registry_fixture.h"

namespace qv::shared {
namespace {

const std::string kGeneral = std::string(kProductRegistryRoot) + "General";

using ProductSettings = SettingsTest;

// The lookup goes from the user hive to the machine hive to the default, and an empty string at
// one level falls through to the next. "EmptyForUser" therefore gives "machine", while
// "EmptyEverywhere" ends at the default "d".
TEST_F(ProductSettings, UserHiveWinsAndEmptyCountsAsMissing) {
  SetString(HKEY_CURRENT_USER, kGeneral, "Both", "user");
  SetString(HKEY_LOCAL_MACHINE, kGeneral, "Both", "machine");
  SetString(HKEY_CURRENT_USER, kGeneral, "EmptyForUser", "");
  SetString(HKEY_LOCAL_MACHINE, kGeneral, "EmptyForUser", "machine");
  SetString(HKEY_LOCAL_MACHINE, kGeneral, "MachineOnly", "m");
  SetString(HKEY_CURRENT_USER, kGeneral, "EmptyEverywhere", "");
  struct Case {
    const char* name;
    const char* default_value;
    const char* expected;
  };
  const Case cases[] = {
      {"Both", "d", "user"},
      {"EmptyForUser", "d", "machine"},
      {"MachineOnly", "d", "m"},
      {"Missing", "d", "d"},
      {"Missing", "", ""},
      {"EmptyEverywhere", "d", "d"},
      {"both", "d", "user"},  // names ignore case
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadProductRegValue("General", c.name, c.default_value), c.expected) << c.name;
    // The UTF-16 overload has to agree with the UTF-8 one; converting its result back lets both
    // share one table.
    EXPECT_EQ(qv::text::Utf16ToUtf8(ReadProductRegValue(u"General", qv::text::Utf8ToUtf16(c.name),
                                                        qv::text::Utf8ToUtf16(c.default_value))),
              c.expected)
        << c.name;
  }
}

TEST_F(ProductSettings, RegReadStringTakesDataUpToTheFirstZero) {
  // A value with no data at all is still present: the read succeeds with an empty string, unlike
  // the missing value further down.
  SetRaw(HKEY_CURRENT_USER, "Software\\T", "Empty", REG_BINARY, nullptr, 0);
  // The size 5 covers a, b, the zero, c and d but not the literal's own terminator. Reading stops
  // at the embedded zero and gives "ab".
  SetRaw(HKEY_CURRENT_USER, "Software\\T", "Binary", REG_BINARY, "ab\0cd", 5);
  SetString(HKEY_CURRENT_USER, "Software\\T", "Text", "hello");
  std::string text = "stale";
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, "Software\\T", "Empty", text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, "Software\\T", "Binary", text));
  EXPECT_EQ(text, "ab");
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, "Software\\T", "Text", text));
  EXPECT_EQ(text, "hello");
  // text still holds "hello" here, so the empty result shows that a failed read overwrites it.
  EXPECT_FALSE(RegReadString(HKEY_CURRENT_USER, "Software\\T", "Missing", text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(RegReadString(HKEY_CURRENT_USER, "Software\\Nothing", "Text", text));
  std::u16string wide;
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, u"Software\\T", u"Text", wide));
  EXPECT_EQ(wide, u"hello");
}

TEST_F(ProductSettings, SharedIniFileInTheWindowsFolder) {
  std::string text = "stale";
  EXPECT_FALSE(ReadWindowsIniValue("Section", "Name", text));
  EXPECT_EQ(text, "");
  // Reading never creates the file.
  EXPECT_FALSE(std::filesystem::exists(windows_ / "pellanor.ini"));
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first read. The 5000 characters of Long check that a long value comes back uncut.
  std::ofstream(windows_ / "pellanor.ini") << "[Section]\nName=value\nEmpty=\nLong=" << std::string(5000, 'L')
                                           << "\n";
  EXPECT_TRUE(ReadWindowsIniValue("section", "name", text));
  EXPECT_EQ(text, "value");
  // An entry with nothing after the equals sign is reported like a missing one.
  EXPECT_FALSE(ReadWindowsIniValue("Section", "Empty", text));
  EXPECT_TRUE(ReadWindowsIniValue("Section", "Long", text));
  EXPECT_EQ(text, std::string(5000, 'L'));
  EXPECT_EQ(ReadWindowsIniValueDef(u"Section", u"Name", u"d"), u"value");
  EXPECT_EQ(ReadWindowsIniValueDef(u"Section", u"Missing", u"d"), u"d");
}

TEST_F(ProductSettings, CommonFilesFolderOfTheMaker) {
  const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  std::string folder = "stale";
  EXPECT_FALSE(GetCommonFilesVendorDir(folder));
  EXPECT_EQ(folder, "");
  // A value of nothing but blanks, tabs and line breaks counts as no folder.
  SetString(HKEY_LOCAL_MACHINE, key, "CommonFilesDir", " \t\r\n");
  EXPECT_FALSE(GetCommonFilesVendorDir(folder));
  SetString(HKEY_LOCAL_MACHINE, key, "CommonFilesDir", "C:\\Program Files\\Common Files");
  EXPECT_TRUE(GetCommonFilesVendorDir(folder));
  EXPECT_EQ(folder, "C:\\Program Files\\Common Files\\Pellanor Interactive\\");
  // This path already ends in a backslash, and the result must not get a second one before the
  // vendor folder.
  SetString(HKEY_LOCAL_MACHINE, key, "CommonFilesDir", "D:\\Common\\");
  EXPECT_TRUE(GetCommonFilesVendorDir(folder));
  EXPECT_EQ(folder, "D:\\Common\\Pellanor Interactive\\");
}

TEST_F(ProductSettings, RegistryObjectOnlyReads) {
  SetString(HKEY_CURRENT_USER, kGeneral, "Name", "x");
  const DWORD language = 4;
  SetRaw(HKEY_CURRENT_USER, kGeneral, "Language", REG_DWORD, &language, sizeof language);
  TQvRegistry reg;
  EXPECT_EQ(reg.Access(), KEY_READ);
  // Opening a missing key must fail without creating it, which the KeyExists call after it
  // confirms.
  EXPECT_FALSE(reg.OpenKey("Software\\Does\\Not\\Exist"));
  EXPECT_FALSE(reg.KeyExists("Software\\Does\\Not\\Exist"));
  ASSERT_TRUE(reg.OpenKey(kGeneral));
  EXPECT_EQ(reg.ReadString("Name"), "x");
  EXPECT_EQ(reg.ReadInteger("Language"), 4);
  // A value of the wrong type is not converted: text read as an integer gives nullopt, and a DWORD
  // read as text gives "".
  EXPECT_EQ(reg.ReadInteger("Name"), std::nullopt);
  EXPECT_EQ(reg.ReadString("Language"), "");
  EXPECT_TRUE(reg.ValueExists("Language"));
  EXPECT_FALSE(reg.ValueExists("Other"));
  // The key is open for reading only.
  HKEY key = nullptr;
  // Opens the key again with the object's own access mask, so the refused write below shows what
  // that mask permits. The 2 is the size of "y" with its terminator.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kGeneral.c_str(), 0, reg.Access(), &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "New", 0, REG_SZ, reinterpret_cast<const BYTE*>("y"), 2), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
}

TEST(LibraryDir, IsTheFolderOfThisModule) {
  const std::string dir = GetLibraryDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(dir));
}

}  // namespace
}  // namespace qv::shared
