#pragma once
// What the lookups put into the SQL they send: a text only as a literal
// with its apostrophes doubled, a number only as a formatted integer, so
// that no caller's text changes what a statement does. And the record set
// of one statement, run through the connection's command object.
#include <string>
#include <string_view>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

// 'text' with each apostrophe doubled.
std::string SqlLiteral(std::string_view text);
std::string SqlInteger(long value);
// A name as one value of a filter condition, quoted by the object model's
// rule, so that " OR " or a wildcard in it is read as part of the name.
std::string FilterValue(std::string_view text);

// The record set of the statement (Command, CommandText, Execute); raises
// the object model's failure.
Variant RunSql(IDispatch* connection, const std::string& sql);
long RecordCount(const Variant& records);
// The column of the record at `position` (from 0).
Variant FieldAt(const Variant& records, long position, const char* column);

}  // namespace qv::flatapi
