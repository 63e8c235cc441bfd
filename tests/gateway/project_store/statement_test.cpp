// A client's own statements run on the project store: what they select and
// change, and what the authorizer refuses before anything runs.
#include <gtest/gtest.h>

#include "tests/gateway/project_store/project_store.h"
#include "tests/gateway/project_store/store_fixture.h"

namespace {

using namespace qv::gateway;
using namespace qv::gateway::testing;

class StatementTest : public ::testing::Test {
 protected:
  StatementTest() { SeedProject(store); }
  ProjectStore store{Ann()};
};

TEST_F(StatementTest, SelectAnswersColumnsTypesAndRows) {
  const ProjectStore::StatementAnswer answer =
      store.RunStatement(u" SELECT BG_BUG_ID,BG_SUMMARY FROM BUG WHERE BG_RESPONSIBLE = 'ann' ORDER BY BG_BUG_ID");
  ASSERT_EQ(answer.columns.size(), 2u);
  EXPECT_EQ(answer.columns[0], std::make_pair(std::u16string(u"BG_BUG_ID"), ColumnType::kNumber));
  EXPECT_EQ(answer.columns[1], std::make_pair(std::u16string(u"BG_SUMMARY"), ColumnType::kText));
  EXPECT_EQ(answer.rows, (std::vector<std::vector<std::u16string>>{{u"1", u"Login fails"}, {u"3", u"it's 100% done"}}));
  // NULL comes back as an empty text.
  EXPECT_EQ(store.RunStatement(u"SELECT BG_SUMMARY FROM BUG WHERE BG_BUG_ID = 5").rows,
            (std::vector<std::vector<std::u16string>>{{u""}}));
}

// A literal with its apostrophe doubled finds its one row; the same text
// put in as it is would change the statement, and shows as other rows or
// a refusal, not as a mere wrong string.
TEST_F(StatementTest, QuotingDecidesTheRows) {
  EXPECT_EQ(store.RunStatement(u"SELECT BG_BUG_ID FROM BUG WHERE BG_SUMMARY = 'it''s 100% done'").rows,
            (std::vector<std::vector<std::u16string>>{{u"3"}}));
  EXPECT_EQ(store.RunStatement(u"SELECT BG_BUG_ID FROM BUG WHERE BG_SUMMARY = 'x' OR '1'='1'").rows.size(), 5u);
  EXPECT_THROW(store.RunStatement(u"SELECT BG_BUG_ID FROM BUG WHERE BG_SUMMARY = 'it's 100% done'"), BadRequest);
}

TEST_F(StatementTest, UpdateAndDeleteChangeRowsOfDeclaredTables) {
  EXPECT_EQ(store.RunStatement(u"UPDATE BUG SET BG_STATUS = 'Closed' WHERE BG_RESPONSIBLE = 'bob'").changed, 2);
  EXPECT_EQ(store.RunStatement(u"SELECT COUNT(*) FROM BUG WHERE BG_STATUS = 'Closed'").rows[0][0], u"3");
  EXPECT_EQ(store.RunStatement(u"DELETE FROM BUG WHERE BG_BUG_ID = 4").changed, 1);
  EXPECT_FALSE(store.HasRow(u"BUG", 4));
}

TEST_F(StatementTest, RefusesWhatIsNotARowQuestionOfDeclaredTables) {
  const char16_t* refused[] = {
      u"SELECT * FROM SYSTEM_FIELD",
      u"SELECT name FROM sqlite_master",
      u"INSERT INTO BUG (BG_BUG_ID) VALUES (99)",
      u"DROP TABLE BUG",
      u"CREATE TABLE X (A INTEGER)",
      u"ATTACH DATABASE ':memory:' AS other",
      u"PRAGMA table_info(BUG)",
      u"SELECT BG_BUG_ID FROM BUG; DELETE FROM BUG",
      u"SELECT load_extension('x')",
      u"SELECT BG_BUG_ID FROM BUG WHERE BG_BUG_ID IN (SELECT 1 FROM SYSTEM_FIELD)",
      u"",
  };
  for (const char16_t* statement : refused) {
    EXPECT_THROW(store.RunStatement(statement), BadRequest) << "statement " << (&statement - refused);
  }
  // Nothing ran: every defect is still there.
  EXPECT_EQ(store.RunStatement(u"SELECT COUNT(*) FROM BUG").rows[0][0], u"5");
}

}  // namespace
