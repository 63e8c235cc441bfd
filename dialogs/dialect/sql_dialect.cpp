/*
 * Turns a database type name into a small dialect number, and a dialect number into that dialect's
 * spelling of a substring expression. The number is all the two functions share, so the table here
 * and the switch must agree on it.
 */
#include "dialogs/dialect/sql_dialect.h"

#include <array>
#include <utility>

#include "platform/text/case.h"

namespace qv::dialogs {

int GetSqlDialect(std::string_view database_type) {
  std::string type = qv::text::ToLower(database_type);
  constexpr std::string_view kOdbc = "odbc_";
  // "ODBC_Oracle" becomes "oracle" here and gives 3.
  if (type.starts_with(kOdbc)) type.erase(0, kOdbc.size());
  static constexpr std::array<std::pair<std::string_view, int>, 5> kDialects{
      {{"access", 0}, {"standard", 1}, {"sybase", 2}, {"oracle", 3}, {"mssql", 5}}};
  for (const auto& [name, code] : kDialects)
    if (type == name) return code;
  return kDialectUnknown;
}

std::string SqlSubstring(std::string_view expression, int start, int length, int dialect) {
  const std::string from = std::to_string(start);
  const std::string count = std::to_string(length);
  const std::string inner(expression);
  switch (dialect) {
    case 0:
      return "MID(" + inner + "," + from + "," + count + ")";
    case 1:
      return "SUBSTRING(" + inner + " FROM " + from + " FOR " + count + ")";
    case 2:
    case 5:
      return "SUBSTRING(" + inner + "," + from + "," + count + ")";
    case 3:
      return "SUBSTR(" + inner + "," + from + "," + count + ")";
    // Code 4 and any number without a case end here.
    default:
      return {};
  }
}

}  // namespace qv::dialogs
