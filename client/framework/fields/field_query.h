#pragma once
// The field query: record text whose records each name SYSTEM_FIELD
// columns and the text a field's property must have ("!" before it: must
// not have). A field is selected when one record matches it; a record
// matches when it has at least one entry and every entry matches. A query
// without any record selects every field.
#include <functional>
#include <utility>
#include <vector>

#include "client/core/text/cbstr.h"

namespace qv::fields {

using FieldQueryRecord = std::vector<std::pair<CBstr, CBstr>>;

// The records of a query text, entries in text order (names may repeat).
// Reading stops at the first record the text does not spell correctly.
std::vector<FieldQueryRecord> ReadFieldQuery(const CBstr& query);

// Whether a record matches a field whose property at a column position
// reads as `property` gives it. An entry naming no column fails, negated
// or not; texts compare without regard to case.
bool RecordMatches(const FieldQueryRecord& record, const std::function<CBstr(int position)>& property);

// The query a table's field list is made from, and whether the list mixes
// the columns of several tables (their labels and rights then differ).
struct TableFieldQuery {
  CBstr text;
  bool crossTable = false;
};
TableFieldQuery BuildTableFieldQuery(const CBstr& table);

// The query text of one record of (column, value) entries.
CBstr MakeFieldQuery(const std::vector<FieldQueryRecord>& records);

}  // namespace qv::fields
