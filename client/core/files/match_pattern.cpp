#include "client/core/files/match_pattern.h"

#include <vector>

namespace NAuxiliary {

namespace {

// Letters of the C locale only, whatever the process's locale.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

}  // namespace

bool MatchPattern(std::u16string_view pattern, std::u16string_view name) {
  // Row i holds, for every j, whether pattern[i..] matches name[j..]; built
  // from the end of the pattern so that patterns with many stars from
  // outside cost time in proportion to pattern times name, not more.
  const std::size_t n = name.size();
  std::vector<char> next(n + 1, 0);
  next[n] = 1;
  std::vector<char> row(n + 1, 0);
  for (std::size_t i = pattern.size(); i-- > 0;) {
    const char16_t p = pattern[i];
    for (std::size_t j = n + 1; j-- > 0;) {
      bool match = false;
      if (p == u'*') {
        match = next[j] || (j < n && row[j + 1]);
      } else if (p == u'?') {
        match = (j < n && next[j + 1]) || next[j];
      } else {
        match = j < n && Upper(p) == Upper(name[j]) && next[j + 1];
      }
      row[j] = match;
    }
    next.swap(row);
  }
  return next[0] != 0;
}

}  // namespace NAuxiliary
