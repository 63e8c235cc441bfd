/*
 * Turns the two texts of an answer into columns, an index from name to position, and rows. Load
 * reads the columns before the rows, because each row's change flags are sized by the column
 * count.
 */
#include "client/framework/command/sql_table.h"

#include "client/core/records/frec.h"
#include "platform/text/case.h"

bool ColumnNameLess::operator()(const CBstr& a, const CBstr& b) const {
  return qv::text::CompareNoCase(a.View(), b.View()) < 0;
}

void CSqlTable::Load(const CBstr& columnText, const CBstr& rowText) {
  names_.clear();
  columns_.clear();
  rows_.clear();
  CFrec descriptions(columnText);
  descriptions.ReadRecord();
  for (int position = 0;; ++position) {
    const CBstr& nested = descriptions.GetValueAt(position);
    // This is the loop's one exit, so it relies on GetValueAt giving an empty value past the last
    // position.
    if (nested.IsEmpty()) break;
    CFrec description(nested);
    description.ReadRecord();
    CSqlColumn column;
    column.Name = description.Get(u"NAME");
    column.Type = description.GetLong(u"TYPE");
    column.Size = description.GetLong(u"SIZE");
    // The position equals the column's index in columns_, since both advance together from 0.
    names_[column.Name] = position;
    columns_.push_back(std::move(column));
  }
  CFrec rows(rowText);
  while (rows.ReadRecord() == 1) {
    CRowData row;
    row.Text = rows.WriteText();
    row.Changed.assign(columns_.size(), false);
    rows_.push_back(std::move(row));
  }
}

LONG CSqlTable::ColumnOf(const CBstr& name) const {
  const auto found = names_.find(name);
  return found == names_.end() ? -1 : found->second;
}
