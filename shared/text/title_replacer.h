#pragma once
// Replacement of product titles inside user-visible texts. Entry i of the
// old titles is replaced by entry i of the new titles, but only where the
// title stands as a word of its own (see TitlePos).
#include <string>
#include <string_view>
#include <vector>

namespace qv::shared {

// Position (from 1) of the first occurrence of `title` in `text` when that
// occurrence ends the text or is followed by a tab, a line break or a
// character from blank to "@"; otherwise 0. Only the first occurrence is
// looked at, so a title glued to a word hides a later free-standing one.
std::size_t TitlePos(std::string_view text, std::string_view title);
std::size_t TitlePos(std::u16string_view text, std::u16string_view title);

template <typename Ch>
class TQvReplaceTitleObjectT {
 public:
  using String = std::basic_string<Ch>;
  using View = std::basic_string_view<Ch>;

  TQvReplaceTitleObjectT() = default;
  // Lists of unequal length keep only their common length, so that every
  // old title has its new one.
  TQvReplaceTitleObjectT(std::vector<String> old_titles, std::vector<String> new_titles);

  String ReplaceTitles(View text) const;
  static String ReplaceAllTitles(View text, View old_title, View new_title);

  const std::vector<String>& OldTitles() const { return old_titles_; }
  const std::vector<String>& NewTitles() const { return new_titles_; }

 private:
  std::vector<String> old_titles_;
  std::vector<String> new_titles_;
};

using TQvReplaceTitleObject = TQvReplaceTitleObjectT<char>;
using TQvReplaceTitleObjectW = TQvReplaceTitleObjectT<char16_t>;

// The process-wide replacers (byte text and UTF-16 text). They start empty
// and nothing in the system fills them, so their replacements leave texts
// as they are.
const TQvReplaceTitleObject& TitleReplacer();
const TQvReplaceTitleObjectW& TitleReplacerW();

}  // namespace qv::shared
