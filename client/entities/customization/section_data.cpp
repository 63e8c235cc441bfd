/*
 * Turns a DATA text into rows addressed by column name, and writes such texts. The constructor
 * reads the first record into two parallel lists, column names and row keys. Next then reads the
 * following row into the same record, and Value translates a column into that row's key or
 * position. Until the first call of Next the current record is still the header.
 */
#include "client/entities/customization/section_data.h"

#include <string>

#include "platform/text/case.h"

namespace qv::customization {
namespace {

std::u16string Decimal(std::size_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// A 1-based position written in decimal digits; 0 for anything else.
int PositionOf(const CBstr& key) {
  const std::u16string_view digits = key.View();
  // Six digits at most keep the result within 999999, so the sum cannot overflow an int.
  if (digits.empty() || digits.size() > 6) return 0;
  int position = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') return 0;
    position = position * 10 + (c - u'0');
  }
  return position;
}

}  // namespace

SectionData::SectionData(const CBstr& data, HeaderConvention convention) : convention_(convention) {
  // Leaving here keeps hasHeader_ false, so Next refuses from then on and Value finds no column.
  if (data.IsEmpty() || !record_.TrySetText(data.View()) || record_.ReadRecord() != 1) return;
  hasHeader_ = true;
  for (int i = 0; i < record_.GetCount(); ++i) {
    // A reversed entry c1 -> Name gives the column Name with key c1; in the other conventions the
    // entry Name -> 1 gives the column Name with key 1.
    if (convention_ == HeaderConvention::kReversed) {
      columns_.push_back(record_.GetValueAt(i));
      keys_.push_back(record_.GetNameAt(i));
    } else {
      columns_.push_back(record_.GetNameAt(i));
      keys_.push_back(record_.GetValueAt(i));
    }
  }
}

bool SectionData::Next() { return hasHeader_ && record_.ReadRecord() == 1; }

CBstr SectionData::Value(std::u16string_view column) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    // The first column that matches decides, even if the header names it twice.
    if (qv::text::CompareNoCase(columns_[i].View(), column) != 0) continue;
    if (convention_ != HeaderConvention::kPositional) return record_.Get(keys_[i].View());
    const int position = PositionOf(keys_[i]);
    // Position 1 is entry 0. A key that is no number comes back as 0 and reads as empty, as does a
    // place past the end of a short row.
    if (position < 1 || position > record_.GetCount()) return CBstr();
    return record_.GetValueAt(position - 1);
  }
  return CBstr();
}

CBstr WriteSectionData(const std::vector<std::u16string>& columns, const std::vector<SectionRow>& rows,
                       HeaderConvention convention) {
  const auto keyOf = [&](std::size_t i) {
    return convention == HeaderConvention::kReversed ? u"c" + Decimal(i + 1) : Decimal(i + 1);
  };
  CFrec out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (convention == HeaderConvention::kReversed) {
      out.Add(keyOf(i), columns[i]);
    } else {
      out.Add(columns[i], keyOf(i));
    }
  }
  // Closes the header even when there are no columns or rows, so that the first row starts a
  // record of its own.
  out.EndRecord();
  for (const SectionRow& row : rows) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::u16string* value = nullptr;
      for (const auto& [name, text] : row) {
        // The search goes on after a match, so the last of several values for one column is
        // written.
        if (qv::text::CompareNoCase(name, columns[i]) == 0) value = &text;
      }
      // A positional row keeps every place, so that later columns keep
      // their position.
      if (value) {
        out.Add(keyOf(i), *value);
      } else if (convention == HeaderConvention::kPositional) {
        out.Add(keyOf(i), u"");
      }
    }
    out.EndRecord();
  }
  return out.GetText();
}

CBstr WriteSectionText(const CBstr& digest, const CBstr& data) {
  CFrec text;
  text.Add(u"DIGEST", digest);
  text.Add(u"DATA", data);
  return text.WriteText();
}

}  // namespace qv::customization
