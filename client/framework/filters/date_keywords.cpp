/*
 * Finds the date keyword for a word by going through a fixed table and comparing with both the
 * display word and the fixed word, ignoring case. The first match wins, and its place in the table
 * tells a day from a period.
 */
#include "client/framework/filters/date_keywords.h"

#include "client/core/text/string_table.h"
#include "platform/automation/types.h"
#include "platform/text/case.h"

namespace qv::filters {
namespace {

struct Entry {
  UINT displayId;
  std::u16string_view fixedWord;
};

// The three days come first; the rest are periods.
constexpr Entry kKeywords[] = {
    {609, u"Today"},         {610, u"Yesterday"}, {611, u"Tomorrow"},      {601, u"ThisWeek"},
    {602, u"PreviousWeek"},  {603, u"NextWeek"},  {604, u"ThisMonth"},     {605, u"PreviousMonth"},
    {606, u"NextMonth"},     {607, u"PreviousYear"}, {600, u"ThisYear"},   {608, u"NextYear"},
};
// Indexes below this are days: Yesterday at 1 is no period, ThisWeek at 3 is one. A further day
// has to go before ThisWeek, with this count raised.
constexpr std::size_t kDayCount = 3;

}  // namespace

std::optional<DateKeyword> FindDateKeyword(std::u16string_view word) {
  for (std::size_t i = 0; i < std::size(kKeywords); ++i) {
    const std::u16string_view display = qv::core::LoadStringResource(kKeywords[i].displayId);
    if (qv::text::EqualsNoCase(word, display) || qv::text::EqualsNoCase(word, kKeywords[i].fixedWord)) {
      return DateKeyword{std::u16string(display), i >= kDayCount};
    }
  }
  return std::nullopt;
}

}  // namespace qv::filters
