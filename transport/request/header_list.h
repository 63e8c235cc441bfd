#pragma once
// Header lines "Name: value" of a request or an answer, looked up by a
// name at the start of the line (letter case aside).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::transport {

using HeaderLines = std::vector<std::u16string>;

// Replaces the first line of the name with name + ": " + value, or appends
// one.
void SetHeader(HeaderLines& lines, std::u16string_view name, std::u16string_view value);
// Removes the first line of the name.
void DeleteHeader(HeaderLines& lines, std::u16string_view name);
// The trimmed text after the first ":" of the first line of the name, or "".
std::u16string HeaderValue(const HeaderLines& lines, std::u16string_view name);
// The value as a whole decimal number; 0 when it is none (or missing).
std::int64_t HeaderNumber(const HeaderLines& lines, std::u16string_view name);

}  // namespace qv::transport
