/*
 * Turns a late-bound record set into record text and hands finished text to a caller's buffer.
 * ColumnsText and RowsText read the record set property by property into a vector of values, which
 * WriteNumbered adds to a writer as one record. RowsText keeps one writer for all rows, so the
 * text it returns is the run of records written so far.
 */
#include "flatapi/entity_model/query_records.h"

#include <vector>

#include "flatapi/late_binding/late_call.h"
#include "shared/frec/file_rec.h"
#include "shared/text/dbcs.h"
#include "shared/text/utf8_chars.h"

namespace qv::flatapi {

// With text "abcdef" and *length 4 the buffer receives "abc" and a NUL, and *length becomes 7.
void CopyWithLength(char* buffer, std::int32_t* length, std::string_view text) {
  if (buffer) {
    // The strict comparison leaves room for the NUL: 6 bytes of text need a length of at least 7.
    // Without a positive length there is no bound, so the buffer must hold text.size() + 1 bytes.
    const bool whole = !length || *length <= 0 || text.size() < static_cast<std::size_t>(*length);
    const std::string written =
        whole ? std::string(text) : qv::shared::LeftStrDBCS(text, static_cast<std::size_t>(*length) - 1);
    written.copy(buffer, written.size());
    buffer[written.size()] = '\0';
  }
  // Written after the copy, which still needs the caller's value; a call with a null buffer thus
  // learns the size to allocate.
  if (length) *length = static_cast<std::int32_t>(text.size() + 1);
}

namespace {

// Items named after their 1-based position; length prefixes off, so every
// value is quoted and the text reads the same whatever a value holds.
std::string WriteNumbered(qv::shared::TQvFileRec& writer, const std::vector<std::string>& values) {
  // RowsText passes the same writer for row after row, so the items of the row before must go
  // first.
  writer.ClearAttrs();
  for (std::size_t i = 0; i < values.size(); ++i) writer.AddAttr(std::to_string(i + 1), values[i]);
  writer.WriteRecord();
  return writer.GetString();
}

}  // namespace

std::string ColumnsText(IDispatch* records, long columns) {
  std::vector<std::string> values;
  for (long column = 0; column < columns; ++column) {
    const Variant at = Variant::Int(column);
    values.push_back(GetProperty(records, u"ColName", {at}).AsText() + " : " +
                     std::to_string(GetProperty(records, u"ColType", {at}).AsInt()) + " : " +
                     std::to_string(GetProperty(records, u"ColSize", {at}).AsInt()));
  }
  qv::shared::TQvFileRec writer(false);
  writer.OpenString("");
  return WriteNumbered(writer, values);
}

std::string RowsText(IDispatch* records, long columns, long count, bool whole_values) {
  // A negative column count becomes 0 here, since the cast would otherwise ask for a huge vector.
  std::vector<bool> as_length(static_cast<std::size_t>(columns > 0 ? columns : 0), false);
  if (!whole_values) {
    // Types belong to the columns, so they are read once before the rows.
    for (long column = 0; column < columns; ++column)
      as_length[static_cast<std::size_t>(column)] =
          GetProperty(records, u"ColType", {Variant::Int(column)}).AsInt() == kMemoColumnType;
  }
  qv::shared::TQvFileRec writer(false);
  writer.OpenString("");
  for (long position = 0; position < count; ++position) {
    // FieldValue reads from the row Position selects, so this comes before the column loop.
    PutProperty(records, u"Position", Variant::Int(position));
    std::vector<std::string> values;
    for (long column = 0; column < columns; ++column) {
      std::string value = GetProperty(records, u"FieldValue", {Variant::Int(column)}).AsText();
      // Counts characters, not bytes: "añb" takes 4 bytes in UTF-8 and is written as "3".
      if (as_length[static_cast<std::size_t>(column)]) value = std::to_string(qv::shared::Utf8CharCount(value));
      values.push_back(std::move(value));
    }
    WriteNumbered(writer, values);
  }
  return writer.GetString();
}

std::string NumberedRecord(std::initializer_list<std::string_view> values) {
  qv::shared::TQvFileRec writer(false);
  writer.OpenString("");
  return WriteNumbered(writer, std::vector<std::string>(values.begin(), values.end()));
}

std::string NumberedRecord(const std::vector<std::string>& values) {
  qv::shared::TQvFileRec writer(false);
  writer.OpenString("");
  return WriteNumbered(writer, values);
}

}  // namespace qv::flatapi
