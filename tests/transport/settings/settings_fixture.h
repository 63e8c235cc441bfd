/*
 * Gives a test its own empty registry and key folder by pointing three environment variables at
 * temporary folders, and resets the registry before and after the test body. Put and PutMachine
 * seed the two hives a settings read draws on, and UserValue shows what that read left in the
 * user's hive.
 */
#pragma once
// Points the registry and the protection key at fresh temporary folders.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "platform/text/utf.h"
#include "shared/settings/product_settings.h"
#include "shared/settings/transport_registry.h"
#include "tests/shared/temp_folder.h"

class TransportSettingsTest : public ::testing::Test {
 protected:
  TransportSettingsTest()
      : registryEnv_("QV_REGISTRY_ROOT", registry_.path()),
        windowsEnv_("QV_WINDOWS_DIR", windows_.path()),
        keyEnv_("QV_PROTECT_KEY_DIR", keys_.path() + "/keys") {
    // Runs after the member initializers, so the reset already finds the variables set to the new
    // folders.
    qv::registry::ResetForTesting();
  }
  ~TransportSettingsTest() override { qv::registry::ResetForTesting(); }

  // A value in the user's hive, as a user or an administrator left it.
  static void Put(const std::u16string& name, const std::u16string& value) {
    ASSERT_TRUE(qv::shared::WriteProductRegValue(u"WEB", name, value));
  }
  static void PutMachine(const std::string& name, const std::string& value) {
    const std::string path = std::string(qv::shared::kProductRegistryRoot) + "WEB";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // REG_SZ data includes the terminating null, so "200" is stored as 4 bytes.
    ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // What the user's hive holds now ("<missing>" when nothing).
  static std::u16string UserValue(const std::u16string& name) {
    std::u16string text;
    const std::u16string path = qv::text::Utf8ToUtf16(qv::shared::kProductRegistryRoot) + u"WEB";
    // The marker keeps an absent value apart from one stored as an empty string.
    if (!qv::shared::RegReadString(HKEY_CURRENT_USER, path, name, text)) return u"<missing>";
    return text;
  }

  // The folders must stay declared before the variables, which take their paths. Destruction runs
  // the other way round, so the variables are gone before the folders.
  TempFolder registry_;
  TempFolder windows_;
  TempFolder keys_;
  qv::sys::ScopedEnv registryEnv_;
  qv::sys::ScopedEnv windowsEnv_;
  qv::sys::ScopedEnv keyEnv_;
};
