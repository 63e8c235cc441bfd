/*
 * Checks two separate things: how names are filtered to permitted characters, and how the
 * library's switches are read from the registry. ReadLibrarySwitches takes the values in, and
 * DontWritePellanorIni reports what was last read, so each change in the registry is followed by a
 * new read before it is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dialect/name_validator.h"
#include "dialogs/dialect/unitest_settings.h"
#include "tests/client/support/registry_sandbox.h"

namespace qv::dialogs {
namespace {

TEST(NameValidator, DropsWhatANonquotedNameCannotHold) {
  struct Case {
    const char* text;
    const char* kept;
    bool valid;
  };
  // The two bytes of "é" are kept, so letters are not limited to ASCII, and an empty text counts
  // as valid.
  const std::vector<Case> cases = {
      {"first-name", "firstname", false},
      {"first_name2", "first_name2", true},
      {"a b.c", "abc", false},
      {"caf\xC3\xA9", "caf\xC3\xA9", true},
      {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ValidationResult result = NameValidator().ValidateText(c.text);
    EXPECT_EQ(result.text, c.kept);
    EXPECT_EQ(result.valid, c.valid);
    // A message is present exactly when the text was refused.
    EXPECT_EQ(result.message.empty(), c.valid);
  }
  EXPECT_EQ(NameValidator().ValidateText("-").message,
            "Invalid character.\r\nThis field can contain only letters, numbers and the underscore.");
  EXPECT_TRUE(NameValidator().ValidateChar("_").valid);
  EXPECT_FALSE(NameValidator().ValidateChar("-").valid);
}

class LibrarySwitches : public ::testing::Test {
 protected:
  // Creates the key if it is absent. A failed ASSERT leaves only this helper, not the calling
  // test.
  void Write(const char* value_name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Pellanor Interactive\\Quorvane\\UnitestDebug\\UI", 0,
                              nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, value_name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  qv::testing::RegistrySandbox registry_;
};

TEST_F(LibrarySwitches, ReadsANumberAndFallsBackToTheDefault) {
  ReadLibrarySwitches();
  EXPECT_FALSE(DontWritePellanorIni());  // no section at all
  EXPECT_FALSE(UnitestSettings().OpenSection("Other"));

  const DWORD on = 1;
  Write("DontWritePellanorIni", REG_DWORD, &on, sizeof on);
  // The size 4 includes the terminator of "yes".
  Write("Text", REG_SZ, "yes", 4);
  ReadLibrarySwitches();
  EXPECT_TRUE(DontWritePellanorIni());
  ASSERT_TRUE(UnitestSettings().OpenSection("UI"));
  // A text value is no number, so the default comes back; asking with both defaults rules out a
  // fixed answer.
  EXPECT_TRUE(UnitestSettings().ReadBool("Text", true));
  EXPECT_FALSE(UnitestSettings().ReadBool("Text", false));
  EXPECT_TRUE(UnitestSettings().ReadBool("Missing", true));
  UnitestSettings().CloseSection();

  // Storing 0 shows that a later read can also turn the switch off again.
  const DWORD off = 0;
  Write("DontWritePellanorIni", REG_DWORD, &off, sizeof off);
  ReadLibrarySwitches();
  EXPECT_FALSE(DontWritePellanorIni());
}

}  // namespace
}  // namespace qv::dialogs
