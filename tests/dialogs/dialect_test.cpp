/*
 * Checks the dialogs' helper functions directly, with no dialog opened. Most tests run a table of
 * cases through one function, and SCOPED_TRACE names the row in a failure. The EXPECT checks do
 * not stop the loop, so one run reports all failing rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dialect/clipboard_formats.h"
#include "dialogs/dialect/sql_dialect.h"
#include "dialogs/dialect/test_image_code.h"
#include "dialogs/dialect/text_routines.h"
#include "shared/ui/clipboard/clipboard_formats.h"

namespace qv::dialogs {
namespace {

TEST(SqlDialect, MapsTypeTextsWholeAndBuildsEachSubstring) {
  struct Case {
    const char* type;
    int dialect;
    const char* substring;
  };
  // Only the whole text counts: odbc_Oracle gives 3, but oracle10 and a bare odbc_ fall to 4 like
  // an empty text, and 4 yields an empty expression.
  const std::vector<Case> cases = {
      {"access", 0, "MID(X,1,6)"},
      {"ODBC_Standard", 1, "SUBSTRING(X FROM 1 FOR 6)"},
      {"sybase", 2, "SUBSTRING(X,1,6)"},
      {"odbc_Oracle", 3, "SUBSTR(X,1,6)"},
      {"oracle10", 4, ""},
      {"odbc_", 4, ""},
      {"", 4, ""},
      {"MSSQL", 5, "SUBSTRING(X,1,6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const int dialect = GetSqlDialect(c.type);
    EXPECT_EQ(dialect, c.dialect);
    EXPECT_EQ(SqlSubstring("X", 1, 6, dialect), c.substring);
  }
}

TEST(TestImageCode, PathFirstThenTypeAndStepsThenStatus) {
  struct Case {
    const char* type;
    const char* path;
    const char* status;
    int steps;
    int code;
  };
  // MANUAL without a path gives 2 despite its 3 steps. CS-AUTOMATED gives 1 for a path of one
  // space, 3 for a real path without steps and 4 with 2 steps.
  const std::vector<Case> cases = {
      {"MANUAL", "", "", 3, 2},          {"CS-AUTOMATED", " ", "", 0, 1}, {"CS-AUTOMATED", "p", "", 0, 3},
      {"cs-automated", "p", "", 2, 4},   {"CS-BATCH", "p", "", 5, 5},     {"Wendmark Test", "p", "", 0, 13},
      {"KOLV-XP-TEST", "p", "", 1, 18},  {"CTS", "p", "", 0, 14},         {"BUSINESS-PROCESS", "p", "ready", 0, 19},
      {"BUSINESS-PROCESS", "p", "Error", 0, 20},
      {"BUSINESS-PROCESS", "p", "Maintenance", 0, 21},
      {"SOMETHING-ELSE", "p", "", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.status);
    EXPECT_EQ(GetTestTypeImageCode(c.type, c.path, c.status, c.steps), c.code);
  }
}

TEST(TextRoutines, SplitsAtAnyDelimiterKeepingWholeCharacters) {
  struct Case {
    const char* text;
    const char* delimiters;
    std::vector<std::string> parts;
  };
  // No delimiters give no parts, while an empty text gives one empty part. In the last row both
  // characters start with byte C3, so splitting by bytes would break the second.
  const std::vector<Case> cases = {
      {"one;two,three", ",;", {"one", "two", "three"}},
      {"one;two,three", "", {}},
      {"a,,b", ",", {"a", "", "b"}},
      {"", ",", {""}},
      // A delimiter of two bytes splits only at that whole character.
      {"x\xC3\xA9y\xC3\xA8z", "\xC3\xA9", {"x", "y\xC3\xA8z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The old entry shows that the call replaces the list instead of appending to it.
    std::vector<std::string> parts{"left over"};
    SplitStringMulti(c.text, c.delimiters, parts);
    EXPECT_EQ(parts, c.parts);
  }
}

TEST(TextRoutines, ComparesDateTextsWithInvalidOnesFirst) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  // Two invalid texts tie at 0 and are not compared as strings.
  const std::vector<Case> cases = {
      {"2026-05-03", "", 1},           {"", "2026-05-03", -1},          {"soon", "later", 0},
      {"2026-05-03", "2026-05-02", 1}, {"2026-05-02", "2026-05-03", -1}, {"2026-05-03 10:00", "2026-05-03 10:00", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareDateTexts(c.a, c.b), c.result);
  }
}

TEST(ClipboardFormats, SharesTheSubjectNumberWithTheSharedUnits) {
  const auto& formats = RegisterClipboardFormatsB();
  EXPECT_EQ(formats[3], qv::ui::ClipboardFormats().Subject);
  EXPECT_NE(formats[12], formats[13]);
  // Registering again must return the same number.
  EXPECT_EQ(RegisterClipboardFormatsB()[12], formats[12]);
}

}  // namespace
}  // namespace qv::dialogs
