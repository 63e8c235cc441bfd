/*
 * Reads a multi-record text once, in the constructor, into three shared structures: column names
 * with their positions, rows in source order, and an index from key to row number. Reading or
 * writing a value takes both ways in: the index finds the row, the column map finds the position
 * under which the row keeps the value. SetValue marks the rows it touches, and GetChangesText
 * later writes out just those. Rows are never removed or reordered, because the index holds their
 * places in the vector.
 */
#include "client/framework/table_metadata/table_fields.h"

#include <algorithm>
#include <limits>

#include "client/core/records/frec.h"
#include "platform/text/case.h"

namespace {

constexpr std::u16string_view kUserLabelColumn = u"TB_USER_LABEL";
constexpr std::u16string_view kTableNameColumn = u"TB_TABLE_NAME";
// Positions are 16-bit: columns beyond the last one it can name are not
// read.
constexpr int kMaxColumns = std::numeric_limits<std::uint16_t>::max() + 1;

}  // namespace

// Both maps use this order, so names that differ only in case are one entry and the first one
// inserted stays.
bool CTableFields::NoCaseLess::operator()(const CBstr& a, const CBstr& b) const {
  return qv::text::CompareNoCase(a.View(), b.View()) < 0;
}

CTableFields::CTableFields(const CBstr& keyColumn, const CBstr& source) : keyColumn_(keyColumn) {
  CFrec record(source);
  if (record.ReadRecord() != 1) return;
  const int columnCount = std::min(record.GetCount(), kMaxColumns);
  for (int i = 0; i < columnCount; ++i) {
    // When a column name comes twice, emplace keeps the first position; the later column's values
    // are stored but no name leads to them.
    columns_.emplace(record.GetNameAt(i), static_cast<std::uint16_t>(i));
  }
  const int found = ColumnPosition(keyColumn_);
  const int keyPosition = found < 0 ? 0 : found;
  // A syntax error ends the rows: what follows it cannot be told apart.
  while (record.ReadRecord() == 1) {
    // With three columns, a record of two values fills positions 0 and 1, and a record of five
    // loses its last two. If the key is at position 2, the two-value record is dropped by the next
    // line.
    const int valueCount = std::min(record.GetCount(), columnCount);
    if (keyPosition >= valueCount) continue;
    auto row = std::make_shared<CTableField>();
    for (int i = 0; i < valueCount; ++i) row->values_.emplace(static_cast<std::uint16_t>(i), record.GetValueAt(i));
    const CBstr key = row->values_.at(static_cast<std::uint16_t>(keyPosition));
    // The size before the push is the number the new row will get. A duplicate key inserts nothing
    // and skips the push, so index and rows stay in step.
    if (!index_.emplace(key, rows_.size()).second) continue;
    rows_.push_back(Row{key, std::move(row)});
  }
}

int CTableFields::ColumnPosition(const CBstr& column) const {
  const auto found = columns_.find(column);
  return found == columns_.end() ? -1 : found->second;
}

const CTableFields::CTableField* CTableFields::Find(const CBstr& key) const {
  const auto found = index_.find(key);
  return found == index_.end() ? nullptr : rows_[found->second].field.get();
}

CBstr CTableFields::GetValue(const CBstr& key, const CBstr& column) const {
  const CTableField* row = Find(key);
  const int position = ColumnPosition(column);
  if (!row || position < 0) return CBstr();
  const auto value = row->values_.find(static_cast<std::uint16_t>(position));
  return value == row->values_.end() ? CBstr() : value->second;
}

const CBstr* CTableFields::FindValue(const CBstr& key, const CBstr& column) const {
  const CTableField* row = Find(key);
  const int position = ColumnPosition(column);
  if (!row || position < 0) return nullptr;
  const auto value = row->values_.find(static_cast<std::uint16_t>(position));
  return value == row->values_.end() ? nullptr : &value->second;
}

std::vector<CBstr> CTableFields::RowKeys() const {
  std::vector<CBstr> keys;
  keys.reserve(rows_.size());
  for (const Row& row : rows_) keys.push_back(row.key);
  return keys;
}

std::unique_ptr<CTableFields> CTableFields::Clone() const {
  auto copy = std::make_unique<CTableFields>(keyColumn_, CBstr());
  copy->columns_ = columns_;
  copy->index_ = index_;
  copy->rows_.reserve(rows_.size());
  // Each row is copied into a new object; sharing the pointer would let SetValue on the copy alter
  // rows that readers of the old table still hold. The order is kept, so the copied index fits.
  for (const Row& row : rows_) copy->rows_.push_back(Row{row.key, std::make_shared<CTableField>(*row.field)});
  return copy;
}

bool CTableFields::SetValue(const CBstr& key, const CBstr& column, const CBstr& value) {
  const auto found = index_.find(key);
  const int position = ColumnPosition(column);
  if (found == index_.end() || position < 0) return false;
  CTableField& row = *rows_[found->second].field;
  // Also creates the value when the source record was too short to have one. The row counts as
  // changed even if the new value equals the old.
  row.values_[static_cast<std::uint16_t>(position)] = value;
  row.changed_ = true;
  return true;
}

CBstr CTableFields::FindKeyByUserLabel(const CBstr& label) const {
  const int position = ColumnPosition(CBstr(kUserLabelColumn));
  if (position < 0) return CBstr();
  for (const Row& row : rows_) {
    const auto value = row.field->values_.find(static_cast<std::uint16_t>(position));
    if (value != row.field->values_.end() && value->second.EqualsNoCase(label)) return row.key;
  }
  return CBstr();
}

LONG CTableFields::CollectKeys(std::vector<CBstr>& keys) const {
  const int position = ColumnPosition(CBstr(kTableNameColumn));
  if (position < 0) return 0;
  for (const Row& row : rows_) {
    // Tests that the value is present, not that it has text: an empty one counts, while a row too
    // short to reach the column is left out.
    if (row.field->values_.count(static_cast<std::uint16_t>(position))) keys.push_back(row.key);
  }
  std::sort(keys.begin(), keys.end(), [](const CBstr& a, const CBstr& b) { return a.Str() < b.Str(); });
  return static_cast<LONG>(keys.size());
}

CBstr CTableFields::GetChangesText() const {
  // The map runs in name order, so the columns are sorted back by position: B at 0 and A at 1 come
  // out of the map as A, B and are written as B, A.
  std::vector<std::pair<std::uint16_t, CBstr>> ordered;
  for (const auto& [name, position] : columns_) ordered.emplace_back(position, name);
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  CFrec changes;
  for (const Row& row : rows_) {
    if (!row.field->changed_) continue;
    for (const auto& [position, name] : ordered) {
      const auto value = row.field->values_.find(position);
      // The empty filler gives each record the same number of values. Rows are read by position,
      // so a gap left out would shift the values after it.
      changes.Add(name, value == row.field->values_.end() ? CBstr() : value->second);
    }
    changes.EndRecord();
  }
  return changes.GetText();
}
