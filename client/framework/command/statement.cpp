/*
 * Reads a statement by plain text search, without parsing it, to find its kind, its placeholders
 * and its target table, and to rewrite a select for other columns. ClassifyStatement picks the
 * kind first; the matching table reader is then given the upper-cased text. The functions keep no
 * state and work on views, returning copies where text is produced.
 */
#include "client/framework/command/statement.h"

#include "platform/text/case.h"

namespace {

constexpr std::u16string_view kFilterMarker = u"[Filter]";

bool StartsNoCase(std::u16string_view text, std::u16string_view word) {
  return text.size() >= word.size() && qv::text::EqualsNoCase(text.substr(0, word.size()), word);
}

// The text must be longer than the marker, so "[Filter]" alone is not a filter.
bool IsFilterText(std::u16string_view text) { return text.size() > kFilterMarker.size() && StartsNoCase(text, kFilterMarker); }

// From `from` on: the word up to the next blank, one of `stops`, or the end.
std::u16string WordAt(std::u16string_view text, std::size_t from, std::u16string_view stops) {
  while (from < text.size() && text[from] == u' ') ++from;
  // In "INSERT INTO ORDERS (ID)" the search for "INTO" ends at 11; the blank there is skipped, the
  // word starts at 12 and the blank at 18 ends it, giving "ORDERS".
  std::size_t end = from;
  while (end < text.size() && text[end] != u' ' && stops.find(text[end]) == std::u16string_view::npos) ++end;
  return std::u16string(text.substr(from, end - from));
}

std::optional<std::u16string> TableAfter(std::u16string_view upperText, std::u16string_view word,
                                         std::u16string_view stops) {
  const std::size_t at = upperText.find(word);
  if (at == std::u16string_view::npos) return std::nullopt;
  // A word with nothing after it gives an empty name, which differs from the nullopt for a missing
  // word.
  return WordAt(upperText, at + word.size(), stops);
}

}  // namespace

StatementKind ClassifyStatement(std::u16string_view text) {
  if (IsFilterText(text)) return StatementKind::kSelect;
  // A keyword has six letters and needs at least one more character, so "SELECT" alone is kOther.
  if (text.size() < 7) return StatementKind::kOther;
  const struct {
    std::u16string_view word;
    StatementKind kind;
  } words[] = {{u"SELECT", StatementKind::kSelect},
               {u"UPDATE", StatementKind::kUpdate},
               {u"DELETE", StatementKind::kDelete},
               {u"INSERT", StatementKind::kInsert}};
  // The keyword must be at the very start; a leading blank makes the statement kOther.
  for (const auto& w : words)
    if (StartsNoCase(text, w.word)) return w.kind;
  return StatementKind::kOther;
}

LONG CountPlaceholders(std::u16string_view text) {
  if (text.size() <= kFilterMarker.size() || StartsNoCase(text, kFilterMarker)) return 0;
  const std::size_t where = text.find(u"WHERE");
  std::size_t at = where == std::u16string_view::npos ? 0 : where + 5;
  bool quoted = false;
  LONG count = 0;
  for (; at < text.size(); ++at) {
    const char16_t c = text[at];
    if (c == u'\'') {
      // A doubled quote inside a literal flips the flag twice, so the literal still counts as
      // quoted. "WHERE B = :1 AND C = 'x:y'" gives 1.
      quoted = !quoted;
    } else if (!quoted && (c == u':' || c == u'?')) {
      ++count;
    }
  }
  return count;
}

std::optional<std::u16string> InsertTable(std::u16string_view upperText) {
  // The bracket is a stop because a column list may follow the name directly: "INTO T(A)" gives
  // "T".
  return TableAfter(upperText, u"INTO", u"(");
}

std::optional<std::u16string> DeleteTable(std::u16string_view upperText) {
  return TableAfter(upperText, u"FROM", u"");
}

std::u16string UpdateTable(std::u16string_view upperText) {
  const std::size_t blank = upperText.find(u' ');
  if (blank == std::u16string_view::npos) return {};
  return WordAt(upperText, blank, u"");
}

std::u16string NarrowedSelect(std::u16string_view statement, std::u16string_view columns) {
  const std::size_t from = statement.find(u"FROM");
  if (from == std::u16string_view::npos) return std::u16string(statement);
  std::u16string narrowed = u"SELECT ";
  narrowed += columns;
  narrowed += u' ';
  narrowed += statement.substr(from);
  return narrowed;
}
