/*
 * Base fixture for the settings tests, which stage registry values with its static helpers before
 * calling the code under test. The registry is reset once the environment overrides are in place
 * and again before they and the folders go.
 */
#pragma once
// Points the registry and the Windows folder at fresh temporary folders.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "tests/shared/temp_folder.h"

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest()
      : registry_env_("QV_REGISTRY_ROOT", registry_.path()), windows_env_("QV_WINDOWS_DIR", windows_.path()) {
    qv::registry::ResetForTesting();
  }
  ~SettingsTest() override { qv::registry::ResetForTesting(); }

  static void SetString(HKEY root, const std::string& path, const std::string& name, const std::string& value) {
    // The extra byte stores the terminating zero as part of the REG_SZ data.
    SetRaw(root, path, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
  }
  static void SetRaw(HKEY root, const std::string& path, const std::string& name, DWORD type, const void* data,
                     DWORD size) {
    HKEY key = nullptr;
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The folders must stay declared before the overrides: their paths are needed to build those,
  // and reverse destruction ends the overrides first.
  TempFolder registry_;
  TempFolder windows_;
  qv::sys::ScopedEnv registry_env_;
  qv::sys::ScopedEnv windows_env_;
};
