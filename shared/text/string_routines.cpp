/*
 * Formats automation dates as text and offers small helpers for blank tests, splitting and null
 * pointers. Both date functions convert through VariantTimeToSystemTime and return an empty string
 * when it fails.
 */
#include "shared/text/string_routines.h"

#include <cstdio>

#include "platform/automation/oledate.h"

namespace qv::shared {

std::string TimeToHMS(DATE value) {
  SYSTEMTIME t{};
  if (!VariantTimeToSystemTime(value, &t)) return {};
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", static_cast<unsigned>(t.wHour),
                static_cast<unsigned>(t.wMinute), static_cast<unsigned>(t.wSecond));
  return buffer;
}

std::string DateToMDY(DATE value) {
  // Day zero of the automation calendar is 30 December 1899, which would otherwise print as
  // "12/30/1899".
  if (value == 0.0) return {};
  SYSTEMTIME t{};
  if (!VariantTimeToSystemTime(value, &t)) return {};
  unsigned year = t.wYear;
  // 1905 becomes 2005, while 1930 stays as it is.
  if (year >= 1900 && year <= 1929) year += 100;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%u/%u/%u", static_cast<unsigned>(t.wMonth), static_cast<unsigned>(t.wDay),
                year);
  return buffer;
}

namespace {

template <typename Ch>
bool IsBlankImpl(std::basic_string_view<Ch> text) {
  for (Ch c : text)
    if (c != Ch('\t') && c != Ch('\n') && c != Ch('\r') && c != Ch(' ')) return false;
  return true;
}

}  // namespace

bool IsBlank(std::string_view text) { return IsBlankImpl(text); }
bool IsBlank(std::u16string_view text) { return IsBlankImpl(text); }

void SplitString(std::string_view text, std::string_view delimiter, std::vector<std::string>& list) {
  // The list is emptied before the text is read, so the text must not be a view into one of its
  // elements.
  list.clear();
  if (delimiter.size() != 1) return;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(delimiter[0], from);
    if (at == std::string_view::npos) break;
    list.emplace_back(text.substr(from, at - from));
    from = at + 1;
  }
  // Added even when empty: an empty text gives one empty piece, and "a,,b" gives "a", "" and "b".
  list.emplace_back(text.substr(from));
}

std::string PCharToStr(const char* text) { return text ? std::string(text) : std::string(); }
std::u16string PCharToStr(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace qv::shared
