#pragma once
// The columns and rows of one answer to a statement. A row keeps its
// values as the text of one record, by position; the entry names of that
// record are not used.
#include <map>
#include <vector>

#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

struct CSqlColumn {
  CBstr Name;
  LONG Size = 0;
  LONG Type = 0;
};

struct CRowData {
  CBstr Text;
  // One flag per column: set where an in-memory change touched it.
  std::vector<bool> Changed;
};

// Column names without regard to case.
struct ColumnNameLess {
  bool operator()(const CBstr& a, const CBstr& b) const;
};

class CSqlTable {
 public:
  // Replaces the table with an answer: the column descriptions (one
  // record whose values, by position up to the first empty one, each hold
  // a nested record of NAME, TYPE and SIZE) and the rows (records one
  // after another).
  void Load(const CBstr& columnText, const CBstr& rowText);

  // -1 when no column has the name; of two columns with one name, the later.
  LONG ColumnOf(const CBstr& name) const;
  LONG ColumnCount() const { return static_cast<LONG>(columns_.size()); }
  LONG RowCount() const { return static_cast<LONG>(rows_.size()); }
  const CSqlColumn& Column(LONG index) const { return columns_[static_cast<std::size_t>(index)]; }
  CRowData& Row(LONG index) { return rows_[static_cast<std::size_t>(index)]; }

 private:
  std::map<CBstr, LONG, ColumnNameLess> names_;
  std::vector<CSqlColumn> columns_;
  std::vector<CRowData> rows_;
};
