/*
 * Compares the table and column name constants with the text they must hold. Some are checked
 * against values written out by hand; the entries of table_names.def are then expanded into an
 * array to check that names are unique and texts are not empty.
 */
#include "client/core/factories/table_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(TableNames, ValuesOfTablesAndColumns) {
  struct Case {
    const char* name;
    const OLECHAR* constant;
    std::u16string value;
  } cases[] = {
      {"BUG_TABLE", BUG_TABLE, u"BUG"},
      {"TSTEST_TABLE", TSTEST_TABLE, u"TESTCYCL"},
      {"TESTSET_TABLE", TESTSET_TABLE, u"CYCLE"},
      {"ATTACHMENT_TABLE", ATTACHMENT_TABLE, u"CROS_REF"},
      {"BUSINESSPROCESS_TABLE", BUSINESSPROCESS_TABLE, u"TEST"},
      {"TEST_TABLE", TEST_TABLE, u"TEST"},
      {"PARAM_TABLE", PARAM_TABLE, u"STEP_PARAMS"},
      {"BUG_ACTUAL_FIX_TIME", BUG_ACTUAL_FIX_TIME, u"BG_ACTUAL_FIX_TIME"},
      {"ACT_ID", ACT_ID, u"ACT_ID"},
      {"COLUMN_NAME", COLUMN_NAME, u"SF_COLUMN_NAME"},
      {"BUG_VER_STAMP", BUG_VER_STAMP, u"BG_BUG_VER_STAMP"},
      {"AUDITLOG_TIME", AUDITLOG_TIME, u"AU_TIME"},
      {"CHANGE_ENTRY_CREATED_BY", CHANGE_ENTRY_CREATED_BY, u"CE_CREATED_BY "},
      {"FW_BPHISTORY_FILENAME", FW_BPHISTORY_FILENAME, u"history.xml"},
      {"VC_VERSION", VC_VERSION, u"VC_VERSION_NUMBER"},
  };
  // The comparison is exact, so the space at the end of CE_CREATED_BY counts.
  for (const Case& c : cases) EXPECT_EQ(std::u16string(c.constant), c.value) << c.name;
}

TEST(TableNames, ParameterValuesLiveInTheParameterTable) {
  // Building a std::u16string from a null pointer is undefined, so the test has to stop here on
  // null.
  ASSERT_NE(PV_DATA_TYPE, nullptr);
  EXPECT_EQ(std::u16string(PV_DATA_TYPE), std::u16string(PARAM_TABLE));
}

struct Listed {
  const char* name;
  const OLECHAR* constant;
  const char16_t* value;
};

// Each .def entry becomes one row: #name gives the constant's spelling, name its pointer, and the
// u"" prefix turns the adjacent value literal into UTF-16.
const Listed kListed[] = {
#define QV_TABLE_NAME(name, value) {#name, name, u"" value},
#include "client/core/factories/table_names.def"
#undef QV_TABLE_NAME
};

TEST(TableNames, EveryConstantHasAValueAndANameOfItsOwn) {
  std::set<std::string> names;
  for (const Listed& c : kListed) {
    // insert reports false for a repeated name. Values may repeat: TEST_TABLE and
    // BUSINESSPROCESS_TABLE are both TEST.
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_FALSE(std::u16string(c.constant).empty()) << c.name;
    EXPECT_EQ(std::u16string(c.constant), std::u16string(c.value)) << c.name;
  }
  // Adding or removing a .def entry means changing this count too.
  EXPECT_EQ(names.size(), 1620u);
}

}  // namespace
