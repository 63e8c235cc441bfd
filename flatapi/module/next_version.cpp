/*
 * Splits a dotted version into numbers, adds one to the last, carries leftwards and joins the
 * parts again. Parsing refuses malformed text first, so the carry works on at least three
 * non-negative numbers.
 */
#include "flatapi/module/next_version.h"

#include <cstddef>
#include <vector>

#include "shared/text/exception.h"
#include "shared/text/translate.h"

namespace qv::flatapi {
namespace {

constexpr long kPartLimit = 1000;
constexpr std::size_t kLeastParts = 3;
// No version part has more digits than this before it is refused, so the
// arithmetic below cannot overflow.
constexpr std::size_t kMostDigits = 9;

[[noreturn]] void WrongVersion(std::string_view current) {
  throw qv::shared::Exception("Wrong version string: " + std::string(current));
}

std::vector<long> PartsOf(std::string_view current) {
  std::vector<long> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = current.find('.', start);
    const std::string_view part =
        current.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty part means empty input, a leading or trailing dot, or two dots in a row.
    if (part.empty() || part.size() > kMostDigits) WrongVersion(current);
    long value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') WrongVersion(current);
      value = value * 10 + (c - '0');
    }
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() < kLeastParts) WrongVersion(current);
  return parts;
}

}  // namespace

std::string NextVersion(std::string_view current) {
  std::vector<long> parts = PartsOf(current);
  std::size_t at = parts.size() - 1;
  ++parts[at];
  // 1.999.999 becomes 1.999.1000, then 1.1000.1, then 2.1.1; 999.999.999 carries into the first
  // part and throws.
  while (parts[at] >= kPartLimit) {
    if (at == 0) throw qv::shared::Exception(qv::shared::Translate("Version string exceeds maximum limit"));
    parts[at] = 1;
    --at;
    ++parts[at];
  }
  std::string next;
  // Leading zeros are not kept: 1.01.001 gives 1.1.2.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) next += '.';
    next += std::to_string(parts[i]);
  }
  return next;
}

}  // namespace qv::flatapi
