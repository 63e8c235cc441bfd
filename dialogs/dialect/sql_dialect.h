#pragma once
// The SQL dialect of the project's database and the substring expression
// each dialect writes.
#include <string>
#include <string_view>

namespace qv::dialogs {

// 0 access, 1 standard, 2 sybase, 3 oracle, 4 any other (also "not yet
// asked" in the dialogs' cache), 5 mssql.
inline constexpr int kDialectUnknown = 4;

// The database type text, lower-cased and without a leading "odbc_",
// compared whole: "oracle10" is not "oracle".
int GetSqlDialect(std::string_view database_type);

// The dialect's substring of `expression` from `start` (from 1) for
// `length` characters; empty for a dialect that has none.
std::string SqlSubstring(std::string_view expression, int start, int length, int dialect);

}  // namespace qv::dialogs
