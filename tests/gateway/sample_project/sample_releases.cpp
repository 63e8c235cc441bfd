/*
 * Describes the release planning tables in one static list and derives three results from it: the
 * store's tables with their first rows, the settings the simple-key requests work by, and the rows
 * that present the columns as fields. Each public function walks that same list in the same order,
 * so a column added there reaches both the store and the field rows. A date is plain text in the
 * store and becomes a date only in the field rows.
 */
#include "tests/gateway/sample_project/sample_releases.h"

#include <string>
#include <utility>

namespace qv::gateway {
namespace {

// The key column is kept out of `columns`, so code that needs it has to add it itself. `parent`
// names the entry of `columns` that holds the id of the row above; it is empty for KDW_KPI_TYPES,
// whose rows hang below nothing.
struct ReleaseTable {
  const char16_t* name;
  const char16_t* key;
  std::vector<std::pair<std::u16string, ColumnType>> columns;
  const char16_t* parent;
  // The one table whose rows own the table's rows; empty: none.
  const char16_t* ownerTable = u"";
  // The column naming the owner's table where owners of more than one
  // table share the rows; empty: none.
  const char16_t* ownerType = u"";
};

// Built on the first call and kept until the program ends, so references to its entries stay
// valid. The entries are filled by position: KDW_THRESHOLD_VALUES passes an empty `ownerTable`
// just to reach `ownerType`, and a member put in the middle of ReleaseTable would shift the values
// after it.
const std::vector<ReleaseTable>& Tables() {
  static const std::vector<ReleaseTable> tables{
      {u"RELEASE_FOLDERS",
       u"RF_ID",
       {{u"RF_NAME", ColumnType::kText}, {u"RF_PARENT_ID", ColumnType::kNumber}, {u"RF_VER_STAMP", ColumnType::kNumber}},
       u"RF_PARENT_ID"},
      {u"RELEASES",
       u"REL_ID",
       {{u"REL_NAME", ColumnType::kText},
        {u"REL_PARENT_ID", ColumnType::kNumber},
        {u"REL_START_DATE", ColumnType::kText},
        {u"REL_END_DATE", ColumnType::kText},
        {u"REL_STATUS", ColumnType::kText},
        {u"REL_MILESTONES_COUNT", ColumnType::kNumber},
        {u"REL_SCOPE_ITEMS_COUNT", ColumnType::kNumber},
        {u"REL_VER_STAMP", ColumnType::kNumber}},
       u"REL_PARENT_ID"},
      {u"RELEASE_CYCLES",
       u"RCYC_ID",
       {{u"RCYC_NAME", ColumnType::kText},
        {u"RCYC_PARENT_ID", ColumnType::kNumber},
        {u"RCYC_START_DATE", ColumnType::kText},
        {u"RCYC_END_DATE", ColumnType::kText},
        {u"RCYC_VER_STAMP", ColumnType::kNumber}},
       u"RCYC_PARENT_ID"},
      {u"KDW_MILESTONES",
       u"MS_ID",
       {{u"MS_NAME", ColumnType::kText},
        {u"MS_DESCRIPTION", ColumnType::kText},
        {u"MS_START_DATE", ColumnType::kText},
        {u"MS_DUE_DATE", ColumnType::kText},
        {u"MS_RELEASE_ID", ColumnType::kNumber},
        {u"MS_KPIS_COUNT", ColumnType::kNumber},
        {u"MS_MILESTONE_SCOPEITEM_COUNT", ColumnType::kNumber},
        {u"MS_VER_STAMP", ColumnType::kNumber}},
       u"MS_RELEASE_ID",
       u"RELEASES"},
      {u"KDW_SCOPE_ITEM",
       u"SCI_ID",
       {{u"SCI_NAME", ColumnType::kText},
        {u"SCI_DESCRIPTION", ColumnType::kText},
        {u"SCI_PRIORITY", ColumnType::kText},
        {u"SCI_PARENT_ID", ColumnType::kNumber},
        {u"SCI_VER_STAMP", ColumnType::kNumber}},
       u"SCI_PARENT_ID",
       u"RELEASES"},
      {u"KDW_KPIS",
       u"KPI_ID",
       {{u"KPI_NAME", ColumnType::kText},
        {u"KPI_DESCRIPTION", ColumnType::kText},
        {u"KPI_FILTER", ColumnType::kText},
        {u"KPI_DEFINITION_ID", ColumnType::kNumber},
        {u"KPI_OWNER_ID", ColumnType::kNumber},
        {u"KPI_VER_STAMP", ColumnType::kNumber}},
       u"KPI_OWNER_ID",
       u"KDW_MILESTONES"},
      {u"KDW_KPI_TYPES",
       u"KPIT_ID",
       {{u"KPIT_NAME", ColumnType::kText},
        {u"KPIT_ENTITY_TYPE", ColumnType::kText},
        {u"KPIT_MEASUREMENT_TYPE", ColumnType::kText},
        {u"KPIT_NUM_FILTER", ColumnType::kText},
        {u"KPIT_DEN_FILTER", ColumnType::kText},
        {u"KPIT_TREND_GROWS", ColumnType::kText},
        {u"KPIT_MIN_VALUE", ColumnType::kNumber},
        {u"KPIT_MAX_VALUE", ColumnType::kNumber},
        {u"KPIT_DESCRIPTION", ColumnType::kText}},
       u""},
      {u"KDW_THRESHOLD_VALUES",
       u"TV_ID",
       {{u"TV_OWNER_ID", ColumnType::kNumber},
        {u"TV_OWNER_TYPE", ColumnType::kText},
        {u"TV_DATE", ColumnType::kText},
        {u"TV_TARGET_VALUE", ColumnType::kNumber},
        {u"TV_TOLERANCE", ColumnType::kNumber},
        {u"TV_VER_STAMP", ColumnType::kNumber}},
       u"TV_OWNER_ID",
       u"",
       u"TV_OWNER_TYPE"},
  };
  return tables;
}

customization::SectionRow FieldRow(const char16_t* table, const std::u16string& column, ColumnType type, bool key) {
  // The column's name decides, ahead of its store type: REL_START_DATE is kText but comes out as
  // "date" with size 0, while REL_NAME comes out as "char" with size 255. A new column with
  // "_DATE" anywhere in its name becomes a date too.
  const bool date = column.find(u"_DATE") != std::u16string::npos;
  return {{u"SF_TABLE_NAME", table},
          {u"SF_COLUMN_NAME", column},
          {u"SF_USER_LABEL", column},
          {u"SF_COLUMN_TYPE", date ? u"date" : type == ColumnType::kNumber ? u"number" : u"char"},
          {u"SF_FIELD_SIZE", type == ColumnType::kNumber || date ? u"0" : u"255"},
          {u"SF_IS_SYSTEM", u"Y"},
          {u"SF_IS_ACTIVE", u"Y"},
          {u"SF_IS_KEY", key ? u"Y" : u"N"},
          {u"SF_IS_EDIT", key ? u"N" : u"Y"},
          {u"SF_IS_CANFILTER", u"Y"},
          {u"SF_GRANT_MODIFY", u"9"},
          {u"SF_OWNER_SENSIBLE", u"0"}};
}

}  // namespace

// The tables are declared before the two inserts, which rely on them. The root folder's parent is
// 0, an id that no row here has, and new top-level folders go below id 1.
void AddSampleReleaseTables(ProjectStore& store) {
  for (const ReleaseTable& table : Tables()) store.AddTable({table.name, table.key, table.columns, table.parent, u""});
  store.Insert(u"RELEASE_FOLDERS", 1, {{u"RF_NAME", u"Releases"}, {u"RF_PARENT_ID", u"0"}, {u"RF_VER_STAMP", u"1"}});
  // The one KPI definition the sample session's KPI is made on.
  store.Insert(u"KDW_KPI_TYPES", 1,
               {{u"KPIT_NAME", u"Defects closed"}, {u"KPIT_ENTITY_TYPE", u"BUG"}, {u"KPIT_MEASUREMENT_TYPE", u"percent"},
                {u"KPIT_TREND_GROWS", u"Y"}, {u"KPIT_MIN_VALUE", u"0"}, {u"KPIT_MAX_VALUE", u"100"}});
}

std::vector<SimpleKeyTable> SampleReleaseSimpleKeyTables() {
  std::vector<SimpleKeyTable> served;
  for (const ReleaseTable& table : Tables()) {
    // The owner is given in one of two ways: KDW_KPIS names its fixed owner table, KDW_MILESTONES,
    // while a threshold value names its owner's table in its own TV_OWNER_TYPE column.
    SimpleKeyTable simple{table.name, table.parent, table.ownerType};
    simple.ownerTable = table.ownerTable;
    served.push_back(std::move(simple));
  }
  return served;
}

std::vector<customization::SectionRow> SampleReleaseFieldRows() {
  std::vector<customization::SectionRow> rows;
  for (const ReleaseTable& table : Tables()) {
    // The key needs a row of its own here, numeric and not editable. RELEASE_FOLDERS thus yields
    // four rows: RF_ID, then its three columns.
    rows.push_back(FieldRow(table.name, table.key, ColumnType::kNumber, true));
    for (const auto& [column, type] : table.columns) rows.push_back(FieldRow(table.name, column, type, false));
  }
  return rows;
}

}  // namespace qv::gateway
