#pragma once
// Text helpers of the dialogs: dates as the user writes them, and splitting
// at any of several delimiters.
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/types.h"

namespace qv::dialogs {

// The date and time in the user's locale; false when the text is none.
bool TryTextToDateTime(std::string_view text, DATE& value);

// 1 when A is later, -1 when earlier, 0 when equal; a text that is no date
// sorts before one that is (two such texts are equal).
int CompareDateTexts(std::string_view a, std::string_view b);

// Blanks and control characters removed from both ends; a multi-byte
// character at the end is kept whole.
std::string TrimBoth(std::string_view text);

// The list emptied, then the text's parts between any of the delimiter
// characters (whole characters: a multi-byte one is never split). An empty
// delimiter text leaves the list empty.
void SplitStringMulti(std::string_view text, std::string_view delimiters, std::vector<std::string>& list);

}  // namespace qv::dialogs

namespace qv::dialogs {

// The day in the user's locale's short date form; empty when the month,
// day and year make no date.
std::string ShortDateText(int month, int day, int year);

}  // namespace qv::dialogs
