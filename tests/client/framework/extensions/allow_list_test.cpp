// The machine's list of extension data providers the client may make.
#include <gtest/gtest.h>

#include "shared/settings/provider_allow_list.h"
#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "tests/shared/temp_folder.h"

namespace {

using qv::extensions::ParseAllowedProviders;
using qv::extensions::ReadAllowedProviders;

constexpr GUID kOne = qv::GuidFrom("4877B1DA-8B8D-4B47-85B7-24A561A930EA");
constexpr GUID kTwo = qv::GuidFrom("4D823B99-5E2F-48A0-8CB8-8778396A649F");

TEST(AllowedProviders, TheSettingsText) {
  struct Case {
    const char16_t* text;
    std::vector<GUID> allowed;
  };
  // Semicolons and commas both separate entries, spaces and line breaks around them are dropped,
  // and hex digits match in either case. The last row holds a valid identifier without braces,
  // which is ignored.
  const Case cases[] = {
      {u"", {}},
      {u"{4877B1DA-8B8D-4B47-85B7-24A561A930EA}", {kOne}},
      {u"{4877B1DA-8B8D-4B47-85B7-24A561A930EA};{4D823B99-5E2F-48A0-8CB8-8778396A649F}", {kOne, kTwo}},
      {u" {4877b1da-8b8d-4b47-85b7-24a561a930ea} ,\r\n{4D823B99-5E2F-48A0-8CB8-8778396A649F};", {kOne, kTwo}},
      // Only braced class identifiers count.
      {u"4877B1DA-8B8D-4B47-85B7-24A561A930EA;Some.ProgId;{};*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseAllowedProviders(c.text), c.allowed) << std::u16string(c.text).size();
}

class AllowedProvidersSetting : public ::testing::Test {
 protected:
  // The registry is reset once the variable points at the temporary folder, and again in the
  // destructor, whose body runs before the variable and folder are undone.
  AllowedProvidersSetting() : root_("QV_REGISTRY_ROOT", registry_.path()) { qv::registry::ResetForTesting(); }
  ~AllowedProvidersSetting() override { qv::registry::ResetForTesting(); }

  static void Set(HKEY hive, DWORD type, const std::u16string& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(hive, u"Software\\Pellanor Interactive\\Zeph\\Extensions", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the closing null. It comes from size(), so nulls inside a
    // list value do not cut it short.
    ASSERT_EQ(RegSetValueExW(key, u"AllowedDataProviders", 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // Must stay before root_, whose initialiser uses its path.
  TempFolder registry_;
  qv::sys::ScopedEnv root_;
};

TEST_F(AllowedProvidersSetting, MissingMeansNone) { EXPECT_TRUE(ReadAllowedProviders().empty()); }

TEST_F(AllowedProvidersSetting, ReadFromTheMachineHiveOnly) {
  Set(HKEY_CURRENT_USER, REG_SZ, u"{4877B1DA-8B8D-4B47-85B7-24A561A930EA}");
  EXPECT_TRUE(ReadAllowedProviders().empty());
  Set(HKEY_LOCAL_MACHINE, REG_SZ, u"{4D823B99-5E2F-48A0-8CB8-8778396A649F}");
  // Both hives hold a value now, and only the machine's entry comes back: the two are not merged.
  EXPECT_EQ(ReadAllowedProviders(), std::vector<GUID>{kTwo});
}

TEST_F(AllowedProvidersSetting, AListValue) {
  std::u16string list = u"{4877B1DA-8B8D-4B47-85B7-24A561A930EA}";
  list.push_back(u'\0');
  list += u"{4D823B99-5E2F-48A0-8CB8-8778396A649F}";
  list.push_back(u'\0');
  // Each entry already ends in a null; the extra one that Set writes is the empty string that
  // closes a REG_MULTI_SZ.
  Set(HKEY_LOCAL_MACHINE, REG_MULTI_SZ, list);
  EXPECT_EQ(ReadAllowedProviders(), (std::vector<GUID>{kOne, kTwo}));
}

}  // namespace
