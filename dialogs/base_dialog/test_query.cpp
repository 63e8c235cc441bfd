/*
 * Builds the SQL text that finds a root folder's path and the tests in one folder or outside the
 * root's tree. TypeFilter's result is empty or starts with AND, so it can follow either test
 * query, both of which have a WHERE. Text values pass through SqlLiteral, while column names are
 * inserted as given.
 */
#include "dialogs/base_dialog/test_query.h"

#include "dialogs/dialect/sql_dialect.h"

namespace qv::dialogs {

std::string SqlLiteral(std::string_view text) {
  std::string literal = "'";
  for (char c : text) {
    literal.push_back(c);
    // A quote inside the text is doubled: O'Neil becomes 'O''Neil'.
    if (c == '\'') literal.push_back('\'');
  }
  literal.push_back('\'');
  return literal;
}

std::string RootPathQuery(int32_t root_id) {
  return "SELECT AL_ABSOLUTE_PATH FROM ALL_LISTS WHERE AL_ITEM_ID = " + std::to_string(root_id);
}

std::string FolderTestsQuery(std::string_view select_columns, std::string_view category_field, int32_t folder_id) {
  return "SELECT " + std::string(select_columns) + " FROM TEST WHERE " + std::string(category_field) + " = " +
         std::to_string(folder_id);
}

std::string UnattachedTestsQuery(std::string_view select_columns, std::string_view category_field,
                                 std::string_view root_path, int dialect) {
  // A folder counts as inside when its path begins with the root path, so only that many leading
  // characters are compared.
  const std::string path_start =
      SqlSubstring("ALL_LISTS.AL_ABSOLUTE_PATH", 1, static_cast<int>(root_path.size()), dialect);
  return "SELECT " + std::string(select_columns) +
         " FROM TEST WHERE TS_TEST_ID NOT IN (SELECT TEST.TS_TEST_ID  FROM TEST, ALL_LISTS WHERE TEST." +
         std::string(category_field) + "=ALL_LISTS.AL_ITEM_ID AND " + path_start + "=" + SqlLiteral(root_path) +
         " ) ";
}

std::string TypeFilter(const std::vector<std::string>& keys) {
  if (keys.empty()) return {};
  if (keys.size() == 1) return " AND TS_TYPE = " + SqlLiteral(keys.front());
  std::string any;
  for (const std::string& key : keys) {
    if (!any.empty()) any += " OR ";
    any += "(TS_TYPE = " + SqlLiteral(key) + ")";
  }
  // AND binds tighter than OR; without the outer brackets, the second type would match in any
  // folder.
  return " AND (" + any + ")";
}

}  // namespace qv::dialogs
