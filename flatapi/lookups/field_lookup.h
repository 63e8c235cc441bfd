#pragma once
// Columns found by the labels the host knows them by.
#include <optional>
#include <string>
#include <string_view>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

// The text itself when it begins with `prefix` (any case, e.g. "TS_");
// else the column of the entity's first active field whose user label is
// the text (case-sensitive). Failures keep the text.
void FieldNameFromLabel(const Variant& entity, std::string_view label, std::string_view prefix, std::string& column);
// The width of a table's column (any case) from the connection's field
// list of the table, read afresh on every call; none when no field has it.
std::optional<long> ColumnSize(IDispatch* connection, std::string_view table, std::string_view column);
// The size of the table's column (any case) through the held connection,
// -100 when not found.
long FieldSize(std::string_view table, std::string_view column);

}  // namespace qv::flatapi
