/*
 * Checks names against exclude patterns and writes filters back as text. With flags 0x11, path
 * "src\" and name "*.cpp" the text is "-R <src\*.cpp>"; a list joins such texts with commas.
 */
#include "client/core/files/explore_filter.h"

#include "client/core/files/match_pattern.h"

namespace NAuxiliary {

bool CFileExploreFilter::IsExcluded(const std::u16string& name) const {
  for (const std::u16string& pattern : excludes_) {
    if (MatchPattern(pattern, name)) return true;
  }
  return false;
}

std::u16string CFileExploreFilter::GetText() const {
  struct Option {
    unsigned bits;
    const char16_t* text;
  };
  // R before r: R stands for both of its bits.
  static constexpr Option kOptions[] = {{kFilterAllBelow | kFilterRecursive, u"-R "},
                                        {kFilterRecursive, u"-r "},
                                        {kFilterMark, u"-s "},
                                        {kFilterMarkFiles, u"-n "},
                                        {kFilterNoEmpty, u"-f "}};
  std::u16string text;
  unsigned left = flags_;
  for (const Option& option : kOptions) {
    // R is tested by its own bit, since testing both would turn a plain r into R. Flags 0x01 give
    // "-r"; 0x11 gives "-R", and clearing both bits keeps "-r" from following.
    const unsigned test = option.bits == (kFilterAllBelow | kFilterRecursive) ? kFilterAllBelow : option.bits;
    if (left & test) {
      text += option.text;
      left &= ~option.bits;
    }
  }
  while (!text.empty() && text.back() == u' ') text.pop_back();
  if (!text.empty()) text += u' ';
  text += u'<';
  text += path_;
  text += name_;
  if (!excludes_.empty()) {
    // The space parts the excludes from a path or name; with both empty and one exclude "*.tmp"
    // the brackets hold "-x *.tmp".
    if (!path_.empty() || !name_.empty()) text += u' ';
    text += u"-x ";
    for (std::size_t i = 0; i < excludes_.size(); ++i) {
      if (i) text += u',';
      text += excludes_[i];
    }
  }
  text += u'>';
  return text;
}

std::u16string CFileExploreFilterList::GetText() const {
  std::u16string text;
  for (std::size_t i = 0; i < filters_.size(); ++i) {
    if (i) text += u',';
    text += filters_[i].GetText();
  }
  return text;
}

}  // namespace NAuxiliary
