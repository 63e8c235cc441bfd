#pragma once
// How many matches a searchable factory class asks for: for most classes
// the module's FetchRange setting; for a few the fetch size kept in the
// object-type record of a table, which is built before the client's ini
// file is read and so keeps its built-in size whatever FetchRange says.
#include <optional>
#include <span>
#include <string_view>

#include "platform/automation/types.h"

struct SearchLimitRow {
  std::u16string_view factoryClass;
  // The table whose object-type record holds the limit; empty: the
  // FetchRange setting.
  std::u16string_view recordTable;
};

std::span<const SearchLimitRow> SearchLimitRows();

// The limit the class's search member passes. A class not in the rows,
// or whose record table has no record, searches with FetchRange.
LONG SearchLimitOf(std::u16string_view factoryClass);
