#pragma once
// Small text and date routines of general use.
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/types.h"

namespace qv::shared {

// "hh:mm:ss", two digits each; empty for a date outside the calendar.
std::string TimeToHMS(DATE value);
// "m/d/yyyy" without leading zeros; empty for the zero date. A year from
// 1900 to 1929 is written 100 years later, as two-digit years were read.
std::string DateToMDY(DATE value);

// Codes 9 to 13 and the blank.
inline bool IsSpaceChar(char c) { return c == ' ' || (c >= 9 && c <= 13); }
inline bool IsSpaceChar(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }

// Empty, or only tabs, line feeds, carriage returns and blanks.
bool IsBlank(std::string_view text);
bool IsBlank(std::u16string_view text);

// Clears the list; with a delimiter of exactly one character adds the
// pieces between delimiters (a delimiter at the end gives a last empty
// piece); any other delimiter leaves the list empty.
void SplitString(std::string_view text, std::string_view delimiter, std::vector<std::string>& list);

// The text; empty for null.
std::string PCharToStr(const char* text);
std::u16string PCharToStr(const char16_t* text);

inline int MinInt(int a, int b) { return a < b ? a : b; }

inline const char* BoolToYN(bool value) { return value ? "Y" : "N"; }

}  // namespace qv::shared
