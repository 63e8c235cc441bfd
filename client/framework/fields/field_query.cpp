/*
 * Builds, reads and evaluates the queries that select fields by their descriptions. A query is a
 * list of records: a field is selected if one record fits, and a record fits if all its conditions
 * do. BuildTableFieldQuery writes the query text for a table, and CSystemFields later reads it
 * back with ReadFieldQuery and tests each field through RecordMatches. Between the two steps the
 * query is plain text, which is how extension handlers can see and replace it.
 */
#include "client/framework/fields/field_query.h"

#include <string_view>

#include "client/core/records/frec.h"
#include "client/framework/fields/system_field_columns.h"

namespace qv::fields {
namespace {

using Entry = std::pair<std::u16string_view, std::u16string_view>;
using Record = std::vector<Entry>;

// The tables whose field list adds the fields of other tables; each record
// is one alternative, all its entries required.
struct CompositeTable {
  std::vector<std::u16string_view> tables;
  // Set by hand for each entry and not derived from the records: EXECUTION_V names two other
  // tables and still has false.
  bool crossTable;
  std::vector<Record> records;
};

// A column may occur several times in a record. The conditions "!TS_TEST_ID" and "!TS_ATTACHMENT"
// on SF_COLUMN_NAME must both hold, which excludes both columns. The views point at string
// literals and so stay valid for the life of the table.
const std::vector<CompositeTable>& CompositeTables() {
  static const std::vector<CompositeTable> tables = {
      {{u"TESTCYCL"},
       true,
       {{{u"SF_TABLE_NAME", u"TEST"}, {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
         {u"SF_COLUMN_NAME", u"!TS_TEST_ID"}, {u"SF_COLUMN_NAME", u"!TS_ATTACHMENT"},
         {u"SF_COLUMN_NAME", u"!TS_TEST_VER_STAMP"}},
        {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}},
        {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"N"}},
        {{u"SF_TABLE_NAME", u"TEST_CONFIGS"}, {u"SF_IS_VIRTUAL", u"N"}},
        {{u"SF_TABLE_NAME", u"CYCLE"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}}},
      {{u"KDW_MILESTONE_SCOPEITEM"},
       true,
       {{{u"SF_TABLE_NAME", u"KDW_SCOPE_ITEM"}, {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"},
         {u"SF_IS_VIRTUAL", u"N"}, {u"SF_COLUMN_NAME", u"!SCI_DESCRIPTION"}},
        {{u"SF_TABLE_NAME", u"KDW_SCOPE_ITEM"}, {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"},
         {u"SF_IS_VIRTUAL", u"N"}}}},
      {{u"KDW_KPI_MILESTONE_SCOPEITEM"},
       true,
       {{{u"SF_TABLE_NAME", u"KDW_KPIS"}, {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}},
        {{u"SF_TABLE_NAME", u"KDW_KPIS"}, {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"},
         {u"SF_IS_VIRTUAL", u"N"}}}},
      {{u"EXECUTION_V"}, false, {{{u"SF_TABLE_NAME", u"TEST"}}, {{u"SF_TABLE_NAME", u"TESTCYCL"}}}},
      {{u"BUG_LINK"},
       true,
       {{{u"SF_TABLE_NAME", u"BUG"}, {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
         {u"SF_COLUMN_NAME", u"!BG_BUG_ID"}, {u"SF_COLUMN_NAME", u"!BG_ATTACHMENT"},
         {u"SF_COLUMN_NAME", u"!BG_BUG_VER_STAMP"}},
        {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}}}},
      {{u"REQ_COVERAGE_TYPE", u"REQ_TRACE", u"BPM_LINKS"},
       true,
       {{{u"SF_TABLE_NAME", u"REQ"}, {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
         {u"SF_COLUMN_NAME", u"!RQ_ATTACHMENT"}, {u"SF_COLUMN_NAME", u"!RQ_HAS_RICH_CONTENT"},
         {u"SF_COLUMN_NAME", u"!RQ_REQ_VER_STAMP"}},
        {{u"SF_TABLE_NAME", u"REQ"}, {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}}}},
      {{u"TEST_COVERAGE_TYPE", u"REQ_COVER"},
       true,
       {{{u"SF_TABLE_NAME", u"TEST"}, {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
         {u"SF_COLUMN_NAME", u"!TS_ATTACHMENT"}, {u"SF_COLUMN_NAME", u"!TS_TEST_VER_STAMP"}},
        {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}}}},
      {{u"CYCL_FOLD"}, false, {{{u"SF_TABLE_NAME", u"CYCL_FOLD"}}}},
      {{u"CONFIGURATION_COVERAGE"}, false, {{{u"SF_TABLE_NAME", u"TEST_CONFIGS"}, {u"SF_IS_VIRTUAL", u"N"}}}},
      {{u"CRITERION_COVERAGE"}, false, {{{u"SF_TABLE_NAME", u"TEST_CRITERIA"}}}},
      {{u"RUN"},
       true,
       {{{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", u"TS_NAME"}},
        {{u"SF_TABLE_NAME", u"CYCLE"}, {u"SF_COLUMN_NAME", u"CY_CYCLE"}},
        {{u"SF_TABLE_NAME", u"TEST_CONFIGS"}, {u"SF_COLUMN_NAME", u"TSC_NAME"}}}},
  };
  return tables;
}

// The table whose own fields head a table's list.
std::u16string_view OwnTable(const CBstr& table) {
  const std::u16string_view name = table.View();
  if (name == u"BUG_LINK") return u"LINK";
  if (name == u"REQ_COVERAGE_TYPE" || name == u"TEST_COVERAGE_TYPE") return u"REQ_COVER";
  if (name == u"BPM_LINK") return u"BPM_LINKS";
  return name;
}

}  // namespace

// An empty result has a meaning of its own: SelectFields takes it as no restriction.
std::vector<FieldQueryRecord> ReadFieldQuery(const CBstr& query) {
  std::vector<FieldQueryRecord> records;
  CFrec reader(query);
  while (reader.ReadRecord() == 1) {
    FieldQueryRecord& record = records.emplace_back();
    for (int i = 0; i < reader.GetCount(); ++i) record.emplace_back(reader.GetNameAt(i), reader.GetValueAt(i));
  }
  return records;
}

// A leading "!" reverses a condition. For "!TS_TEST_ID" the field TS_TEST_ID compares equal, equal
// matches negated, and the record fails; TS_NAME compares unequal and passes. Case is ignored.
bool RecordMatches(const FieldQueryRecord& record, const std::function<CBstr(int position)>& property) {
  // Without this test an empty record would pass the loop and select every field.
  if (record.empty()) return false;
  for (const auto& [name, wanted] : record) {
    const bool negated = wanted.View().starts_with(u'!');
    const CBstr value = negated ? wanted.Mid(1) : wanted;
    const int position = SystemFieldColumnPosition(name);
    // An unknown column name fails the record even if its condition is negated.
    if (position < 0) return false;
    if (property(position).EqualsNoCase(value) == negated) return false;
  }
  return true;
}

// The inverse of ReadFieldQuery; EndRecord keeps the conditions of one alternative apart from
// those of the next.
CBstr MakeFieldQuery(const std::vector<FieldQueryRecord>& records) {
  CFrec writer;
  for (const FieldQueryRecord& record : records) {
    for (const auto& [name, value] : record) writer.Add(name, value);
    writer.EndRecord();
  }
  return writer.GetText();
}

// Starts with a record for the table's own fields and adds those of its composite entry. RUN gives
// four records: all fields of RUN, then TS_NAME of TEST, CY_CYCLE of CYCLE and TSC_NAME of
// TEST_CONFIGS, with crossTable true. A table without an entry gets one record and false.
TableFieldQuery BuildTableFieldQuery(const CBstr& table) {
  std::vector<FieldQueryRecord> records = {{{CBstr(u"SF_TABLE_NAME"), CBstr(OwnTable(table))}}};
  bool crossTable = false;
  for (const CompositeTable& composite : CompositeTables()) {
    bool named = false;
    // Compared with the name as passed in, not with the one from OwnTable: BUG_LINK takes its own
    // fields from LINK but its added records from the BUG_LINK entry.
    for (std::u16string_view name : composite.tables) named = named || table.View() == name;
    if (!named) continue;
    crossTable = composite.crossTable;
    for (const Record& record : composite.records) {
      FieldQueryRecord& added = records.emplace_back();
      for (const auto& [name, value] : record) added.emplace_back(CBstr(name), CBstr(value));
    }
    break;
  }
  return {MakeFieldQuery(records), crossTable};
}

}  // namespace qv::fields
