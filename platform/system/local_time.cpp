/*
 * Reads the process-wide clock, or one handed in, and breaks the instant into SYSTEMTIME fields.
 * All four ways in end in ToSystemTime, where one flag picks the process's time zone or UTC. The
 * two global calls do nothing when given a null pointer.
 */
#include "platform/system/local_time.h"

#include <ctime>

namespace qv::sys {

SYSTEMTIME ToSystemTime(Clock::WallTimePoint instant, bool local) {
  using namespace std::chrono;
  // Floor, not truncate, so that instants before 1970 keep a positive
  // millisecond field.
  const auto ms = floor<milliseconds>(instant.time_since_epoch());
  // Floored as well, so the remainder stays within 0 to 999: 1 ms before 1970 gives ms = -1 and
  // secs = -1, hence 23:59:59 UTC with 999 ms.
  const auto secs = floor<seconds>(ms);
  const std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  if (local) {
    localtime_r(&t, &tm);
  } else {
    gmtime_r(&t, &tm);
  }
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  // A leap second is shown as the last ordinary second.
  st.wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  st.wMilliseconds = static_cast<WORD>((ms - secs).count());
  return st;
}

SYSTEMTIME LocalTime(const Clock& clock) { return ToSystemTime(clock.WallNow(), true); }

SYSTEMTIME UtcTime(const Clock& clock) { return ToSystemTime(clock.WallNow(), false); }

}  // namespace qv::sys

void GetLocalTime(SYSTEMTIME* time) {
  if (time != nullptr) *time = qv::sys::LocalTime(qv::sys::SystemClock());
}

void GetSystemTime(SYSTEMTIME* time) {
  if (time != nullptr) *time = qv::sys::UtcTime(qv::sys::SystemClock());
}
