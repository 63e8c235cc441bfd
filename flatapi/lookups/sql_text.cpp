/*
 * Builds the pieces of the lookups' statements and filters, and runs a statement through a command
 * object taken from the connection for each call.
 */
#include "flatapi/lookups/sql_text.h"

#include "flatapi/late_binding/late_call.h"
#include "platform/text/utf.h"
#include "shared/text/filter_quote.h"

namespace qv::flatapi {

// The text O'Neil becomes 'O''Neil', and an empty text becomes ''.
std::string SqlLiteral(std::string_view text) {
  std::string literal = "'";
  for (const char c : text) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  return literal + "'";
}

std::string SqlInteger(long value) { return std::to_string(value); }

std::string FilterValue(std::string_view text) {
  return qv::text::Utf16ToUtf8(qv::shared::QuoteFilterText(qv::text::Utf8ToUtf16(text)));
}

Variant RunSql(IDispatch* connection, const std::string& sql) {
  const Variant command = GetObjectProperty(connection, u"Command");
  // The text must be in place before Execute, which takes no arguments.
  PutProperty(command.AsObject(), u"CommandText", Variant::Text(sql));
  return CallMethod(command.AsObject(), u"Execute");
}

long RecordCount(const Variant& records) { return GetProperty(records.AsObject(), u"RecordCount").AsInt(); }

Variant FieldAt(const Variant& records, long position, const char* column) {
  // Moves the record set's own position, which stays there afterwards, so FieldValue must be read
  // after this line.
  PutProperty(records.AsObject(), u"Position", Variant::Int(position));
  return GetProperty(records.AsObject(), u"FieldValue", {Variant::Text(column)});
}

}  // namespace qv::flatapi
