#pragma once
// The server's reading of one column's condition, in the form the client
// sends it (LogicalFilter): values, comparison operators, AND, OR, Not,
// LIKE, parentheses, quoted texts, wildcards and the bracketed keywords
// ([Today] and the periods of date columns, [CurrentUser]). It becomes
// one SQL expression whose values are all bound parameters; the column's
// name, checked against the table, is the only name in the text.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/gateway/project_store/sqlite_db.h"

namespace qv::gateway {

enum class ColumnType { kText, kNumber, kDate };

struct SqlPart {
  std::u16string text;
  std::vector<SqlValue> params;
};

// What the bracketed keywords stand for.
struct ConditionScope {
  std::u16string currentUser;
  std::u16string today;  // "YYYY-MM-DD"
};

// A condition the server cannot read.
class BadCondition : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// column: the quoted SQL name of the column. noCase: texts compare without
// regard to case.
SqlPart ConditionToSql(std::u16string_view condition, const std::u16string& column, ColumnType type, bool noCase,
                       const ConditionScope& scope);

}  // namespace qv::gateway
