/*
 * Describes four business-process flow tables once, in Tables(), and derives everything else from
 * that list: the store declarations, the simple-key registrations, the field rows and the column
 * lists. A column added there therefore reaches all four uses. Only the sample rows in
 * AddSampleFlowTables are written by hand, and they refer to one another by literal ids, so
 * changing an id means changing each reference to it.
 */
#include "tests/gateway/sample_project/sample_flows.h"

#include "tests/gateway/sample_project/sample_components.h"

#include <string>
#include <utility>

namespace qv::gateway {
namespace {

// One flow table. The key is kept apart from the columns, so code that needs every column must add
// the key itself.
struct FlowTable {
  const char16_t* name;
  const char16_t* key;
  std::vector<std::pair<std::u16string, ColumnType>> columns;
  const char16_t* owner;
  // The column naming the kind of owner, for a table whose rows can have owners of different
  // kinds. Among these tables either this or ownerTable is set, and the other is empty.
  const char16_t* ownerType;
  // The one table the owners of every row are of (the rows keep no column
  // for it); empty for a table whose rows say.
  const char16_t* ownerTable;
};

// Built on the first call and kept for the program's life, so callers may hold references into it.
// The owners form a chain: iterations and parameters belong to a flow row, and iteration values
// belong to an iteration.
const std::vector<FlowTable>& Tables() {
  static const std::vector<FlowTable> tables{
      {u"BPTEST_TO_COMPONENTS",
       u"BC_ID",
       {{u"BC_FLC_ID", ColumnType::kNumber},
        {u"BC_CO_ID", ColumnType::kNumber},
        {u"BC_NAME", ColumnType::kText},
        {u"BC_ORDER", ColumnType::kNumber},
        {u"BC_FAIL_COND", ColumnType::kText},
        {u"BC_ITER_NUM", ColumnType::kText},
        {u"BC_PARAM_MISMATCH_IDS", ColumnType::kText},
        {u"BC_PARENT_ID", ColumnType::kNumber},
        {u"BC_PARENT_TYPE", ColumnType::kText},
        {u"BC_SUBTYPE_ID", ColumnType::kText},
        {u"BC_FLOW_ID", ColumnType::kNumber},
        {u"BC_VC_VERSION_NUMBER", ColumnType::kNumber},
        {u"BC_VER_STAMP", ColumnType::kNumber}},
       u"BC_PARENT_ID",
       u"BC_PARENT_TYPE",
       u""},
      {u"BP_ITERATION",
       u"BPI_ID",
       {{u"BPI_BPC_ID", ColumnType::kNumber},
        {u"BPI_ORDER", ColumnType::kNumber},
        {u"BPI_VC_VERSION_NUMBER", ColumnType::kNumber}},
       u"BPI_BPC_ID",
       u"",
       u"BPTEST_TO_COMPONENTS"},
      {u"BP_PARAM",
       u"BPP_ID",
       {{u"BPP_BPC_ID", ColumnType::kNumber},
        {u"BPP_PARAM_ID", ColumnType::kNumber},
        {u"BPP_NAME", ColumnType::kText},
        {u"BPP_ORDER", ColumnType::kNumber},
        {u"BPP_IS_OUT", ColumnType::kText},
        {u"BPP_TYPE", ColumnType::kText},
        {u"BPP_REF_ID", ColumnType::kNumber},
        {u"BPP_VC_VERSION_NUMBER", ColumnType::kNumber}},
       u"BPP_BPC_ID",
       u"",
       u"BPTEST_TO_COMPONENTS"},
      {u"BP_ITER_PARAM",
       u"BPIP_ID",
       {{u"BPIP_BPI_ID", ColumnType::kNumber},
        {u"BPIP_BPP_ID", ColumnType::kNumber},
        {u"BPIP_VALUE", ColumnType::kText},
        {u"BPIP_VC_VERSION_NUMBER", ColumnType::kNumber}},
       u"BPIP_BPI_ID",
       u"",
       u"BP_ITERATION"},
  };
  return tables;
}

}  // namespace

// Declares the four tables before filling them. FRAMEWORK_PARAM also receives a row here but is
// not in Tables(), so its declaration has to come from elsewhere.
void AddSampleFlowTables(ProjectStore& store) {
  for (const FlowTable& table : Tables()) store.AddTable({table.name, table.key, table.columns, table.owner, u""});
  const std::u16string component = u"ks.nb.bp-component.bpcomponent";
  // BC_ITER_NUM repeats the number of BP_ITERATION rows added below for row 11 (31, 32 and 33), so
  // the two must change together. The mismatch list names parameters 21 and 23, with an empty
  // entry between them and a trailing comma that a reader of the list has to cope with.
  store.Insert(u"BPTEST_TO_COMPONENTS", 11,
               {{u"BC_FLC_ID", u"5"}, {u"BC_CO_ID", u"7"}, {u"BC_NAME", u"Login"}, {u"BC_ORDER", u"1"},
                {u"BC_ITER_NUM", u"3"}, {u"BC_PARAM_MISMATCH_IDS", u"21,,23,"}, {u"BC_PARENT_ID", u"5"},
                {u"BC_PARENT_TYPE", u"TEST"}, {u"BC_SUBTYPE_ID", component}});
  // A group places no component itself, hence BC_CO_ID 0; its subtype tells it from a component
  // row.
  store.Insert(u"BPTEST_TO_COMPONENTS", 12,
               {{u"BC_FLC_ID", u"5"}, {u"BC_CO_ID", u"0"}, {u"BC_NAME", u"Checkout group"}, {u"BC_ORDER", u"2"},
                {u"BC_PARENT_ID", u"5"}, {u"BC_PARENT_TYPE", u"TEST"}, {u"BC_SUBTYPE_ID", u"ks.nb.bp-component.group"}});
  // Nested in the group: the parent is flow row 12, so the parent type is the flow table itself,
  // while BC_FLC_ID still names test 5. Its order starts again at 1 within the group.
  store.Insert(u"BPTEST_TO_COMPONENTS", 13,
               {{u"BC_FLC_ID", u"5"}, {u"BC_CO_ID", u"8"}, {u"BC_NAME", u"Logout"}, {u"BC_ORDER", u"1"},
                {u"BC_PARENT_ID", u"12"}, {u"BC_PARENT_TYPE", u"BPTEST_TO_COMPONENTS"}, {u"BC_SUBTYPE_ID", component}});
  // The values cover uneven data: A and B share order 2, C leaves a gap at 7, and the output flag
  // comes as upper case, lower case and empty.
  const struct {
    long long id;
    const char16_t* name;
    const char16_t* order;
    const char16_t* isOut;
  } params[] = {{21, u"A", u"2", u"N"}, {22, u"B", u"2", u"n"}, {23, u"C", u"7", u""}, {24, u"Out", u"0", u"y"}};
  // A is the instance of Login's parameter "user" (61); the others name none.
  store.Insert(u"FRAMEWORK_PARAM", 61,
               {{u"FP_COMPONENT_ID", u"7"}, {u"FP_NAME", u"user"}, {u"FP_FLCA_LONG_VALUE", u"alice"},
                {u"FP_VALUE_TYPE", u"String"}, {u"FP_IS_OUT", u"N"}, {u"FP_REF_COUNT", u"1"}, {u"FP_VER_STAMP", u"1"}});
  for (const auto& param : params) {
    store.Insert(u"BP_PARAM", param.id,
                 {{u"BPP_BPC_ID", u"11"}, {u"BPP_PARAM_ID", param.id == 21 ? u"61" : u"0"}, {u"BPP_NAME", param.name},
                  {u"BPP_ORDER", param.order}, {u"BPP_IS_OUT", param.isOut}, {u"BPP_TYPE", u"CONSTANT"},
                  {u"BPP_REF_ID", u"0"}});
  }
  // The orders 0, 1 and 5 leave a gap, so a position in the list is not the same as the stored
  // order.
  for (const auto& [id, order] : {std::pair{31LL, u"0"}, std::pair{32LL, u"1"}, std::pair{33LL, u"5"}}) {
    store.Insert(u"BP_ITERATION", id, {{u"BPI_BPC_ID", u"11"}, {u"BPI_ORDER", order}});
  }
  // The only stored value: iteration 31 gives parameter 21 "x". The other pairs of iteration and
  // parameter have no row.
  store.Insert(u"BP_ITER_PARAM", 41, {{u"BPIP_BPI_ID", u"31"}, {u"BPIP_BPP_ID", u"21"}, {u"BPIP_VALUE", u"x"}});
}

std::vector<SimpleKeyTable> SampleFlowSimpleKeyTables() {
  std::vector<SimpleKeyTable> served;
  for (const FlowTable& table : Tables()) served.push_back({table.name, table.owner, table.ownerType, 1, u"", table.ownerTable});
  return served;
}

std::vector<customization::SectionRow> SampleFlowFieldRows() {
  std::vector<customization::SectionRow> rows;
  for (const FlowTable& table : Tables()) {
    // The key is not among the table's columns, so it gets its own row first, always as a number;
    // the final argument marks it as the key.
    rows.push_back(SampleTableFieldRow(table.name, table.key, ColumnType::kNumber, true));
    for (const auto& [column, type] : table.columns) rows.push_back(SampleTableFieldRow(table.name, column, type, false));
  }
  return rows;
}

std::vector<std::pair<std::u16string, std::vector<std::u16string>>> SampleFlowColumns() {
  std::vector<std::pair<std::u16string, std::vector<std::u16string>>> columns;
  for (const FlowTable& table : Tables()) {
    // Starts the list with the key, which table.columns leaves out; BP_ITERATION gives BPI_ID,
    // BPI_BPC_ID, BPI_ORDER, BPI_VC_VERSION_NUMBER.
    std::vector<std::u16string> names{table.key};
    for (const auto& [name, type] : table.columns) names.push_back(name);
    columns.emplace_back(table.name, std::move(names));
  }
  return columns;
}

}  // namespace qv::gateway
