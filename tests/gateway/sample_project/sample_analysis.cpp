/*
 * Declares the analysis and report tables in the caller's store, seeds two segments with their
 * folder trees, and builds the matching Fields section rows. Both entry points read the same
 * schema functions, so a column added to a schema reaches the store and the field rows together.
 * No state is kept here, and the field rows can be built without a store.
 */
#include "tests/gateway/sample_project/sample_analysis.h"

#include <string>

#include "tests/gateway/entity_requests/analysis_requests.h"
#include "tests/gateway/reports/report_server.h"

namespace qv::gateway {
namespace {

// The type picks both the type name and the size, so a number gives "number" with "0" and a text
// "char" with "255". The key flag sets SF_IS_KEY and SF_IS_EDIT to opposite values, which keeps a
// key column from being editable.
customization::SectionRow FieldRow(const std::u16string& table, const std::u16string& column, ColumnType type,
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

}  // namespace

void AddSampleAnalysisTables(ProjectStore& store) {
  for (const TableSchema& table : AnalysisTableSchemas()) store.AddTable(table);
  for (const TableSchema& table : ReportTableSchemas()) store.AddTable(table);
  // The folders below name these segments by id, as the texts "1" and "2", so the ids must change
  // together.
  store.Insert(u"ANALYSIS_SEGMENTS", 1, {{u"AS_NAME", u"Public"}, {u"AS_EXTENSION", u"ANALYSIS"}, {u"AS_IS_PUBLIC", u"Y"}});
  store.Insert(u"ANALYSIS_SEGMENTS", 2, {{u"AS_NAME", u"Private"}, {u"AS_EXTENSION", u"ANALYSIS"}, {u"AS_IS_PUBLIC", u"N"}});
  const auto folder = [&](long long id, const char16_t* name, const char16_t* parent, const char16_t* segment,
                          const char16_t* isPublic) {
    store.Insert(u"ANALYSIS_ITEM_FOLDERS", id,
                 {{u"AIF_NAME", name}, {u"AIF_PARENT_ID", parent}, {u"AIF_SEGMENT_ID", segment},
                  {u"AIF_PUBLIC", isPublic}, {u"AIF_VER_STAMP", u"1"}});
  };
  folder(1, u"Public", u"-1", u"1", u"Y");
  folder(2, u"Private", u"-1", u"2", u"N");
  folder(3, u"alice", u"2", u"2", u"N");
  const auto dashboardFolder = [&](long long id, const char16_t* name, const char16_t* parent,
                                   const char16_t* segment, const char16_t* isPublic, const char16_t* owner) {
    store.Insert(u"DASHBOARD_FOLDERS", id,
                 {{u"DF_NAME", name}, {u"DF_PARENT_ID", parent}, {u"DF_SEGMENT_ID", segment},
                  {u"DF_PUBLIC", isPublic}, {u"DF_OWNER", owner}, {u"DF_VER_STAMP", u"1"}});
  };
  dashboardFolder(1, u"Public", u"-1", u"1", u"Y", u"");
  dashboardFolder(2, u"Private", u"-1", u"2", u"N", u"");
  // The ids and parents mirror the analysis folders above, with "-1" marking a root; only this row
  // carries an owner.
  dashboardFolder(3, u"alice", u"2", u"2", u"N", u"alice");
}

std::vector<customization::SectionRow> SampleAnalysisFieldRows() {
  std::vector<customization::SectionRow> rows;
  std::vector<TableSchema> tables = AnalysisTableSchemas();
  for (TableSchema& table : ReportTableSchemas()) tables.push_back(std::move(table));
  for (const TableSchema& table : tables) {
    // A schema keeps its key apart from its columns, so the key gets a row of its own first, and a
    // table of n columns gives n + 1 rows.
    rows.push_back(FieldRow(table.name, table.keyColumn, ColumnType::kNumber, true));
    for (const auto& [column, type] : table.columns) rows.push_back(FieldRow(table.name, column, type, false));
  }
  return rows;
}

}  // namespace qv::gateway
