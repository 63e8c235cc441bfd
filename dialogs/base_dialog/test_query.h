#pragma once
// The SQL text that lists a folder's tests on servers that answer lists only
// through queries. Texts from outside (type keys, a folder path) go in as
// literals with their apostrophes doubled, so no key can change the
// statement; numbers go in as formatted integers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::dialogs {

// The text as one SQL literal: in apostrophes, each apostrophe doubled.
std::string SqlLiteral(std::string_view text);

// The query of the category root's path (its AL_ABSOLUTE_PATH).
std::string RootPathQuery(int32_t root_id);

// The tests of one folder of the category.
std::string FolderTestsQuery(std::string_view select_columns, std::string_view category_field, int32_t folder_id);

// The tests in no folder of the category: those whose category folder's
// path does not begin with the root's path (compared through the
// dialect's substring; a dialect without one leaves the comparison empty,
// which the server refuses).
std::string UnattachedTestsQuery(std::string_view select_columns, std::string_view category_field,
                                 std::string_view root_path, int dialect);

// " AND TS_TYPE = '<key>'" for one key, " AND ((TS_TYPE = '<k1>') OR ...)"
// for all keys; `keys` empty: nothing.
std::string TypeFilter(const std::vector<std::string>& keys);

inline constexpr std::string_view kTestOrder = " ORDER BY TS_NAME";

}  // namespace qv::dialogs
