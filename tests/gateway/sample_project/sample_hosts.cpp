/*
 * Declares the three host tables in the store and builds field rows for two of them, reading names
 * and column types from the shared schemas, so a column added to a schema shows up in both places.
 */
#include "tests/gateway/sample_project/sample_hosts.h"

#include "tests/gateway/entity_requests/entity_requests.h"

namespace qv::gateway {

void AddSampleHostTables(ProjectStore& store) {
  store.AddTable(HostSchema());
  store.AddTable(HostGroupSchema());
  store.AddTable(HostInGroupSchema());
}

std::vector<customization::SectionRow> SampleHostFieldRows() {
  std::vector<customization::SectionRow> rows;
  // HOST_IN_GROUP is declared in the store but gets no field rows here.
  for (const TableSchema& table : {HostSchema(), HostGroupSchema()}) {
    // Derives the type-dependent values: a number gets size 0, any other type is char of size 255.
    // A key is marked as such and closed to editing.
    const auto row = [&](const std::u16string& column, ColumnType type, bool key) -> customization::SectionRow {
      return {{u"SF_TABLE_NAME", table.name},
              {u"SF_COLUMN_NAME", column},
              {u"SF_USER_LABEL", column},
              {u"SF_COLUMN_TYPE", type == ColumnType::kNumber ? u"number" : u"char"},
              {u"SF_FIELD_SIZE", type == ColumnType::kNumber ? u"0" : u"255"},
              {u"SF_IS_SYSTEM", u"Y"},
              {u"SF_IS_ACTIVE", u"Y"},
              {u"SF_IS_KEY", key ? u"Y" : u"N"},
              {u"SF_IS_EDIT", key ? u"N" : u"Y"},
              {u"SF_IS_CANFILTER", u"Y"},
              {u"SF_GRANT_MODIFY", u"8"},
              {u"SF_OWNER_SENSIBLE", u"0"}};
    };
    rows.push_back(row(table.keyColumn, ColumnType::kNumber, true));
    for (const auto& [column, type] : table.columns) rows.push_back(row(column, type, false));
  }
  return rows;
}

}  // namespace qv::gateway
