/*
 * Holds one list of table descriptions and derives three things from it: the tables declared in
 * the store, the tables served through the simple-key requests, and the Fields section rows. A
 * table or column added to the list therefore reaches all three without further edits. The seeded
 * rows are written out by hand and refer to each other, and to requirements, by id.
 */
#include "tests/gateway/sample_project/sample_bp_models.h"

#include <string>
#include <utility>

#include "tests/gateway/sample_project/sample_components.h"

namespace qv::gateway {
namespace {

// The parent must repeat one of the names in columns, since it serves both as the store's parent
// column and as the one the simple-key requests use. The key is not listed in columns; it gets its
// own field row.
struct ModelTable {
  const char16_t* name;
  const char16_t* key;
  std::vector<std::pair<std::u16string, ColumnType>> columns;
  const char16_t* parent;
};

// The list is built on the first call and then shared, so the references handed out stay valid
// until the program ends.
const std::vector<ModelTable>& Tables() {
  static const std::vector<ModelTable> tables{
      {u"BPM_MODEL_FOLDERS",
       u"BPMF_ID",
       {{u"BPMF_NAME", ColumnType::kText}, {u"BPMF_PARENT_ID", ColumnType::kNumber},
        {u"BPMF_VER_STAMP", ColumnType::kNumber}},
       u"BPMF_PARENT_ID"},
      {u"BPM_MODELS",
       u"BPMM_ID",
       {{u"BPMM_NAME", ColumnType::kText},
        {u"BPMM_PARENT_ID", ColumnType::kNumber},
        {u"BPMM_DESCRIPTION", ColumnType::kText},
        {u"BPMM_REP_REQ_ID", ColumnType::kNumber},
        {u"HAS_BPM_LINKAGE", ColumnType::kText},
        {u"ALERT_DATA", ColumnType::kText},
        {u"BPMM_VER_STAMP", ColumnType::kNumber}},
       u"BPMM_PARENT_ID"},
      {u"BPM_PATHS",
       u"BPMP_ID",
       {{u"BPMP_NAME", ColumnType::kText},
        {u"BPMP_PARENT_ID", ColumnType::kNumber},
        {u"BPMP_REP_REQ_ID", ColumnType::kNumber},
        {u"HAS_BPM_LINKAGE", ColumnType::kText},
        {u"ALERT_DATA", ColumnType::kText},
        {u"BPMP_VER_STAMP", ColumnType::kNumber}},
       u"BPMP_PARENT_ID"},
      {u"BPM_ELEMENTS",
       u"BPME_ID",
       {{u"BPME_NAME", ColumnType::kText},
        {u"BPME_PARENT_ID", ColumnType::kNumber},
        {u"BPME_DESCRIPTION", ColumnType::kText},
        {u"BPME_REP_REQ_ID", ColumnType::kNumber},
        {u"BPME_SUBTYPE_ID", ColumnType::kText},
        {u"HAS_BPM_LINKAGE", ColumnType::kText},
        {u"ALERT_DATA", ColumnType::kText},
        {u"BPME_VER_STAMP", ColumnType::kNumber}},
       u"BPME_PARENT_ID"},
      {u"BPM_LINKS",
       u"BPML_ID",
       {{u"BPML_FROM_REQ_ID", ColumnType::kNumber}, {u"BPML_TO_REQ_ID", ColumnType::kNumber}},
       u"BPML_FROM_REQ_ID"},
  };
  return tables;
}

}  // namespace

void AddSampleBPModelTables(ProjectStore& store) {
  for (const ModelTable& table : Tables()) store.AddTable({table.name, table.key, table.columns, table.parent, u""});
  // BPMF_PARENT_ID holds ids of the same table, so folders nest: folder 2 names folder 1, while
  // folder 1 names "0", an id no folder has.
  store.SetParentColumn(u"BPM_MODEL_FOLDERS", u"BPMF_PARENT_ID");
  store.Insert(u"BPM_MODEL_FOLDERS", 1, {{u"BPMF_NAME", u"Models"}, {u"BPMF_PARENT_ID", u"0"}, {u"BPMF_VER_STAMP", u"1"}});
  store.Insert(u"BPM_MODEL_FOLDERS", 2, {{u"BPMF_NAME", u"Orders"}, {u"BPMF_PARENT_ID", u"1"}, {u"BPMF_VER_STAMP", u"1"}});
  // The parent here is a folder id, 2 for "Orders", whereas the path and the elements below give
  // model id 1 as theirs.
  store.Insert(u"BPM_MODELS", 1,
               {{u"BPMM_NAME", u"Order to cash"}, {u"BPMM_PARENT_ID", u"2"}, {u"BPMM_REP_REQ_ID", u"4"},
                {u"HAS_BPM_LINKAGE", u"y"}, {u"BPMM_VER_STAMP", u"1"}});
  store.Insert(u"BPM_PATHS", 1,
               {{u"BPMP_NAME", u"Happy path"}, {u"BPMP_PARENT_ID", u"1"}, {u"BPMP_REP_REQ_ID", u"2"},
                {u"HAS_BPM_LINKAGE", u"N"}, {u"BPMP_VER_STAMP", u"1"}});
  store.Insert(u"BPM_ELEMENTS", 1,
               {{u"BPME_NAME", u"Receive order"}, {u"BPME_PARENT_ID", u"1"}, {u"BPME_REP_REQ_ID", u"2"},
                {u"BPME_VER_STAMP", u"1"}});
  store.Insert(u"BPM_ELEMENTS", 2,
               {{u"BPME_NAME", u"Ship"}, {u"BPME_PARENT_ID", u"1"}, {u"BPME_REP_REQ_ID", u"2"},
                {u"BPME_VER_STAMP", u"1"}});
  // Both ends are requirement ids; they only happen to equal the ids of the two elements above.
  store.Insert(u"BPM_LINKS", 1, {{u"BPML_FROM_REQ_ID", u"1"}, {u"BPML_TO_REQ_ID", u"2"}});
}

std::vector<SimpleKeyTable> SampleBPModelSimpleKeyTables() {
  std::vector<SimpleKeyTable> served;
  for (const ModelTable& table : Tables()) served.push_back({table.name, table.parent, u""});
  return served;
}

// Each table yields its key row and then its columns in list order. BPM_LINKS, with two columns,
// gives three rows, and the five tables give 31 in all.
std::vector<customization::SectionRow> SampleBPModelFieldRows() {
  std::vector<customization::SectionRow> rows;
  for (const ModelTable& table : Tables()) {
    rows.push_back(SampleTableFieldRow(table.name, table.key, ColumnType::kNumber, true));
    for (const auto& [column, type] : table.columns) rows.push_back(SampleTableFieldRow(table.name, column, type, false));
  }
  return rows;
}

}  // namespace qv::gateway
