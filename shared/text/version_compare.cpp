/*
 * Compares two version texts number by number, or as text without regard to case when a compared
 * part of either is not an integer. Parts fills arrays that start at zero, so a missing part
 * counts as 0 and "2" equals "2.0" with "." as delimiter. Parts beyond the wanted number are
 * neither parsed nor compared.
 */
#include "shared/text/version_compare.h"

#include <array>
#include <charconv>
#include <compare>

#include "platform/text/case.h"

namespace qv::shared {
namespace {

// An optional sign and decimal digits, blanks allowed before them; within
// 32 bits.
bool ParsePart(std::string_view text, long long& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  text.remove_prefix(i);
  // from_chars accepts a minus sign but not a plus.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  int parsed = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole piece must be used up, so "3b" fails, as does a number too large for int.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

// False when a compared part is not an integer.
bool Parts(std::string_view text, std::string_view delimiter, std::size_t wanted, std::array<long long, 4>& parts) {
  parts.fill(0);
  std::size_t index = 0;
  std::size_t from = 0;
  while (index < wanted) {
    // An empty delimiter would be found at every position without moving on, so the whole text is
    // taken as one part.
    std::size_t at = delimiter.empty() ? std::string_view::npos : text.find(delimiter, from);
    const std::string_view piece = text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    if (!ParsePart(piece, parts[index])) return false;
    ++index;
    if (at == std::string_view::npos) break;
    from = at + delimiter.size();
  }
  return true;
}

}  // namespace

int CompareVersionStrings(std::string_view a, std::string_view b, std::string_view delimiter, bool four_parts) {
  const auto text_order = qv::text::CompareNoCase(a, b);
  const int fallback = text_order < 0 ? -1 : (text_order > 0 ? 1 : 0);
  const std::size_t wanted = four_parts ? 4 : 2;
  std::array<long long, 4> pa{};
  std::array<long long, 4> pb{};
  if (!Parts(a, delimiter, wanted, pa) || !Parts(b, delimiter, wanted, pb)) return fallback;
  // By number 10.1 comes after 9.5, which text order would reverse.
  for (std::size_t i = 0; i < wanted; ++i) {
    if (pa[i] < pb[i]) return -1;
    if (pa[i] > pb[i]) return 1;
  }
  return 0;
}

}  // namespace qv::shared
