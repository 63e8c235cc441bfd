/*
 * Turns server date texts into the planned-time items and the result folder's name, working on
 * automation dates, whose whole part is the day and whose fraction is the time of day.
 * ServerDateValue reads the texts, MovePlannedTime shifts their sum by the clock difference and
 * splits it again, and RunResultDirName formats one time. No state is kept, and the clock values
 * come from the caller.
 */
#include "client/entities/test_lab/scheduler_stream/planned_time.h"

#include <cstdio>
#include <string>

#include "client/core/text/cbstr.h"
#include "platform/automation/bstr.h"
#include "platform/automation/oledate.h"
#include "platform/automation/variant_convert.h"

namespace qv::test_lab {
namespace {

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

std::u16string NumberText(double value) {
  BSTR text = nullptr;
  if (FAILED(VarBstrFromR8(value, LOCALE_INVARIANT, 0, &text))) return {};
  const CBstr owned(text, false);
  return owned.Str();
}

}  // namespace

DATE ServerDateValue(std::u16string_view text) {
  if (text.empty()) return 0;
  const std::u16string copy(text);
  DATE value = 0;
  // The server writes its dates alike for every user: read them so.
  return SUCCEEDED(VarDateFromStr(copy.c_str(), LOCALE_INVARIANT, 0, &value)) ? value : 0;
}

std::optional<PlannedTime> MovePlannedTime(DATE d, DATE t, DATE localNow, DATE serverNow) {
  const DATE s = d + t;
  // Tested before the shift: afterwards an unplanned 0 would equal the clock difference and pass
  // for a planned time.
  if (s == 0) return std::nullopt;
  const DATE a = s + (localNow - serverNow);
  SYSTEMTIME calendar{};
  if (!VariantTimeToSystemTime(a, &calendar)) return std::nullopt;
  SYSTEMTIME day = calendar;
  day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
  DATE p = 0;
  if (!SystemTimeToVariantTime(&day, &p)) return std::nullopt;
  PlannedTime planned;
  char text[32];
  if (p != 0) {
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{day.wYear}, unsigned{day.wMonth}, unsigned{day.wDay});
    planned.date = Ascii(text);
    planned.dateNumber = NumberText(p);
  }
  // With d 45640, t 0.75 and a local clock half a day ahead, a is 45641.25, p 45641 and q 0.25:
  // "2024-12-15" and "06:00:00".
  const DATE q = a - p;
  if (q != 0) {
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned{calendar.wHour}, unsigned{calendar.wMinute},
                  unsigned{calendar.wSecond});
    planned.time = Ascii(text);
    planned.timeNumber = NumberText(q);
  }
  return planned;
}

std::optional<std::u16string> RunResultDirName(DATE serverNow) {
  SYSTEMTIME now{};
  if (!VariantTimeToSystemTime(serverNow, &now)) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "Run_%u-%u_%u-%u-%u", unsigned{now.wMonth}, unsigned{now.wDay}, unsigned{now.wHour},
                unsigned{now.wMinute}, unsigned{now.wSecond});
  return Ascii(text);
}

}  // namespace qv::test_lab
