/*
 * Describes the component tables once and derives from that list the store's tables, the tables
 * served through the simple-key requests, and the Fields section rows. Two tables need more than
 * the list says: the folders get a parent column and four seeded rows, and the facets get an owner
 * table. A few long text columns also have their field rows altered after they are built. The row
 * builder here is shared with the business-process models, so a change to it shows in their fields
 * too.
 */
#include "tests/gateway/sample_project/sample_components.h"

#include <string>
#include <utility>

namespace qv::gateway {
namespace {

// The columns leave out the key, which is declared and described separately, but must include the
// parent, which is only a name pointing at one of them.
struct ComponentTable {
  const char16_t* name;
  const char16_t* key;
  std::vector<std::pair<std::u16string, ColumnType>> columns;
  const char16_t* parent;
};

// Built once on first use and shared by the functions below, which keep their output in this
// list's order.
const std::vector<ComponentTable>& Tables() {
  static const std::vector<ComponentTable> tables{
      {u"COMPONENT_FOLDER",
       u"FC_ID",
       {{u"FC_NAME", ColumnType::kText}, {u"FC_FATHER_ID", ColumnType::kNumber}, {u"FC_VER_STAMP", ColumnType::kNumber}},
       u"FC_FATHER_ID"},
      {u"COMPONENT",
       u"CO_ID",
       {{u"CO_NAME", ColumnType::kText},
        {u"CO_FOLDER_ID", ColumnType::kNumber},
        {u"CO_STATUS", ColumnType::kText},
        {u"CO_SCRIPT_TYPE", ColumnType::kText},
        {u"CO_SUBTYPE_ID", ColumnType::kText},
        {u"CO_CREATED_BY", ColumnType::kText},
        {u"CO_IS_ITERATABLE", ColumnType::kText},
        {u"CO_IS_OBSOLETE", ColumnType::kText},
        {u"CO_HAS_PICTURE", ColumnType::kText},
        {u"CO_DEFAULT_PICTURE_ID", ColumnType::kNumber},
        {u"CO_HAS_INPUT_PARAMS", ColumnType::kText},
        {u"CO_HAS_OUTPUT_PARAMS", ColumnType::kText},
        {u"CO_PHYSICAL_PATH", ColumnType::kText},
        {u"CO_APP_AREA_ID", ColumnType::kNumber},
        {u"CO_STEPS_DATA", ColumnType::kText},
        {u"CO_FLCA_COMPONENT_TYPE", ColumnType::kText},
        {u"CO_FLCA_CHANGE_TIMESTAMP", ColumnType::kText},
        {u"CO_FLCA_LAST_UPDATE_TIMESTAMP", ColumnType::kText},
        {u"CO_FLCA_FLOW_TEST_ID", ColumnType::kNumber},
        {u"CO_VER_STAMP", ColumnType::kNumber}},
       u"CO_FOLDER_ID"},
      {u"FRAMEWORK_PARAM",
       u"FP_ID",
       {{u"FP_COMPONENT_ID", ColumnType::kNumber},
        {u"FP_NAME", ColumnType::kText},
        {u"FP_FLCA_LONG_VALUE", ColumnType::kText},
        {u"FP_VALUE_TYPE", ColumnType::kText},
        {u"FP_DESC", ColumnType::kText},
        {u"FP_ORDER", ColumnType::kNumber},
        {u"FP_IS_OUT", ColumnType::kText},
        {u"FP_REF_COUNT", ColumnType::kNumber},
        {u"FP_SOURCE_PARAM_ID", ColumnType::kNumber},
        {u"FP_VER_STAMP", ColumnType::kNumber}},
       u"FP_COMPONENT_ID"},
      {u"FACETS",
       u"FCT_ID",
       {{u"FCT_COMPONENT_ID", ColumnType::kNumber},
        {u"FCT_SUBTYPE_ID", ColumnType::kText},
        {u"FCT_STATUS", ColumnType::kText},
        {u"FCT_ASSIGN_TO", ColumnType::kText},
        {u"FCT_CREATED_BY", ColumnType::kText},
        {u"FCT_CREATION_DATE", ColumnType::kText},
        {u"FCT_SYNCED_FROM", ColumnType::kNumber},
        {u"FCT_VER_STAMP", ColumnType::kNumber}},
       u"FCT_COMPONENT_ID"},
      {u"COMPONENT_STEP",
       u"CS_STEP_ID",
       {{u"CS_FACET_ID", ColumnType::kNumber},
        {u"CS_COMPONENT_ID", ColumnType::kNumber},
        {u"CS_STEP_NAME", ColumnType::kText},
        {u"CS_DESCRIPTION", ColumnType::kText},
        {u"CS_EXPECTED", ColumnType::kText},
        {u"CS_STEP_ORDER", ColumnType::kNumber},
        {u"CS_VC_VERSION_NUMBER", ColumnType::kNumber}},
       u"CS_FACET_ID"},
  };
  return tables;
}

}  // namespace

// A number gets "number" and size "0", anything else "char" and "255", and the column's own name
// doubles as its label. A key column comes out with SF_IS_KEY "Y" and SF_IS_EDIT "N", other
// columns the other way round.
customization::SectionRow SampleTableFieldRow(const char16_t* table, const std::u16string& column, ColumnType type,
                                              bool key) {
  return {{u"SF_TABLE_NAME", table},
          {u"SF_COLUMN_NAME", column},
          {u"SF_USER_LABEL", column},
          {u"SF_COLUMN_TYPE", type == ColumnType::kNumber ? u"number" : u"char"},
          {u"SF_FIELD_SIZE", type == ColumnType::kNumber ? u"0" : u"255"},
          {u"SF_IS_SYSTEM", u"Y"},
          {u"SF_IS_ACTIVE", u"Y"},
          {u"SF_IS_KEY", key ? u"Y" : u"N"},
          {u"SF_IS_EDIT", key ? u"N" : u"Y"},
          {u"SF_IS_CANFILTER", u"Y"},
          {u"SF_GRANT_MODIFY", u"9"},
          {u"SF_OWNER_SENSIBLE", u"0"}};
}

void AddSampleComponentTables(ProjectStore& store) {
  for (const ComponentTable& table : Tables()) store.AddTable({table.name, table.key, table.columns, table.parent, u""});
  // FC_FATHER_ID refers back to COMPONENT_FOLDER itself, unlike CO_FOLDER_ID, which points from a
  // component to a folder.
  store.SetParentColumn(u"COMPONENT_FOLDER", u"FC_FATHER_ID");
  const std::pair<long long, const char16_t*> folders[] = {
      {1, u"Components"}, {2, u"Templates"}, {3, u"Obsolete"}, {4, u"Login flows"}};
  for (const auto& [id, name] : folders) {
    // Only folder 4 gets a father, "1", which puts "Login flows" below "Components"; folders 1 to
    // 3 get "0" and so stand side by side at the top. A further nested folder would need this
    // condition extended.
    store.Insert(u"COMPONENT_FOLDER", id,
                 {{u"FC_NAME", name}, {u"FC_FATHER_ID", id == 4 ? u"1" : u"0"}, {u"FC_VER_STAMP", u"1"}});
  }
}

std::vector<SimpleKeyTable> SampleComponentSimpleKeyTables() {
  std::vector<SimpleKeyTable> served;
  for (const ComponentTable& table : Tables()) served.push_back({table.name, table.parent, u""});
  // Facets belong to components only: the server takes OWNER_TYPE
  // "COMPONENT" as said.
  for (SimpleKeyTable& table : served) {
    // The entry is found by name, so reordering the list does no harm, but renaming the table
    // there without changing this text would leave the owner unset with no error.
    if (table.table == u"FACETS") table.ownerTable = u"COMPONENT";
  }
  return served;
}

// The key row comes first for each table, then one row per column, so COMPONENT_FOLDER with its
// three columns gives four rows.
std::vector<customization::SectionRow> SampleComponentFieldRows() {
  std::vector<customization::SectionRow> rows;
  for (const ComponentTable& table : Tables()) {
    rows.push_back(SampleTableFieldRow(table.name, table.key, ColumnType::kNumber, true));
    for (const auto& [column, type] : table.columns) {
      rows.push_back(SampleTableFieldRow(table.name, column, type, false));
      // The step texts and the step table are long texts, kept whole.
      if (column == u"CO_STEPS_DATA" || column == u"CS_DESCRIPTION" || column == u"CS_EXPECTED") {
        // The list has only number and text types, so these columns first come out as "char" with
        // "255". The loop rewrites those two values in the row just added, which is why it must
        // run before the next push: CS_EXPECTED ends as "memo" with "-1", while CS_STEP_NAME keeps
        // "char" and "255". The binding is by reference, as a copy would leave the row unchanged.
        for (auto& [name, value] : rows.back()) {
          if (name == u"SF_COLUMN_TYPE") value = u"memo";
          if (name == u"SF_FIELD_SIZE") value = u"-1";
        }
      }
    }
  }
  return rows;
}

}  // namespace qv::gateway
