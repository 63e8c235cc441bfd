/*
 * Keeps headers as whole text lines in a vector and finds one by scanning from the front, so the
 * first match wins. Setting, deleting and reading share one matching test, and the numeric getter
 * builds on the text getter. A change or removal touches a single line, so later lines of the same
 * name stay as they are.
 */
#include "transport/request/header_list.h"

#include <charconv>

#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace qv::transport {
namespace {

// The line is of the header `name`: it begins with the name, and the name
// is the whole of what comes before the colon (so "X-QV-ID" does not find
// "X-QV-IDX: ...").
bool IsLineOf(std::u16string_view line, std::u16string_view name) {
  if (line.size() < name.size() || !qv::text::EqualsNoCase(line.substr(0, name.size()), name)) return false;
  std::u16string_view rest = line.substr(name.size());
  while (!rest.empty() && (rest.front() == u' ' || rest.front() == u'\t')) rest.remove_prefix(1);
  // A bare name with no colon matches too, and "X-A : 1" matches "X-A" because the blanks were
  // skipped.
  return rest.empty() || rest.front() == u':';
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

void SetHeader(HeaderLines& lines, std::u16string_view name, std::u16string_view value) {
  // The new line is complete before an element is replaced, so value may point into the very line
  // it replaces.
  std::u16string line = std::u16string(name) + u": " + std::u16string(value);
  for (std::u16string& existing : lines) {
    if (IsLineOf(existing, name)) {
      existing = std::move(line);
      return;
    }
  }
  lines.push_back(std::move(line));
}

void DeleteHeader(HeaderLines& lines, std::u16string_view name) {
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    if (IsLineOf(*it, name)) {
      // The erase invalidates the iterator, so the loop must end here.
      lines.erase(it);
      return;
    }
  }
}

std::u16string HeaderValue(const HeaderLines& lines, std::u16string_view name) {
  for (const std::u16string& line : lines) {
    if (!IsLineOf(line, name)) continue;
    const std::size_t colon = line.find(u':');
    // The first colon ends the name, so a value such as "host:80" keeps its own.
    return colon == std::u16string::npos ? std::u16string() : std::u16string(Trim(std::u16string_view(line).substr(colon + 1)));
  }
  return {};
}

std::int64_t HeaderNumber(const HeaderLines& lines, std::u16string_view name) {
  const std::string text = qv::text::Utf16ToUtf8(HeaderValue(lines, name));
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "12" gives 12, while "12 KB", "+5", an empty text or an
  // overflow gives 0.
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace qv::transport
