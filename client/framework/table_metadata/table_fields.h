#pragma once
// CTableFields: a table of text rows keyed by one column, read from a
// multi-record text whose first record names the columns (its values are
// not used) and whose further records are the rows, their values taken by
// position. Column names and keys are compared without regard to case.
// Rows remember whether they were changed, so that the changed ones can be
// written back as a multi-record text of the same shape.
//
// No lock of its own: the object that owns the table serialises access.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "client/core/text/cbstr.h"

class CTableFields {
 public:
  class CTableField {
   public:
    virtual ~CTableField() = default;
    bool Changed() const { return changed_; }

   private:
    friend class CTableFields;
    std::map<std::uint16_t, CBstr> values_;
    bool changed_ = false;
  };

  // keyColumn: the column whose value keys a row; a key column the first
  // record does not name is the first column. A row without a key value,
  // or whose key an earlier row has, is dropped.
  CTableFields(const CBstr& keyColumn, const CBstr& source);
  virtual ~CTableFields() = default;
  CTableFields(const CTableFields&) = delete;
  CTableFields& operator=(const CTableFields&) = delete;

  // Empty text when the key, the column or the value is missing.
  CBstr GetValue(const CBstr& key, const CBstr& column) const;
  // The stored value itself, for readers that must not copy (the checks
  // made before every change); null when the key, the column or the value
  // is missing. Valid until the table changes.
  const CBstr* FindValue(const CBstr& key, const CBstr& column) const;
  // Stores the value and marks the row changed; false, and nothing
  // changed, when the key or the column is unknown.
  bool SetValue(const CBstr& key, const CBstr& column, const CBstr& value);
  // The key of the first row whose TB_USER_LABEL equals the label (any
  // case); empty when none does or there is no such column.
  CBstr FindKeyByUserLabel(const CBstr& label) const;
  // Appends the key of every row with a TB_TABLE_NAME value, then sorts
  // the whole list by UTF-16 code units (case-sensitive); the list's
  // count, or 0 (the list untouched) without a TB_TABLE_NAME column.
  LONG CollectKeys(std::vector<CBstr>& keys) const;
  // One record per changed row, in row order, with every column in column
  // order (empty where the row has no value); empty when nothing changed.
  CBstr GetChangesText() const;

  std::size_t RowCount() const { return rows_.size(); }
  // The rows' keys in row order.
  std::vector<CBstr> RowKeys() const;
  // A copy of the whole table, changed marks included, for a writer that
  // publishes the changed copy in place of a table readers still hold.
  std::unique_ptr<CTableFields> Clone() const;

 private:
  struct NoCaseLess {
    bool operator()(const CBstr& a, const CBstr& b) const;
  };
  struct Row {
    CBstr key;
    std::shared_ptr<CTableField> field;
  };

  // -1 for a column the first record does not name.
  int ColumnPosition(const CBstr& column) const;
  const CTableField* Find(const CBstr& key) const;

  CBstr keyColumn_;
  std::map<CBstr, std::uint16_t, NoCaseLess> columns_;
  // Rows in the order of the source text; the index maps a key to its row.
  std::vector<Row> rows_;
  std::map<CBstr, std::size_t, NoCaseLess> index_;
};
