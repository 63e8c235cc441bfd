/*
 * Moves dates between server texts, automation DATEs, calendar parts and texts in the user's
 * locale. Most routes pass through SYSTEMTIME, which the platform calls use to check or split a
 * date. Reading a value into parts first completes short years; server texts are normalised by the
 * calendar and then written in the locale's form, which the lenient reader parses again. Day
 * counts go through whole 100-nanosecond units instead of DATE fractions.
 */
#include "client/core/values/date_conversions.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/text/narrow_text.h"
#include "platform/automation/bstr.h"
#include "platform/automation/locale.h"
#include "platform/automation/oledate.h"
#include "platform/automation/variant_convert.h"
#include "platform/system/local_time.h"
#include "platform/text/utf.h"

namespace {

constexpr LONGLONG kTicksPerDay = 864000000000LL;  // 100-nanosecond units

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Where the year stands in the user's short date: 0, 1 or 2.
int YearPosition() {
  // Keeps the first appearance of each field letter outside quotes: "dd.MM.yyyy" becomes "DMY" and
  // gives 2, "yyyy-MM-dd" becomes "YMD" and gives 0.
  const std::u16string& format = qv::UserLocale()->shortDateFormat;
  std::u16string order;
  bool quoted = false;
  for (char16_t p : format) {
    if (p == u'\'') quoted = !quoted;
    if (quoted) continue;
    const char16_t field = p == u'd' ? u'D' : p == u'M' ? u'M' : p == u'y' ? u'Y' : 0;
    if (field && order.find(field) == std::u16string::npos) order.push_back(field);
  }
  // With a field missing the order is taken as month, day, year; this also ensures that the search
  // for "Y" succeeds.
  if (order.size() != 3) order = u"MDY";
  return static_cast<int>(order.find(u'Y'));
}

// The product reads a short year as 2000 + year below 50 and 1900 + year
// from 50 on, which the system's own reading (a 2029 pivot) does not: the
// year is written out in full before the text is read.
std::u16string WithFullYear(std::u16string_view text) {
  // A run of digits as a half-open range: end is one past the last digit.
  struct Group {
    std::size_t begin;
    std::size_t end;
  };
  std::vector<Group> dateGroups;
  bool previousWasTime = false;
  for (std::size_t i = 0; i < text.size();) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    Group g{i, i};
    while (g.end < text.size() && IsDigit(text[g.end])) ++g.end;
    i = g.end;
    std::size_t before = g.begin;
    while (before > 0 && text[before - 1] == u' ') --before;
    std::size_t after = g.end;
    while (after < text.size() && text[after] == u' ') ++after;
    // A run next to a colon, blanks skipped, belongs to the time, and so does one after a dot that
    // follows a time run, such as the 5 in "10:20:30.5". In "3/4/29 10:20" this leaves 3, 4 and 29
    // as the date.
    const bool time = (after < text.size() && text[after] == u':') || (before > 0 && text[before - 1] == u':') ||
                      (previousWasTime && before > 0 && text[before - 1] == u'.');
    previousWasTime = time;
    if (!time) dateGroups.push_back(g);
  }
  // Without exactly three date runs there is no telling which is the year, so the text goes on
  // unchanged.
  if (dateGroups.size() != 3) return std::u16string(text);
  // A first run of three or more digits is taken as the year whatever the locale, as in
  // "2024-01-05"; otherwise the user's date order decides.
  const int at = dateGroups[0].end - dateGroups[0].begin >= 3 ? 0 : YearPosition();
  const Group year = dateGroups[static_cast<std::size_t>(at)];
  if (year.end - year.begin > 4) return std::u16string(text);
  int value = 0;
  for (std::size_t i = year.begin; i < year.end; ++i) value = value * 10 + (text[i] - u'0');
  // The value counts, not the number of digits: "29" and "0029" both become 2029, and "50" becomes
  // 1950.
  if (value >= 100) return std::u16string(text);
  value += value < 50 ? 2000 : 1900;
  std::u16string result(text.substr(0, year.begin));
  for (char c : std::to_string(value)) result += static_cast<char16_t>(c);
  result += text.substr(year.end);
  return result;
}

// The pointer check matters because the caller dereferences pbstrVal on the strength of this
// answer.
bool IsText(const VARIANT& value) {
  return value.vt == VT_BSTR || (value.vt == (VT_BSTR | VT_BYREF) && value.pbstrVal);
}

// 100-nanosecond units since 1601-01-01, as the system's file times count.
LONGLONG FileTimeOf(const SYSTEMTIME& st) {
  // Days from civil (proleptic Gregorian), shifted to 1601.
  const int y = st.wYear - (st.wMonth <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int m = st.wMonth;
  // Counts days from 1 March, so that a leap day falls at the end of the year: 1 March gives 0,
  // and 1 January gives (153 * 10 + 2) / 5 = 306.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + st.wDay - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era is 4 and doe is 135080: 4 * 146097 + 135080 - 719468 = 0.
  const LONGLONG daysSince1970 = static_cast<LONGLONG>(era) * 146097 + doe - 719468;
  const LONGLONG daysSince1601 = daysSince1970 + 134774;
  const LONGLONG ms = ((static_cast<LONGLONG>(st.wHour) * 60 + st.wMinute) * 60 + st.wSecond) * 1000 +
                      st.wMilliseconds;
  return daysSince1601 * kTicksPerDay + ms * 10000;
}

// Widens byte by byte, which is right for ASCII alone; the formatted numbers passed in are ASCII.
std::u16string Digits(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Date and time, always both, in the user's locale; empty when the parts
// make no date.
std::u16string LocaleDateTimeText(SYSTEMTIME st) {
  DATE date = 0;
  if (!SystemTimeToVariantTime(&st, &date)) return {};
  BSTR datePart = nullptr;
  BSTR timePart = nullptr;
  std::u16string text;
  // The two parts are asked for separately, so that neither is left out. If the second fails, the
  // first is still freed below and the text stays empty.
  if (SUCCEEDED(VarBstrFromDate(date, LOCALE_USER_DEFAULT, VAR_DATEVALUEONLY, &datePart)) &&
      SUCCEEDED(VarBstrFromDate(date, LOCALE_USER_DEFAULT, VAR_TIMEVALUEONLY, &timePart))) {
    text = std::u16string(qv::BstrView(datePart)) + u" " + std::u16string(qv::BstrView(timePart));
  }
  SysFreeString(datePart);
  SysFreeString(timePart);
  return text;
}

}  // namespace

// Brings the value to VT_DATE in the user's locale and splits it. Failed conversions and
// exceptions both end in message 310, and the outs are written only after both checks, so an error
// leaves them unchanged. A null out pointer is skipped.
HRESULT VariantToDateParts(const VARIANT& value, LONG* day, LONG* month, LONG* year, LONG* hour, LONG* minute,
                           LONG* second) {
  SYSTEMTIME st{};
  bool read = false;
  try {
    VARIANT source;
    VariantInit(&source);
    if (IsText(value)) {
      const BSTR text = value.vt == VT_BSTR ? value.bstrVal : *value.pbstrVal;
      source.vt = VT_BSTR;
      // The completed text is a new string owned by source, so the caller's value does not change
      // and clearing source frees it.
      source.bstrVal = qv::AllocBstr(WithFullYear(qv::BstrView(text)));
    } else {
      VariantCopyInd(&source, &value);
    }
    VARIANT date;
    VariantInit(&date);
    read = SUCCEEDED(VariantChangeTypeEx(&date, &source, LOCALE_USER_DEFAULT, 0, VT_DATE)) &&
           VariantTimeToSystemTime(date.date, &st);
    VariantClear(&source);
    VariantClear(&date);
  } catch (...) {
    read = false;
  }
  if (!read) return Global::MakeQvError(FIELD_E_VERIFIED, 310u, GUID_NULL, GUID_NULL);
  if (st.wYear < 1900 || st.wYear > 2100) return Global::MakeQvError(QvOLE_INVALID_PARAM, 311u, GUID_NULL, GUID_NULL);
  if (day) *day = st.wDay;
  if (month) *month = st.wMonth;
  if (year) *year = st.wYear;
  if (hour) *hour = st.wHour;
  if (minute) *minute = st.wMinute;
  if (second) *second = st.wSecond;
  return S_OK;
}

VARIANT TextToDateVariant(WideArg text, VARIANT* out) {
  VARIANT result;
  VariantInit(&result);
  if (text.View().empty()) return result;
  const std::u16string wide(text.View());
  DATE date = 0;
  // The locale's reading comes first, so "1/2/2024" follows the user's order before the fixed
  // patterns are tried.
  bool found = SUCCEEDED(VarDateFromStr(wide.c_str(), LOCALE_USER_DEFAULT, 0, &date));
  if (!found) {
    const std::string narrow = qv::text::Utf16ToUtf8(wide);
    int y = 0, m = 0, d = 0;
    bool parsed = false;
    if (std::sscanf(narrow.c_str(), "%d/%d/%d", &y, &m, &d) == 3) {
      parsed = true;
    } else if (std::sscanf(narrow.c_str(), "%d.%d.%d", &y, &m, &d) == 3) {
      // "99.5.3" gives 1999 and "124.5.3" gives 2024. The slash pattern above takes its year as
      // written.
      if (y < 1000) y += 1900;
      parsed = true;
    } else if (std::sscanf(narrow.c_str(), "%d\\%d\\%d", &m, &d, &y) == 3) {
      if (y < 1000) y += 1900;
      parsed = true;
    }
    // Checked before the casts, as a WORD would wrap 65537 to 1. Whether the day exists in its
    // month is left to SystemTimeToVariantTime.
    if (parsed && y >= 0 && y <= 0xFFFF && m >= 0 && m <= 0xFFFF && d >= 0 && d <= 0xFFFF) {
      SYSTEMTIME st{};
      st.wYear = static_cast<WORD>(y);
      st.wMonth = static_cast<WORD>(m);
      st.wDay = static_cast<WORD>(d);
      DATE parts = 0;
      BSTR shortDate = nullptr;
      if (SystemTimeToVariantTime(&st, &parts) &&
          SUCCEEDED(VarBstrFromDate(parts, LOCALE_USER_DEFAULT, VAR_DATEVALUEONLY, &shortDate))) {
        found = SUCCEEDED(VarDateFromStr(shortDate, LOCALE_USER_DEFAULT, 0, &date));
      }
      SysFreeString(shortDate);
    }
  }
  if (!found) return result;
  result.vt = VT_DATE;
  result.date = date;
  // VariantCopy clears its target first, so *out must already be an initialised VARIANT.
  if (out) VariantCopy(out, &result);
  return result;
}

LONG ServerDateToLocaleText(WideArg serverText, CBstr& out, LONG emptyResult) {
  if (serverText.View().empty()) return emptyResult;
  const std::string narrow = qv::text::Utf16ToUtf8(serverText.View());
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(narrow.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) {
    y = 1970, mo = 1, d = 1, h = mi = s = 0;
  }
  // Fields beyond their range carry over into the next larger one, as the
  // calendar's normalisation does.
  std::tm parts{};
  // std::tm counts years from 1900 and months from 0.
  parts.tm_year = y - 1900;
  parts.tm_mon = mo - 1;
  parts.tm_mday = d;
  parts.tm_hour = h;
  parts.tm_min = mi;
  parts.tm_sec = s;
  // Both directions use UTC, so no time zone or daylight saving shifts the hours. "2024-02-30
  // 25:00:00" comes back as 2024-03-02 01:00:00.
  const std::time_t instant = timegm(&parts);
  std::tm normal{};
  SYSTEMTIME st{};
  if (instant != static_cast<std::time_t>(-1) && gmtime_r(&instant, &normal) && normal.tm_year + 1900 >= 0 &&
      normal.tm_year + 1900 <= 0xFFFF) {
    st.wYear = static_cast<WORD>(normal.tm_year + 1900);
    st.wMonth = static_cast<WORD>(normal.tm_mon + 1);
    st.wDay = static_cast<WORD>(normal.tm_mday);
    st.wHour = static_cast<WORD>(normal.tm_hour);
    st.wMinute = static_cast<WORD>(normal.tm_min);
    st.wSecond = static_cast<WORD>(normal.tm_sec);
  }
  std::u16string text = LocaleDateTimeText(st);
  out = CBstr(std::move(text));
  return out.IsEmpty() ? 1 : 0;
}

// The locale text is only a step on the way: it is parsed again to get the DATE. The return value
// describes the first step, so it can be 0 although *out holds text.
LONG TextToDateVariantLenient(WideArg serverText, VARIANT* out, LONG emptyResult) {
  CBstr localeText;
  const LONG result = ServerDateToLocaleText(serverText, localeText, emptyResult);
  if (!out) return result;
  DATE date = 0;
  // An empty server text leaves localeText empty and so takes the else branch.
  if (!localeText.IsEmpty() && SUCCEEDED(VarDateFromStr(localeText.c_str(), LOCALE_USER_DEFAULT, 0, &date))) {
    // Frees what *out held before the fields are overwritten, so *out must be initialised.
    VariantClear(out);
    out->vt = VT_DATE;
    out->date = date;
  } else {
    CBstr(serverText.View()).CopyToVariant(out);
  }
  return result;
}

// DATEs are not subtracted directly, because before 1899-12-30 their fraction runs against the
// sign: -1.25 is 06:00 on 1899-12-29.
HRESULT DaysBetweenDates(DATE a, DATE b, LONG* days) {
  if (!days) return E_POINTER;
  SYSTEMTIME first{};
  SYSTEMTIME second{};
  if (!VariantTimeToSystemTime(a, &first) || !VariantTimeToSystemTime(b, &second)) return E_INVALIDARG;
  *days = static_cast<LONG>((FileTimeOf(second) - FileTimeOf(first)) / kTicksPerDay);
  return S_OK;
}

// Compares with local time, so the DATE must be local as well. A DATE a day or more ahead gives a
// negative count.
HRESULT DaysSinceDate(DATE a, LONG* days) {
  if (!days) return E_POINTER;
  SYSTEMTIME then{};
  if (!VariantTimeToSystemTime(a, &then)) return E_INVALIDARG;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  *days = static_cast<LONG>((FileTimeOf(now) - FileTimeOf(then)) / kTicksPerDay);
  return S_OK;
}

namespace Global {

bool DateAndTimeNames(DATE date, BSTR* timeText, BSTR* dateText, LONG mode) {
  SYSTEMTIME st{};
  // The checks come before the first allocation, so a false return leaves nothing to free.
  if (!timeText || !dateText || !VariantTimeToSystemTime(date, &st)) return false;
  std::string timePart;
  std::string datePart;
  if (mode == 0) {
    // 5 March 2024, 09:07:00 gives "3/5/2024" and "9:7:0" here, and "3-5" and "9-7-0" in mode 1,
    // which leaves out the year.
    datePart = FormatNarrow("%d/%d/%d", st.wMonth, st.wDay, st.wYear);
    timePart = FormatNarrow("%d:%d:%d", st.wHour, st.wMinute, st.wSecond);
  } else if (mode == 1) {
    datePart = FormatNarrow("%d-%d", st.wMonth, st.wDay);
    timePart = FormatNarrow("%d-%d-%d", st.wHour, st.wMinute, st.wSecond);
  }
  *timeText = qv::AllocBstr(Digits(timePart));
  *dateText = qv::AllocBstr(Digits(datePart));
  return true;
}

}  // namespace Global
