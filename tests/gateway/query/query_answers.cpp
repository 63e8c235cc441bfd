/*
 * Writes query results as nested records of named, length-prefixed values, and answers calls from
 * a prepared script. ColumnsText and RowsText build their parts with RecordOf; RunQueryAnswer
 * sends both as reply values, while QueryResultFile wraps them in one record and sends it as a
 * file. QueryScript maps statements to tables and notes each request it handles, with one lock
 * over both.
 */
#include "tests/gateway/query/query_answers.h"

#include <cstdint>
#include <cstdio>

#include "platform/text/utf.h"

namespace qv::gateway {
namespace {

// The product error 1002 as the server sends it, an HRESULT.
constexpr long long kUnknownStatement = static_cast<std::int32_t>(0x80040000u + 1002);

// An empty value is written as nothing at all, as the server writes it.
std::u16string LengthPrefixed(const std::u16string& value) {
  if (value.empty()) return value;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "\\%08X\\", static_cast<unsigned>(value.size()));
  std::u16string out;
  for (const char* c = prefix; *c; ++c) out += static_cast<char16_t>(*c);
  return out + value;
}

std::u16string Number(long value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

}  // namespace

// The items A = "xy" and B = "" give {A:\00000002\xy,B:}. A value may itself be a record; its
// length then covers the whole inner record, braces included.
std::u16string RecordOf(const std::vector<std::pair<std::u16string, std::u16string>>& items) {
  std::u16string record = u"{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) record += u',';
    record += items[i].first + u':' + LengthPrefixed(items[i].second);
  }
  return record + u'}';
}

std::u16string ColumnsText(const QueryTable& table) {
  std::vector<std::pair<std::u16string, std::u16string>> items;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const QueryColumn& c = table.columns[i];
    items.emplace_back(u"C" + Number(static_cast<long>(i)),
                       RecordOf({{u"NAME", c.name}, {u"TYPE", Number(c.type)}, {u"SIZE", Number(c.size)}}));
  }
  return RecordOf(items);
}

// The records of the rows follow each other without a separator, and a table without rows gives an
// empty text.
std::u16string RowsText(const QueryTable& table) {
  std::u16string rows;
  for (const auto& row : table.rows) {
    std::vector<std::pair<std::u16string, std::u16string>> items;
    for (std::size_t i = 0; i < row.size(); ++i) items.emplace_back(u"V" + Number(static_cast<long>(i)), row[i]);
    rows += RecordOf(items);
  }
  return rows;
}

Answer RunQueryAnswer(const QueryTable& table, long rowsAffected) {
  return Answer()
      .Int(static_cast<long long>(table.rows.size()))
      .Int(rowsAffected)
      .Text(ColumnsText(table))
      .Text(RowsText(table));
}

Exchange QueryResultFileOfText(std::string utf8) {
  Exchange exchange = Answer().Text(u"").ToExchange();
  exchange.file = FilePart::Bytes(std::move(utf8));
  return exchange;
}

Exchange QueryResultFile(const QueryTable& table, std::optional<long> truncationStatus) {
  std::vector<std::pair<std::u16string, std::u16string>> items{{u"FIELDS", ColumnsText(table)},
                                                                {u"DATA", RowsText(table)}};
  if (truncationStatus) items.emplace_back(u"EXEC_QUERY_STATUS", Number(*truncationStatus));
  // Lengths are set before the conversion to UTF-8, so they count UTF-16 units and not bytes of
  // the file: an é counts as 1 though it takes 2 bytes.
  return QueryResultFileOfText(text::Utf16ToUtf8(RecordOf(items)));
}

void QueryScript::Answer(std::u16string statement, QueryTable table, long rowsAffected) {
  const std::lock_guard guard(lock_);
  // A second answer for the same statement replaces the first.
  answers_[std::move(statement)] = {std::move(table), rowsAffected};
}

Reply QueryScript::Handle(const Call& call) {
  Seen seen{call.TextInput(0), call.IntInput(1), call.inputs.size() > 2 ? call.inputs[2].text : u"", call.TextInput(3)};
  const std::lock_guard guard(lock_);
  // Noted before the lookup, so Requests also shows statements that had no answer. The lookup
  // needs the exact text, and the lock is held until the reply is built because found points into
  // the map.
  seen_.push_back(seen);
  const auto found = answers_.find(seen.statement);
  if (found == answers_.end()) return Answer::Error(kUnknownStatement, u"Unknown statement");
  return RunQueryAnswer(found->second.first, found->second.second);
}

std::vector<QueryScript::Seen> QueryScript::Requests() const {
  // The list is copied under the lock, so the caller can read it while further calls come in.
  const std::lock_guard guard(lock_);
  return seen_;
}

}  // namespace qv::gateway
