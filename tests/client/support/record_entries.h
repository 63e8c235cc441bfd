#pragma once
// The name-value entries of record text, for comparing what a request or an
// answer carried.
#include <string>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"

namespace qv::testing {

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

// The entries of the first record in the text.
inline Entries EntriesOf(const std::u16string& text) {
  CFrec record{CBstr(text)};
  record.ReadRecord();
  Entries entries;
  for (int i = 0; i < record.GetCount(); ++i) entries.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
  return entries;
}

// The entries of each record in the text, in order.
inline std::vector<Entries> RecordsOf(const std::u16string& text) {
  std::vector<Entries> records;
  CFrec reader{CBstr(text)};
  while (reader.ReadRecord() == 1) {
    Entries entries;
    for (int i = 0; i < reader.GetCount(); ++i) entries.emplace_back(reader.GetNameAt(i).Str(), reader.GetValueAt(i).Str());
    records.push_back(std::move(entries));
  }
  return records;
}

}  // namespace qv::testing
