/*
 * Compares the SQL builders and the folder name cut with exact expected strings, without a dialog
 * or a server. Values from outside pass into the statements as quoted literals, while column names
 * and numeric ids go in as they are.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/base_dialog/folder_name.h"
#include "dialogs/base_dialog/test_query.h"

namespace qv::dialogs {
namespace {

TEST(TestQuery, OutsideTextsBecomeLiteralsWithApostrophesDoubled) {
  EXPECT_EQ(SqlLiteral("O'Neil's"), "'O''Neil''s'");
  EXPECT_EQ(TypeFilter({"MAN'UAL"}), " AND TS_TYPE = 'MAN''UAL'");
  // Several types become one parenthesised OR group, so the leading AND applies to them all; no
  // types give no filter.
  EXPECT_EQ(TypeFilter({"A", "B' OR 1=1 --"}), " AND ((TS_TYPE = 'A') OR (TS_TYPE = 'B'' OR 1=1 --'))");
  EXPECT_EQ(TypeFilter({}), "");
}

TEST(TestQuery, FolderAndUnattachedStatements) {
  EXPECT_EQ(FolderTestsQuery("TS_TEST_ID,TS_NAME", "TS_SUBJECT", 12),
            "SELECT TS_TEST_ID,TS_NAME FROM TEST WHERE TS_SUBJECT = 12");
  // The length 4 counts AA'B as given, not the five characters it has once the apostrophe is
  // doubled.
  EXPECT_EQ(UnattachedTestsQuery("TS_NAME", "TS_SUBJECT", "AA'B", 3),
            "SELECT TS_NAME FROM TEST WHERE TS_TEST_ID NOT IN (SELECT TEST.TS_TEST_ID  FROM TEST, ALL_LISTS WHERE "
            "TEST.TS_SUBJECT=ALL_LISTS.AL_ITEM_ID AND SUBSTR(ALL_LISTS.AL_ABSOLUTE_PATH,1,4)='AA''B' ) ");
  // A dialect without a substring leaves the comparison empty: the server
  // refuses the statement and its message reaches the user.
  EXPECT_NE(UnattachedTestsQuery("TS_NAME", "TS_SUBJECT", "AA", 4).find(" AND ='AA' ) "), std::string::npos);
  EXPECT_EQ(RootPathQuery(2), "SELECT AL_ABSOLUTE_PATH FROM ALL_LISTS WHERE AL_ITEM_ID = 2");
}

TEST(FolderName, IsCutByServerVersionWithoutSplittingACharacter) {
  struct Case {
    std::string name;
    int32_t version;
    std::size_t length;
  };
  const std::string e_acute = "\xC3\xA9";
  // The limit changes exactly at 750: version 749 still cuts 80 characters to 70, and 750 keeps
  // them all.
  const std::vector<Case> cases = {
      {std::string(80, 'x'), 720, 70},
      {std::string(80, 'x'), 749, 70},
      {std::string(80, 'x'), 750, 80},
      {std::string(300, 'x'), 800, 255},
      // The two-byte character at bytes 70 and 71 does not fit whole.
      {std::string(69, 'x') + e_acute + "yy", 720, 69},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(CutFolderName(c.name, c.version), c.name.substr(0, c.length));
  }
}

}  // namespace
}  // namespace qv::dialogs
