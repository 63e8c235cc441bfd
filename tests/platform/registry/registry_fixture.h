/*
 * Gives each test an empty registry on disk by pointing QV_REGISTRY_ROOT at a new folder, and
 * removes the folder afterwards. The variable is set before ResetForTesting, so that the registry
 * starts over with the new root. The pointer and size helpers turn literals into arguments for the
 * calls that set values.
 */
#pragma once
// Points the registry at a fresh temporary folder for each test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/registry.h"

namespace qv::registry::testing {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array.
    char tmpl[] = "/tmp/qv_registry_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    setenv("QV_REGISTRY_ROOT", root_.c_str(), 1);
    ResetForTesting();
  }
  void TearDown() override {
    ResetForTesting();
    unsetenv("QV_REGISTRY_ROOT");
    std::filesystem::remove_all(root_);
  }

  std::string HivePath(const char* name) const { return root_ + "/" + name; }

  std::string ReadFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void WriteFile(const std::string& path, const std::string& text) const {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string root_;
};

// Data helpers for the W forms.
inline const BYTE* Bytes(const char16_t* s) { return reinterpret_cast<const BYTE*>(s); }
// Counts bytes including the NUL: u"abc" gives (3 + 1) * 2 = 8.
inline DWORD SzSize(const char16_t* s) { return static_cast<DWORD>((std::char_traits<char16_t>::length(s) + 1) * 2); }
inline const BYTE* Bytes(const char* s) { return reinterpret_cast<const BYTE*>(s); }

}  // namespace qv::registry::testing
