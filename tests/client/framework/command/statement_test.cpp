// What the command reads from a statement's first words.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/framework/command/statement.h"

namespace {

// Keywords match in any letter case but must open the text: one leading space is enough to turn a
// select into kOther.
TEST(Statements, Kinds) {
  const struct {
    const char16_t* text;
    StatementKind kind;
  } cases[] = {
      {u"[filter]{X:1}", StatementKind::kSelect},
      {u"[Filter]", StatementKind::kOther},  // the marker alone is no longer than 8
      {u"SELECT", StatementKind::kOther},    // too short to be anything
      {u"select 1", StatementKind::kSelect},
      {u"Update BUG SET X = 1", StatementKind::kUpdate},
      {u"DELETE FROM BUG", StatementKind::kDelete},
      {u"insert into BUG values (1)", StatementKind::kInsert},
      {u" SELECT * FROM BUG", StatementKind::kOther},
      {u"EXECUTE proc", StatementKind::kOther},
  };
  // A failure names its case by the text's length, for example 12 for "EXECUTE proc".
  for (const auto& c : cases) EXPECT_EQ(ClassifyStatement(c.text), c.kind) << std::u16string(c.text).size();
}

TEST(Statements, TablesOfChanges) {
  // Extra spaces before the name are skipped and the parenthesis ends it, so BUG(A) gives BUG.
  EXPECT_EQ(InsertTable(u"INSERT INTO  BUG(A) VALUES (1)"), std::optional<std::u16string>(u"BUG"));
  EXPECT_EQ(InsertTable(u"INSERT BUG VALUES (1)"), std::nullopt);
  EXPECT_EQ(DeleteTable(u"DELETE FROM BUG WHERE X = 1"), std::optional<std::u16string>(u"BUG"));
  EXPECT_EQ(DeleteTable(u"DELETE BUG"), std::nullopt);
  // Unlike the other two, a missing table gives an empty name here, not nullopt.
  EXPECT_EQ(UpdateTable(u"UPDATE   BUG SET X = 1"), u"BUG");
  EXPECT_EQ(UpdateTable(u"UPDATE"), u"");
}

TEST(Statements, NarrowedSelects) {
  EXPECT_EQ(NarrowedSelect(u"SELECT * FROM BUG WHERE A = 1", u"A, B"), u"SELECT A, B FROM BUG WHERE A = 1");
  // With no FROM there is no place to swap the columns, so the text comes back unchanged.
  EXPECT_EQ(NarrowedSelect(u"SELECT 1", u"A"), u"SELECT 1");
}

}  // namespace
