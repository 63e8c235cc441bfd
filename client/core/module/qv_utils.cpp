/*
 * Gives scripts a formatted local time and a scrambled text, each as a new BSTR that the caller
 * must free. Both methods open a log record, check the out pointer, build narrow text and widen
 * it, and report E_OUTOFMEMORY when the allocation gives null.
 */
#include "client/core/module/qv_utils.h"

#include <string>

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/text/narrow_text.h"
#include "client/core/module/password_scramble.h"
#include "platform/automation/bstr.h"
#include "platform/system/local_time.h"
#include "platform/text/utf.h"

HRESULT CQvUtils::CurrentTimeStamp(BSTR* stamp) {
  CLogRecord record("CurrentTimeStamp", true, true, true, this, g_pLogMQ);
  if (!stamp) return E_POINTER;
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Days count from 0 but months from 1, so January gives (1 + 11) % 12 = 0. The modulo also keeps
  // both indexes inside their tables.
  const std::string text = FormatNarrow("%s %s %2d %02d:%02d:%02d %d", kDays[now.wDayOfWeek % 7],
                                        kMonths[(now.wMonth + 11) % 12], now.wDay, now.wHour, now.wMinute,
                                        now.wSecond, now.wYear);
  *stamp = qv::AllocBstr(qv::text::Utf8ToUtf16(text));
  return *stamp ? S_OK : E_OUTOFMEMORY;
}

HRESULT CQvUtils::Encrypt(BSTR text, BSTR* scrambled) {
  CLogRecord record("Encrypt", true, true, true, this, g_pLogMQ);
  if (!scrambled) return E_POINTER;
  *scrambled = nullptr;
  const std::string narrow = qv::text::Utf16ToUtf8(qv::BstrView(text));
  // An empty string still arrives as a non-null pointer, so it gives eight seed digits and "e",
  // not an empty result.
  const std::string result = ScramblePassword(narrow.c_str());
  if (result.empty()) return E_FAIL;
  *scrambled = qv::AllocBstr(qv::text::Utf8ToUtf16(result));
  return *scrambled ? S_OK : E_OUTOFMEMORY;
}
