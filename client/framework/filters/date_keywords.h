#pragma once
// The words a user writes in square brackets for a date column: three
// days (Today, Yesterday, Tomorrow) and nine periods. Each has a display
// word from the string table and a fixed English word; either is accepted
// and the display word is what the condition keeps.
#include <optional>
#include <string>
#include <string_view>

namespace qv::filters {

struct DateKeyword {
  std::u16string displayWord;
  bool period = false;
};

// The keyword a word names (without its brackets, any case), if any.
std::optional<DateKeyword> FindDateKeyword(std::u16string_view word);

}  // namespace qv::filters
