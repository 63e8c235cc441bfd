/*
 * Checks how module settings are taken from a CIniFile and from the registry. ApplyIniSettings
 * reads the configuration section into a ModuleSettings and fills missing keys such as RefreshRate
 * into the ini object with their defaults. ReadTraceSwitches takes two trace values from a
 * machine-wide key, which the tests set up under a RegistrySandbox. Another test covers the folder
 * part of a module path.
 */
#include "client/core/module/module_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "client/core/module/ini_file.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "tests/client/support/registry_sandbox.h"

namespace {

using qv::core::kConfigurationSection;
using qv::core::ModuleSettings;

// The value -99 is neither a default nor an expected result here, so a field that ApplyIniSettings
// passed over would show up in the comparisons. The ini object is changed too, since missing keys
// may be added to it.
ModuleSettings Apply(CIniFile& ini) {
  ModuleSettings settings;
  settings.refreshRate = -99;  // every value comes from the ini object
  settings.fetchRange = -99;
  qv::core::ApplyIniSettings(ini, settings);
  return settings;
}

TEST(ModuleSettings, MissingKeysTakeTheirDefaultsAndAreFilledIn) {
  CIniFile ini;
  const ModuleSettings s = Apply(ini);
  // Each row is checked twice, as the number in the settings and as the text left in the ini
  // object: RefreshRate must be 3 in one and the text 3 in the other.
  struct Case {
    const char16_t* key;
    LONG value;
    LONG expected;
  } cases[] = {
      {u"FileCache", s.fileCache, 1},           {u"RefreshRate", s.refreshRate, 3},
      {u"ObjectCacheRate", s.objectCacheRate, 1200}, {u"ObjectCacheClean", s.objectCacheClean, 1200},
      {u"DataCacheRate", s.dataCacheRate, 1200}, {u"DataCacheClean", s.dataCacheClean, 1200},
      {u"ListCacheRate", s.listCacheRate, 10},  {u"ListCacheClean", s.listCacheClean, 10},
      {u"OutProcVuvAzad", s.outProcVuvAzad, 0}, {u"FetchRange", s.fetchRange, 30},
      {u"FetchAllRange", s.fetchAllRange, 1000}, {u"ShowProgress", s.showProgress, 1},
      {u"EnableObjectCache", s.enableObjectCache, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value, c.expected);
    EXPECT_EQ(ini.GetValue(kConfigurationSection, c.key).Str(), CBstr(c.expected).Str());
  }
  // For these two keys only the text filled into the ini object is compared.
  EXPECT_EQ(ini.GetValue(kConfigurationSection, u"AutoLock").Str(), u"1");
  EXPECT_EQ(ini.GetValue(kConfigurationSection, u"ESChunkSize").Str(), u"131072");
  EXPECT_TRUE(ini.IniSectionExists(kConfigurationSection));
  EXPECT_EQ(s.serverUrl, u"");
  EXPECT_EQ(s.obfuscationKey, ModuleSettings::kDefaultObfuscationKey);
  EXPECT_EQ(s.scrambleFeedback, ModuleSettings::kDefaultScrambleFeedback);
  EXPECT_EQ(ini.GetValue(kConfigurationSection, u"PasswordObfuscationKey").Str(), u"")
      << "the key is not written where listings would show it";
}

TEST(ModuleSettings, ValuesReadFromTheIni) {
  struct Case {
    const char16_t* key;
    const char16_t* text;
    // A pointer to member lets one loop check a different field in each row.
    LONG ModuleSettings::*member;
    LONG expected;
  } cases[] = {
      {u"RefreshRate", u"abc", &ModuleSettings::refreshRate, 0},  // no number: 0, not the default
      {u"refreshrate", u"7", &ModuleSettings::refreshRate, 7},
      {u"FetchRange", u"50", &ModuleSettings::fetchRange, 50},
      {u"FetchRange", u"12abc", &ModuleSettings::fetchRange, 12},
      {u"EnableObjectCache", u"0", &ModuleSettings::enableObjectCache, 0},
      {u"OutProcVuvAzad", u"-1", &ModuleSettings::outProcVuvAzad, -1},
  };
  // A text counts as the number it starts with: 12abc gives 12 and abc gives 0. The default is for
  // a missing key, so a RefreshRate of 0 is not raised to 3.
  for (const Case& c : cases) {
    // A new object for each row, because ApplyIniSettings adds keys and an earlier row's value
    // would otherwise remain.
    CIniFile ini;
    ini.SetValue(kConfigurationSection, c.key, c.text);
    const ModuleSettings s = Apply(ini);
    EXPECT_EQ(s.*c.member, c.expected) << qv::text::Utf16ToUtf8(c.key) << "=" << qv::text::Utf16ToUtf8(c.text);
    EXPECT_EQ(ini.GetValue(kConfigurationSection, c.key).Str(), c.text) << "a value read is not rewritten";
  }
}

TEST(ModuleSettings, ServerUrlAndScramblerSettings) {
  CIniFile ini;
  ini.SetValue(kConfigurationSection, u"QvServerURL", u"https://qv.example/qcbin");
  ini.SetValue(kConfigurationSection, u"PasswordObfuscationKey", u"abcdefghij0123456789");
  // Hexadecimal with the top bit set, so the value needs all 32 bits of an unsigned number.
  ini.SetValue(kConfigurationSection, u"PasswordScrambleFeedback", u"0xA0000001");
  ModuleSettings s = Apply(ini);
  EXPECT_EQ(s.serverUrl, u"https://qv.example/qcbin");
  EXPECT_EQ(s.obfuscationKey, "abcdefghij0123456789");
  EXPECT_EQ(s.scrambleFeedback, 0xA0000001u);

  // Values that cannot be the server's keep the defaults.
  for (const char16_t* key : {u"short", u"has a blank in it 20", u"twenty-one characters"}) {
    ini.SetValue(kConfigurationSection, u"PasswordObfuscationKey", key);
    // Apply builds a new ModuleSettings, so the key accepted above cannot carry over into this
    // comparison.
    s = Apply(ini);
    EXPECT_EQ(s.obfuscationKey, ModuleSettings::kDefaultObfuscationKey) << qv::text::Utf16ToUtf8(key);
  }
  // Zero, a text that does not start with a digit, and two numbers too large for 32 bits:
  // 4294967296 is 2^32, one more than the largest that fits.
  for (const char16_t* feedback : {u"0", u"x12", u"0x123456789", u"4294967296"}) {
    ini.SetValue(kConfigurationSection, u"PasswordScrambleFeedback", feedback);
    s = Apply(ini);
    EXPECT_EQ(s.scrambleFeedback, ModuleSettings::kDefaultScrambleFeedback) << qv::text::Utf16ToUtf8(feedback);
  }
}

// RegCreateKeyExW opens the key if it already exists, so calls in a row add values to the same
// key. Call it after the test has set up its RegistrySandbox.
void SetDword(const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pellanor Interactive\\Zeph", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

TEST(TraceSwitches, DefaultsWithoutTheKey) {
  qv::testing::RegistrySandbox registry;
  ModuleSettings s;
  // Neither default is 5, so the results 0 and 1 show that the read stores the defaults instead of
  // leaving the fields alone.
  s.traceLog = 5;
  s.logOutput = 5;
  qv::core::ReadTraceSwitches(s);
  EXPECT_EQ(s.traceLog, 0u);
  EXPECT_EQ(s.logOutput, 1u);
}

TEST(TraceSwitches, ValuesOfTheMachineKey) {
  qv::testing::RegistrySandbox registry;
  SetDword(u"TraceLog", 2);
  SetDword(u"LogOutput", 0);
  ModuleSettings s;
  qv::core::ReadTraceSwitches(s);
  EXPECT_EQ(s.traceLog, 2u);
  EXPECT_EQ(s.logOutput, 0u);
}

TEST(TraceSwitches, ValueOfAnotherTypeKeepsTheDefault) {
  qv::testing::RegistrySandbox registry;
  // A usable LogOutput beside the unusable TraceLog shows that each value is judged by itself: 0
  // is read here, not the default 1.
  SetDword(u"LogOutput", 0);
  HKEY key = nullptr;
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pellanor Interactive\\Zeph", 0, KEY_ALL_ACCESS, &key);
  // With its terminating null this text takes four bytes, the size of a DWORD, so a check of the
  // size alone would accept it; the type has to be compared.
  const char16_t text[] = u"2";
  RegSetValueExW(key, u"TraceLog", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  RegCloseKey(key);
  ModuleSettings s;
  qv::core::ReadTraceSwitches(s);
  EXPECT_EQ(s.traceLog, 0u);
  EXPECT_EQ(s.logOutput, 0u);
}

TEST(ModuleFolderOf, UpToTheLastSeparator) {
  struct Case {
    const char16_t* path;
    std::u16string folder;
  } cases[] = {
      {u"/opt/qv/lib/libZephClient.so", u"/opt/qv/lib"},
      {u"C:\\Program Files\\Qv\\ZephClient.dll", u"C:\\Program Files\\Qv"},
      {u"libZephClient.so", u"libZephClient.so"},    // no separator: the whole path
      {u"/libZephClient.so", u"/libZephClient.so"},  // only the first character
      {u"", u""},
  };
  // Both kinds of slash count as separators. Cutting at a separator that is the first character
  // would leave an empty folder, so that path comes back whole.
  for (const Case& c : cases) EXPECT_EQ(qv::core::ModuleFolderOf(c.path), c.folder);
}

}  // namespace

TEST(ModuleSettings, CookieLoginUserComesFromTheIniWithItsDefault) {
  // The null text leaves the key unset and the empty one sets it to nothing. Both give the
  // default, so an ini line without a value acts like no line.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {nullptr, u"PVO DBR Nxisg"}, {u"", u"PVO DBR Nxisg"}, {u"sso gateway", u"sso gateway"}};
  for (const auto& [text, expected] : cases) {
    CIniFile ini;
    if (text) ini.SetValue(kConfigurationSection, u"CookieLoginUserName", text);
    EXPECT_EQ(Apply(ini).cookieLoginUser, expected);
  }
}
