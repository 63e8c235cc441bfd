/*
 * Finds titles that end at a word boundary and swaps them for new ones. ReplaceTitles walks the
 * paired lists, decides for each entry whether it applies, and leaves the work to
 * ReplaceAllTitles, which repeats TitlePos on the text that remains. The constructor cuts both
 * lists to one length, so a single index is valid in either.
 */
#include "shared/text/title_replacer.h"

namespace qv::shared {
namespace {

template <typename Ch>
std::size_t TitlePosImpl(std::basic_string_view<Ch> text, std::basic_string_view<Ch> title) {
  if (title.empty()) return 0;
  const std::size_t at = text.find(title);
  if (at == std::basic_string_view<Ch>::npos) return 0;
  const std::size_t after = at + title.size();
  if (after == text.size()) return at + 1;
  const Ch next = text[after];
  // Codes 32 to 64 include the digits, so "App" is found in "App2" but not in "Apps".
  const bool word_end = next == Ch('\t') || next == Ch('\n') || next == Ch('\r') || (next >= Ch(32) && next <= Ch(64));
  return word_end ? at + 1 : 0;
}

}  // namespace

std::size_t TitlePos(std::string_view text, std::string_view title) { return TitlePosImpl(text, title); }
std::size_t TitlePos(std::u16string_view text, std::u16string_view title) { return TitlePosImpl(text, title); }

template <typename Ch>
TQvReplaceTitleObjectT<Ch>::TQvReplaceTitleObjectT(std::vector<String> old_titles, std::vector<String> new_titles)
    : old_titles_(std::move(old_titles)), new_titles_(std::move(new_titles)) {
  const std::size_t n = old_titles_.size() < new_titles_.size() ? old_titles_.size() : new_titles_.size();
  old_titles_.resize(n);
  new_titles_.resize(n);
}

template <typename Ch>
auto TQvReplaceTitleObjectT<Ch>::ReplaceAllTitles(View text, View old_title, View new_title) -> String {
  std::size_t pos = TitlePos(text, old_title);
  if (pos == 0) return String(text);
  String result;
  View rest = text;
  while (pos != 0) {
    result.append(rest.substr(0, pos - 1));
    result.append(new_title);
    // pos counts from 1, so the title starts at pos - 1. Dropping everything through the old title
    // means the inserted one is not searched again; a new title that contains the old one cannot
    // cause an endless loop.
    rest = rest.substr(pos - 1 + old_title.size());
    pos = TitlePos(rest, old_title);
  }
  result.append(rest);
  return result;
}

template <typename Ch>
auto TQvReplaceTitleObjectT<Ch>::ReplaceTitles(View text) const -> String {
  String result(text);
  if (old_titles_.empty() || text.empty()) return result;
  const std::size_t n = new_titles_.size();
  // Looks at the original text and not at result, so a replacement made by an earlier entry does
  // not block a later one. The bound covers the i + 1 probe at the end of a list of odd length.
  auto contains = [&](std::size_t i) { return i < n && TitlePos(text, View(new_titles_[i])) > 0; };
  for (std::size_t i = 0; i < n; ++i) {
    // A text that already names one of a pair of new titles is left alone,
    // so that titles are never replaced twice.
    if (contains(i)) continue;
    // Entries pair up as 0 with 1, 2 with 3 and so on.
    if (i % 2 == 1 && contains(i - 1)) continue;
    if (i % 2 == 0 && contains(i + 1)) continue;
    if (TitlePos(text, View(old_titles_[i])) > 0) result = ReplaceAllTitles(result, old_titles_[i], new_titles_[i]);
  }
  return result;
}

// The member templates are defined in this source file, so the character types used elsewhere must
// be instantiated here.
template class TQvReplaceTitleObjectT<char>;
template class TQvReplaceTitleObjectT<char16_t>;

const TQvReplaceTitleObject& TitleReplacer() {
  static const TQvReplaceTitleObject instance;
  return instance;
}

const TQvReplaceTitleObjectW& TitleReplacerW() {
  static const TQvReplaceTitleObjectW instance;
  return instance;
}

}  // namespace qv::shared
