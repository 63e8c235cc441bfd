// The legacy server's creation time-out as the shared setting gives it.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "flatapi/legacy/connection_timeout.h"
#include "platform/registry/registry.h"
#include "shared/settings/product_settings.h"
#include "tests/client/support/registry_sandbox.h"

namespace qv::flatapi {
namespace {

class ConnectionTimeoutTest : public ::testing::Test {
 protected:
  // The marker "<missing>" keeps an absent value apart from one that exists but is empty, which
  // comes back as "".
  static std::string Stored() {
    std::string text;
    return qv::shared::RegReadString(HKEY_CURRENT_USER, kSharedComponentsKey, kConnectionTimeoutValue, text)
               ? text
               : "<missing>";
  }
  static void Store(const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSharedComponentsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value counts its terminating zero, so "30" is written as three bytes.
    RegSetValueExA(key, kConnectionTimeoutValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
  }

  // Being a member, the sandbox is made anew for each test, so a value stored by one test is not
  // there for the next.
  qv::testing::RegistrySandbox registry_;
};

TEST_F(ConnectionTimeoutTest, MissingValueIsCreatedAsNone) {
  ASSERT_EQ(Stored(), "<missing>");
  // Any result that is not positive means no time-out, so the exact number is left open here.
  EXPECT_LE(ReadConnectionTimeoutMs(), 0);
  EXPECT_EQ(Stored(), "-1");
}

TEST_F(ConnectionTimeoutTest, StoredTexts) {
  // The text is seconds and the result milliseconds: "30" gives 30000, with or without spaces
  // around it, and "-5" gives -5000. Text that is not wholly a number gives -1, as "3x" does. A
  // product too large for an int stops at INT_MAX instead of wrapping round.
  const struct {
    const char* text;
    int ms;
  } cases[] = {{"30", 30000}, {" 30 ", 30000}, {"0", 0},      {"-5", -5000},       {"abc", -1},
               {"", -1},      {"   ", -1},     {"3x", -1},    {"99999999999", INT_MAX}};
  for (const auto& c : cases) {
    Store(c.text);
    const int ms = ReadConnectionTimeoutMs();
    EXPECT_EQ(ms, c.ms) << '"' << c.text << '"';
    EXPECT_EQ(ms > 0, c.ms > 0) << '"' << c.text << '"';  // only a positive number is a time-out
    EXPECT_EQ(Stored(), c.text);  // reading leaves a value that exists alone
  }
}

TEST_F(ConnectionTimeoutTest, SecondsGivenAreStoredAndReadAgain) {
  // Written as plain seconds and multiplied only on reading: 20 is stored as "20" and read as
  // 20000.
  ASSERT_TRUE(WriteConnectionTimeoutSeconds(20));
  EXPECT_EQ(Stored(), "20");
  EXPECT_EQ(ReadConnectionTimeoutMs(), 20000);
}

}  // namespace
}  // namespace qv::flatapi
