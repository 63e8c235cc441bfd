// The keyed row table: rows read by position under the first record's
// column names, looked up without regard to case, and the changed rows
// written back in the same shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/framework/table_metadata/table_fields.h"

namespace {

// Records of the given entries, one record per inner list; the first is
// the column record.
CBstr Records(const std::vector<std::vector<std::pair<std::u16string, std::u16string>>>& records) {
  CFrec text;
  for (const auto& record : records) {
    for (const auto& [name, value] : record) text.Add(name, value);
    text.EndRecord();
  }
  return text.GetText();
}

// Tables of the customization: key TB_TABLE_NAME, a label and a grant.
CBstr Tables() {
  return Records({
      {{u"TB_TABLE_NAME", u""}, {u"TB_USER_LABEL", u""}, {u"TB_GRANT_ADD", u""}},
      {{u"TB_TABLE_NAME", u"BUG"}, {u"TB_USER_LABEL", u"Defect"}, {u"TB_GRANT_ADD", u"1"}},
      {{u"TB_TABLE_NAME", u"TEST"}, {u"TB_USER_LABEL", u"Test"}, {u"TB_GRANT_ADD", u"3"}},
      {{u"TB_TABLE_NAME", u"bug"}, {u"TB_USER_LABEL", u"Second defect"}, {u"TB_GRANT_ADD", u"F"}},
      {{u"TB_TABLE_NAME", u"ALL_LISTS"}, {u"TB_USER_LABEL", u"defect"}},
  });
}

std::vector<std::u16string> Texts(const std::vector<CBstr>& list) {
  std::vector<std::u16string> texts;
  for (const CBstr& item : list) texts.push_back(item.Str());
  return texts;
}

TEST(TableFieldsTest, RowsAreFoundByKeyAndColumnInAnyCase) {
  const CTableFields table(CBstr(u"tb_table_name"), Tables());
  EXPECT_EQ(table.RowCount(), 3u);  // the second "bug" is dropped
  EXPECT_EQ(table.GetValue(CBstr(u"Bug"), CBstr(u"tb_grant_add")).Str(), u"1");
  EXPECT_EQ(table.GetValue(CBstr(u"TEST"), CBstr(u"TB_USER_LABEL")).Str(), u"Test");
  // A short record leaves the later columns without a value.
  EXPECT_EQ(table.GetValue(CBstr(u"ALL_LISTS"), CBstr(u"TB_GRANT_ADD")).Str(), u"");
  EXPECT_EQ(table.GetValue(CBstr(u"REQ"), CBstr(u"TB_USER_LABEL")).Str(), u"");
  EXPECT_EQ(table.GetValue(CBstr(u"BUG"), CBstr(u"TB_NO_SUCH")).Str(), u"");
}

TEST(TableFieldsTest, RowsWithoutAKeyValueAreDroppedAndAMissingKeyColumnIsTheFirst) {
  const CBstr text = Records({
      {{u"A", u""}, {u"B", u""}, {u"A", u""}},
      {{u"a1", u"x"}, {u"b1", u"y"}, {u"a2", u"z"}},
      {},
      {{u"a3", u"w"}},
  });
  const CTableFields byB(CBstr(u"B"), text);
  EXPECT_EQ(byB.RowCount(), 1u);  // the records without a second value have no key
  // A name given twice keeps its first position.
  EXPECT_EQ(byB.GetValue(CBstr(u"y"), CBstr(u"A")).Str(), u"x");

  const CTableFields byFirst(CBstr(u"NOT_A_COLUMN"), text);
  EXPECT_EQ(byFirst.RowCount(), 2u);
  EXPECT_EQ(byFirst.GetValue(CBstr(u"w"), CBstr(u"a")).Str(), u"w");
}

TEST(TableFieldsTest, TextsWithoutRows) {
  const struct {
    const char* what;
    CBstr text;
  } cases[] = {
      {"empty", CBstr()},
      {"no record", CBstr(u"not a record")},
      {"only the column record", Records({{{u"TB_TABLE_NAME", u""}, {u"TB_USER_LABEL", u""}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CTableFields table(CBstr(u"TB_TABLE_NAME"), c.text);
    EXPECT_EQ(table.RowCount(), 0u);
    EXPECT_FALSE(table.SetValue(CBstr(u"BUG"), CBstr(u"TB_USER_LABEL"), CBstr(u"x")));
    EXPECT_EQ(table.GetChangesText().Str(), u"");
  }
}

TEST(TableFieldsTest, SetValueChangesOnlyKnownRowsAndColumns) {
  CTableFields table(CBstr(u"TB_TABLE_NAME"), Tables());
  EXPECT_FALSE(table.SetValue(CBstr(u"BUG"), CBstr(u"TB_NO_SUCH"), CBstr(u"x")));
  EXPECT_FALSE(table.SetValue(CBstr(u"REQ"), CBstr(u"TB_USER_LABEL"), CBstr(u"x")));
  EXPECT_EQ(table.GetChangesText().Str(), u"");

  // A column the row had no value in can be set.
  ASSERT_TRUE(table.SetValue(CBstr(u"all_lists"), CBstr(u"TB_GRANT_ADD"), CBstr(u"7")));
  ASSERT_TRUE(table.SetValue(CBstr(u"BUG"), CBstr(u"TB_USER_LABEL"), CBstr(u"Bug")));
  EXPECT_EQ(table.GetValue(CBstr(u"ALL_LISTS"), CBstr(u"TB_GRANT_ADD")).Str(), u"7");

  // Changed rows in row order, every column in column order.
  CFrec changes(table.GetChangesText());
  ASSERT_EQ(changes.ReadRecord(), 1);
  ASSERT_EQ(changes.GetCount(), 3);
  EXPECT_EQ(changes.GetNameAt(0).Str(), u"TB_TABLE_NAME");
  EXPECT_EQ(changes.GetValueAt(0).Str(), u"BUG");
  EXPECT_EQ(changes.Get(u"TB_USER_LABEL").Str(), u"Bug");
  EXPECT_EQ(changes.GetNameAt(2).Str(), u"TB_GRANT_ADD");
  ASSERT_EQ(changes.ReadRecord(), 1);
  EXPECT_EQ(changes.Get(u"TB_TABLE_NAME").Str(), u"ALL_LISTS");
  EXPECT_EQ(changes.Get(u"TB_GRANT_ADD").Str(), u"7");
  EXPECT_EQ(changes.ReadRecord(), 0);
}

TEST(TableFieldsTest, FindKeyByUserLabelTakesTheFirstRowInAnyCase) {
  const CTableFields table(CBstr(u"TB_TABLE_NAME"), Tables());
  EXPECT_EQ(table.FindKeyByUserLabel(CBstr(u"DEFECT")).Str(), u"BUG");
  EXPECT_EQ(table.FindKeyByUserLabel(CBstr(u"Requirement")).Str(), u"");
  const CTableFields unlabelled(CBstr(u"TB_TABLE_NAME"),
                                Records({{{u"TB_TABLE_NAME", u""}}, {{u"TB_TABLE_NAME", u"BUG"}}}));
  EXPECT_EQ(unlabelled.FindKeyByUserLabel(CBstr(u"")).Str(), u"");
}

TEST(TableFieldsTest, CollectKeysSortsTheWholeListByCodeUnits) {
  const CTableFields table(CBstr(u"TB_TABLE_NAME"), Tables());
  std::vector<CBstr> keys{CBstr(u"REQ"), CBstr(u"alpha")};
  EXPECT_EQ(table.CollectKeys(keys), 5);
  EXPECT_EQ(Texts(keys), (std::vector<std::u16string>{u"ALL_LISTS", u"BUG", u"REQ", u"TEST", u"alpha"}));

  // Keyed by another column, only the rows with a table name count.
  const CTableFields byLabel(CBstr(u"TB_USER_LABEL"), Records({
                                                          {{u"TB_USER_LABEL", u""}, {u"TB_TABLE_NAME", u""}},
                                                          {{u"a", u"Zeta"}, {u"b", u"Z_TABLE"}},
                                                          {{u"a", u"Alpha"}},
                                                      }));
  std::vector<CBstr> labels;
  EXPECT_EQ(byLabel.CollectKeys(labels), 1);
  EXPECT_EQ(Texts(labels), (std::vector<std::u16string>{u"Zeta"}));

  const CTableFields noTableNames(CBstr(u"X"), Records({{{u"X", u""}}, {{u"X", u"1"}}}));
  std::vector<CBstr> untouched{CBstr(u"b"), CBstr(u"a")};
  EXPECT_EQ(noTableNames.CollectKeys(untouched), 0);
  EXPECT_EQ(Texts(untouched), (std::vector<std::u16string>{u"b", u"a"}));
}

}  // namespace
