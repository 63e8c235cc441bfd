#pragma once
// The rows of a section's DATA text: a header record that names the
// columns, then one record per row. How the header names them is the
// section's convention (section_names.h); readers ask for a row's value by
// column name whatever the convention, and the test gateway writes DATA
// texts with the same convention through WriteSectionData.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/section_names.h"

namespace qv::customization {

class SectionData {
 public:
  // An empty text, or one whose first record cannot be read, holds no
  // header and no rows.
  SectionData(const CBstr& data, HeaderConvention convention);

  bool HasHeader() const { return hasHeader_; }
  // The columns in header order.
  const std::vector<CBstr>& Columns() const { return columns_; }
  // Moves to the next row; false at the end (or at a record that cannot be
  // read).
  bool Next();
  // The current row's value of a column; empty when the header lacks the
  // column or the row lacks its entry.
  CBstr Value(std::u16string_view column) const;
  // The current row as read.
  const CFrec& Row() const { return record_; }

 private:
  HeaderConvention convention_;
  CFrec record_;
  bool hasHeader_ = false;
  std::vector<CBstr> columns_;
  // Per column (same index): its row key, a name or a 1-based position.
  std::vector<CBstr> keys_;
};

// One row: column name -> value.
using SectionRow = std::vector<std::pair<std::u16string, std::u16string>>;

// The DATA text of rows under a header of the given columns. Row keys are
// the columns' 1-based positions (kNamed, kPositional) or short keys "c1",
// "c2"... (kReversed); a row's missing column is left out.
CBstr WriteSectionData(const std::vector<std::u16string>& columns, const std::vector<SectionRow>& rows,
                       HeaderConvention convention);
// A section text: DIGEST and DATA.
CBstr WriteSectionText(const CBstr& digest, const CBstr& data);

}  // namespace qv::customization
