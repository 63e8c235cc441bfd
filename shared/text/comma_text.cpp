/*
 * Writes a list of texts as one comma-separated text and splits such a text again. The two
 * directions depend on each other: whatever ends an unquoted entry in IsSeparator must make
 * NeedsQuotes ask for quotes, or an entry would come back in pieces.
 */
#include "shared/text/comma_text.h"

namespace qv::shared {
namespace {

bool NeedsQuotes(std::u16string_view entry) {
  // Quoting an empty entry keeps a list of one empty text, written as "", apart from an empty
  // list, written as nothing.
  if (entry.empty()) return true;
  for (char16_t c : entry) {
    if (c <= u' ' || c == u',' || c == u'"') return true;
  }
  return false;
}

bool IsSeparator(char16_t c) { return c <= u' ' || c == u','; }

}  // namespace

std::u16string JoinCommaText(const std::vector<std::u16string>& entries) {
  std::u16string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) text += u',';
    const std::u16string& entry = entries[i];
    if (!NeedsQuotes(entry)) {
      text += entry;
      continue;
    }
    text += u'"';
    for (char16_t c : entry) {
      // The entry a"b is written as "a""b".
      if (c == u'"') text += u'"';
      text += c;
    }
    text += u'"';
  }
  return text;
}

std::vector<std::u16string> SplitCommaText(std::u16string_view text) {
  std::vector<std::u16string> entries;
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && text[i] <= u' ') ++i;
  };
  skipBlanks();
  while (i < text.size()) {
    std::u16string entry;
    if (text[i] == u'"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == u'"') {
          // Two quotes in a row stand for one in the entry, and a single one closes it. If the
          // closing quote is missing, the entry runs to the end of the text.
          if (i + 1 < text.size() && text[i + 1] == u'"') {
            entry += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        entry += text[i++];
      }
    } else {
      while (i < text.size() && !IsSeparator(text[i])) entry += text[i++];
    }
    entries.push_back(std::move(entry));
    skipBlanks();
    // The comma is optional, so "a b" gives two entries. In "a,,b" the second comma meets an empty
    // unquoted entry, which is stored before that comma is consumed here; this also keeps the loop
    // moving.
    if (i < text.size() && text[i] == u',') {
      ++i;
      skipBlanks();
      // A comma at the very end stands for one more, empty entry.
      if (i == text.size()) entries.emplace_back();
    }
  }
  return entries;
}

}  // namespace qv::shared
