/*
 * Turns a column name into its position through a hash map built once, on first use, from the
 * fixed names plus the reference id column.
 */
#include "client/framework/fields/system_field_columns.h"

#include <array>
#include <unordered_map>

#include "client/core/project/cache_keys.h"

namespace qv::fields {
namespace {

using ColumnIndex = std::unordered_map<CBstr, int, cbstr_hash, cbstr_is_equal>;

const std::array<std::u16string_view, kSystemFieldColumnCount + 1>& AllColumns() {
  static const auto columns = [] {
    std::array<std::u16string_view, kSystemFieldColumnCount + 1> all{};
    for (int i = 0; i < kSystemFieldColumnCount; ++i) all[i] = kSystemFieldColumns[i];
    all[kReferenceIdPosition] = kReferenceIdColumn;
    return all;
  }();
  return columns;
}

const ColumnIndex& Index() {
  static const ColumnIndex index = [] {
    ColumnIndex made;
    int position = 0;
    // Positions follow the array order, so that order must match the order of the texts in a row;
    // a repeated name would keep its first position.
    for (std::u16string_view name : AllColumns()) made.emplace(CBstr(name), position++);
    return made;
  }();
  return index;
}

}  // namespace

int SystemFieldColumnPosition(const CBstr& column) {
  const auto found = Index().find(column);
  return found == Index().end() ? -1 : found->second;
}

}  // namespace qv::fields
