/*
 * Describes the library, resource and content tables as LibraryTable values and derives the store
 * declarations, simple-key registrations and field rows from that one list. Four tables have
 * accessors of their own so that other code can share the declaration; Tables() copies them in
 * beside the rest. The comparison and asset-relation tables come from schemas defined elsewhere
 * and are added to each result separately, so a new table of that sort needs adding by hand in
 * each function.
 */
#include "tests/gateway/sample_project/sample_libraries.h"

#include <string>
#include <utility>

#include "tests/gateway/entity_requests/library_sharing_requests.h"

namespace qv::gateway {

// The parent column points back into the same table, which makes the folders a tree; a parent id
// of 0 marks the root. The static is built once, so the reference stays valid.
const LibraryTable& LibraryFoldersTable() {
  static const LibraryTable table{
      u"LIBRARY_FOLDERS",
      u"LIBFOL_ID",
      {{u"LIBFOL_NAME", ColumnType::kText},
       {u"LIBFOL_PARENT_ID", ColumnType::kNumber},
       {u"LIBFOL_VER_STAMP", ColumnType::kNumber}},
      u"LIBFOL_PARENT_ID"};
  return table;
}

// Baselines are looked up by the library that owns them, BL_LIB_ID, not by a folder.
const LibraryTable& BaselinesTable() {
  static const LibraryTable table{
      u"BASELINES",
      u"BL_ID",
      {{u"BL_NAME", ColumnType::kText},
       {u"BL_DESCRIPTION", ColumnType::kText},
       {u"BL_CREATED_BY", ColumnType::kText},
       {u"BL_CREATION_DATE", ColumnType::kText},
       {u"BL_CAPTURE_STATE", ColumnType::kNumber},
       {u"BL_LIB_ID", ColumnType::kNumber},
       {u"BL_VER_STAMP", ColumnType::kNumber}},
      u"BL_LIB_ID"};
  return table;
}

// What a release's scope takes from the libraries: none at first.
const LibraryTable& ContentDefinitionsTable() {
  // Both a parent id and a parent type are needed to find the owner here, since the id alone does
  // not tell which table it belongs to. No other table in this list names a parent type.
  static const LibraryTable table{
      u"CONTENT_DEFINITIONS",
      u"COD_ID",
      {{u"COD_NAME", ColumnType::kText},
       {u"COD_PARENT_ID", ColumnType::kNumber},
       {u"COD_PARENT_TYPE", ColumnType::kText},
       {u"COD_AUTOCOMPLETE_TYPE", ColumnType::kNumber},
       {u"COD_BASELINE_ID", ColumnType::kNumber},
       {u"COD_VER_STAMP", ColumnType::kNumber}},
      u"COD_PARENT_ID",
      u"COD_PARENT_TYPE"};
  return table;
}

// A root hangs below a content definition through CRT_CONTENT_ID. The entity it points at is given
// by an id and a type, as it may be of different kinds.
const LibraryTable& ContentRootsTable() {
  static const LibraryTable table{
      u"CONTENT_ROOTS",
      u"CRT_ID",
      {{u"CRT_NAME", ColumnType::kText},
       {u"CRT_CONTENT_ID", ColumnType::kNumber},
       {u"CRT_ROOT_ENTITY_ID", ColumnType::kNumber},
       {u"CRT_ROOT_ENTITY_TYPE", ColumnType::kText},
       {u"CRT_VER_STAMP", ColumnType::kNumber}},
      u"CRT_CONTENT_ID"};
  return table;
}

namespace {

// The shared tables are copied in when the list is first built. The order here is the order in
// which tables are declared, served and described.
const std::vector<LibraryTable>& Tables() {
  static const std::vector<LibraryTable> tables{
      LibraryFoldersTable(),
      {u"LIBRARIES",
       u"LIB_ID",
       {{u"LIB_NAME", ColumnType::kText},
        {u"LIB_PARENT_ID", ColumnType::kNumber},
        {u"LIB_TYPE", ColumnType::kNumber},
        {u"LIB_CREATED_BY", ColumnType::kText},
        {u"LIB_CREATION_DATE", ColumnType::kText},
        {u"LIB_VER_STAMP", ColumnType::kNumber}},
       u"LIB_PARENT_ID"},
      BaselinesTable(),
      {u"RESOURCE_FOLDERS",
       u"RFO_ID",
       {{u"RFO_NAME", ColumnType::kText},
        {u"RFO_PARENT_ID", ColumnType::kNumber},
        {u"RFO_DESCRIPTION", ColumnType::kText},
        {u"RFO_PATH", ColumnType::kText},
        {u"RFO_VER_STAMP", ColumnType::kNumber}},
       u"RFO_PARENT_ID"},
      {u"RESOURCES",
       u"RSC_ID",
       {{u"RSC_NAME", ColumnType::kText},
        {u"RSC_FILE_NAME", ColumnType::kText},
        {u"RSC_DESCRIPTION", ColumnType::kText},
        {u"RSC_PARENT_ID", ColumnType::kNumber},
        {u"RSC_CREATED_BY", ColumnType::kText},
        {u"RSC_TYPE", ColumnType::kText},
        {u"RSC_LOCATION_TYPE", ColumnType::kText},
        {u"RSC_HAS_DEPENDENCIES", ColumnType::kNumber},
        // What a resource of type "Application Area" keeps of a component.
        {u"RSC_CREATION_DATE", ColumnType::kText},
        {u"RSC_VC_CHECKIN_COMMENTS", ColumnType::kText},
        {u"RSC_FLCA_TYPE", ColumnType::kText},
        {u"RSC_FLCA_FLOW_TEST_ID", ColumnType::kNumber},
        {u"RSC_FLCA_CHANGE_TIMESTAMP", ColumnType::kText},
        {u"RSC_FLCA_LAST_UPDATE_TIMESTAMP", ColumnType::kText},
        {u"RSC_FLCA_SOR_ID", ColumnType::kText},
        {u"RSC_FLCA_CHANGE_DETECTED", ColumnType::kText},
        {u"RSC_FLCA_LOCATION_ID_IN_APP", ColumnType::kText},
        {u"RSC_VER_STAMP", ColumnType::kNumber}},
       u"RSC_PARENT_ID"},
      ContentDefinitionsTable(),
      ContentRootsTable(),
  };
  return tables;
}

// Builds one field description, with the column name as its label. The table name is compared as a
// string view because comparing the pointers would compare addresses, not text. RSC_FILE_NAME, for
// example, becomes a char of size 255 with cross-subtype Y and modify grant 9, while LIB_NAME has
// the same type and size but N and 8.
customization::SectionRow FieldRow(const char16_t* table, const std::u16string& column, ColumnType type, bool key) {
  // Every kind of resource has all of a resource's fields.
  const bool everyKind = std::u16string_view(table) == u"RESOURCES";
  return {{u"SF_TABLE_NAME", table},
          {u"SF_IS_CROSS_SUBTYPE", everyKind ? u"Y" : u"N"},
          {u"SF_COLUMN_NAME", column},
          {u"SF_USER_LABEL", column},
          {u"SF_COLUMN_TYPE", type == ColumnType::kNumber ? u"number" : u"char"},
          {u"SF_FIELD_SIZE", type == ColumnType::kNumber ? u"0" : u"255"},
          {u"SF_IS_SYSTEM", u"Y"},
          {u"SF_IS_ACTIVE", u"Y"},
          {u"SF_IS_KEY", key ? u"Y" : u"N"},
          {u"SF_IS_EDIT", key ? u"N" : u"Y"},
          {u"SF_IS_CANFILTER", u"Y"},
          // The sample account names and uploads a resource's file.
          {u"SF_GRANT_MODIFY", everyKind ? u"9" : u"8"},
          {u"SF_OWNER_SENSIBLE", u"0"}};
}

}  // namespace

// Declares every table before the first insert. The asset-relation table is served and described
// below but not declared here, so the store must get it from another place.
void AddSampleLibraryTables(ProjectStore& store) {
  // No parent type is passed on; the store is told only the parent column, and the kind matters to
  // the simple-key requests alone.
  for (const LibraryTable& table : Tables()) store.AddTable({table.name, table.key, table.columns, table.parent, u""});
  store.AddTable(ComparisonSchema());
  store.AddTable(ComparisonNodeSchema());
  store.Insert(u"LIBRARY_FOLDERS", 1,
               {{u"LIBFOL_NAME", u"Libraries"}, {u"LIBFOL_PARENT_ID", u"0"}, {u"LIBFOL_VER_STAMP", u"1"}});
  // Root of the resource tree. It has id 1 like the library root, but in a table of its own, so
  // the two do not clash.
  store.Insert(u"RESOURCE_FOLDERS", 1,
               {{u"RFO_NAME", u"Resources"}, {u"RFO_PARENT_ID", u"0"}, {u"RFO_VER_STAMP", u"1"}});
  // The application area "My Area", which clients see as a component of
  // the templates folder.
  store.Insert(u"RESOURCE_FOLDERS", 2,
               {{u"RFO_NAME", u"Application Areas"}, {u"RFO_PARENT_ID", u"1"}, {u"RFO_VER_STAMP", u"1"}});
  // Completes a chain of fixed ids: resource 7 lies in folder 2, which lies in root folder 1.
  // Renumbering a folder means changing the RSC_PARENT_ID or RFO_PARENT_ID that names it.
  store.Insert(u"RESOURCES", 7,
               {{u"RSC_NAME", u"My Area"}, {u"RSC_PARENT_ID", u"2"}, {u"RSC_TYPE", u"Application Area"},
                {u"RSC_FILE_NAME", u"APPLICATIONAREA_SCRIPT"}, {u"RSC_VER_STAMP", u"1"}});
}

std::vector<SimpleKeyTable> SampleLibrarySimpleKeyTables() {
  std::vector<SimpleKeyTable> served;
  // The parent type is empty except for CONTENT_DEFINITIONS, which passes COD_PARENT_TYPE.
  for (const LibraryTable& table : Tables()) served.push_back({table.name, table.parent, table.parentType});
  // These schemas name their parent column ownerColumn, and they are registered without a type
  // column.
  for (const TableSchema& table : {ComparisonSchema(), ComparisonNodeSchema(), AssetRelationSchema()}) {
    served.push_back({table.name, table.ownerColumn, u""});
  }
  return served;
}

std::vector<customization::SectionRow> SampleLibraryFieldRows() {
  std::vector<customization::SectionRow> rows;
  for (const LibraryTable& table : Tables()) {
    // Key first, as a number, then the other columns; LibraryTable keeps the key out of its column
    // list, so without this line it would have no field row.
    rows.push_back(FieldRow(table.name, table.key, ColumnType::kNumber, true));
    for (const auto& [column, type] : table.columns) rows.push_back(FieldRow(table.name, column, type, false));
  }
  // The same three schemas as in SampleLibrarySimpleKeyTables; keep both lists in step so that
  // each table served also has its fields described.
  for (const TableSchema& table : {ComparisonSchema(), ComparisonNodeSchema(), AssetRelationSchema()}) {
    rows.push_back(FieldRow(table.name.c_str(), table.keyColumn, ColumnType::kNumber, true));
    for (const auto& [column, type] : table.columns) rows.push_back(FieldRow(table.name.c_str(), column, type, false));
  }
  return rows;
}

}  // namespace qv::gateway
