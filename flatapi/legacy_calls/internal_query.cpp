/*
 * Builds and runs the statements the legacy calls need for themselves: SqlQuoted makes the
 * literals, InternalQuery sends the text, and ReadRows splits the answer's data into rows of
 * columns.
 */
#include "flatapi/legacy_calls/internal_query.h"

#include "flatapi/legacy_calls/forwarder.h"
#include "shared/frec/file_rec.h"
#include "shared/text/translate.h"

namespace qv::flatapi::legacy_calls {

std::string SqlQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    // Doubling keeps the apostrophe inside the literal: O'Brien becomes 'O''Brien'.
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

void NoteAllocationFailure(LegacyBackEnd& back_end, LONG ret) {
  if (ret == kCannotAllocate) back_end.SetLastError(qv::shared::Translate("Cannot allocate memory."));
}

QueryAnswer InternalQuery(LegacyBackEnd& back_end, std::string_view sql, LONG rows, LONG data_length,
                          bool want_data) {
  OutText structure;
  OutText data(want_data ? "q" : "");
  LONG max_rows = rows, length = data_length, structure_length = 0, ret = 0;
  Check(back_end.Link()->RunQuery(Wide(sql), &max_rows, 0, &structure, &data, &length, &structure_length, &ret));
  // A non-zero ret is returned, not raised, so callers test it before they read the data.
  NoteAllocationFailure(back_end, ret);
  return {ret, data.Utf8(), length};
}

std::vector<std::vector<std::string>> ReadRows(std::string_view data, int columns) {
  std::vector<std::vector<std::string>> rows;
  qv::shared::TQvFileRec reader(true);
  reader.OpenString(data);
  while (reader.ReadRecord()) {
    std::vector<std::string>& row = rows.emplace_back();
    // Attributes are numbered from 1 while the vector starts at 0, so attribute "1" is row[0].
    for (int column = 1; column <= columns; ++column) row.push_back(reader.GetAttr(std::to_string(column)));
  }
  return rows;
}

}  // namespace qv::flatapi::legacy_calls
