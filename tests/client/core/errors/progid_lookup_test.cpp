/*
 * Checks the lookup from a class identifier to its ProgID text, first through registry data and
 * then through a replaceable resolver function. The fixture points QV_REGISTRY_ROOT at an empty
 * directory for each test, so a class has a ProgID only if the test writes one. The resolver lies
 * outside the fixture, so a test that swaps it must put the previous one back.
 */
#include "client/core/errors/progid_lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/registry.h"

namespace {

namespace fs = std::filesystem;

constexpr CLSID kRegistered = qv::GuidFrom("5BC906B1-56F3-4DC0-A6BB-78440F908823");
constexpr CLSID kUnregistered = qv::GuidFrom("00000000-1111-2222-3333-444444444444");

class ProgIdLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("clientcore_registry_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    setenv("QV_REGISTRY_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QV_REGISTRY_ROOT");
    fs::remove_all(root_);
  }

  fs::path root_;
};

TEST_F(ProgIdLookup, ReadsTheClassRegistration) {
  HKEY key = nullptr;
  const std::u16string path = u"CLSID\\" + qv::GuidToU16String(kRegistered) + u"\\ProgID";
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string value = u"QvClient80.QvErrorInfo";
  // The size is in bytes and counts the terminating null, here (22 + 1) * 2 = 46, yet the lookup
  // must return the text without that null.
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);

  EXPECT_EQ(qv::core::ProgIdOf(kRegistered), value);
  EXPECT_EQ(qv::core::ProgIdOf(kUnregistered), u"");
  EXPECT_EQ(qv::core::ProgIdOf(GUID_NULL), u"");
}

TEST_F(ProgIdLookup, AnInstalledResolverTakesOver) {
  auto previous = qv::core::SetProgIdResolver([](REFCLSID) { return std::u16string(u"Fake.Class"); });
  EXPECT_EQ(qv::core::ProgIdOf(kUnregistered), u"Fake.Class");
  EXPECT_EQ(qv::core::ProgIdOf(GUID_NULL), u"");  // no class, no lookup
  qv::core::SetProgIdResolver(previous);
  EXPECT_EQ(qv::core::ProgIdOf(kUnregistered), u"");
}

}  // namespace
