/*
 * Formats automation dates as text, parses such text back, and reads VARIANTs as dates, going
 * through SYSTEMTIME in both text directions. Parsing walks the text by hand, field by field, and
 * keeps what it read before the first mismatch. A result of 0 stands for unreadable text but is
 * also midnight of 1899-12-30, so callers cannot tell the two apart.
 */
#include "client/core/text/date_text.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "client/core/text/wide_space.h"
#include "platform/automation/oledate.h"
#include "platform/automation/variant_convert.h"
#include "platform/errors/com_error.h"

namespace {

SYSTEMTIME Fields(DATE date) {
  SYSTEMTIME st{};
  // A date that cannot be converted leaves all fields 0, so the texts become "00:00:00" and
  // "0-00-00".
  if (!VariantTimeToSystemTime(date, &st)) st = SYSTEMTIME{};
  return st;
}

CBstr Ascii(const char* text) {
  std::u16string wide;
  for (; *text; ++text) wide += static_cast<char16_t>(*text);
  return CBstr(std::move(wide));
}

// One scanf "%hd" conversion: white space, an optional sign, digits; the
// value wraps to 16 bits as the conversion stores it.
std::optional<short> ScanShort(std::u16string_view text, std::size_t& pos) {
  while (pos < text.size() && qv::core::IsWideSpace(text[pos])) ++pos;
  std::size_t i = pos;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  const std::size_t digits = i;
  long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // The mask keeps long input from overflowing and leaves the low 16 bits correct, the only ones
    // the result uses: "70000" ends as 70000 - 65536 = 4464.
    value = (value * 10 + (text[i] - u'0')) & 0xFFFFF;
  }
  // A sign without digits is no number, and pos stays in front of it.
  if (i == digits) return std::nullopt;
  pos = i;
  return static_cast<short>(negative ? -value : value);
}

}  // namespace

CBstr DateToTimeText(DATE date) {
  const SYSTEMTIME st = Fields(date);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
  return Ascii(text);
}

CBstr DateToDateText(DATE date) {
  const SYSTEMTIME st = Fields(date);
  char text[32];
  std::snprintf(text, sizeof text, "%d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
  return Ascii(text);
}

DATE ParseDateTimeText(const OLECHAR* text) {
  if (text == nullptr || *text == u'\0') return 0;
  const std::u16string_view s(text);
  // The scan pattern "%hd-%hd-%hd %hd:%hd:%hd": a literal must match
  // exactly, the blank matches any run of white space (also none).
  short fields[6] = {};
  std::size_t pos = 0;
  for (int i = 0; i < 6; ++i) {
    if (i == 1 || i == 2 || i == 4 || i == 5) {
      const char16_t literal = i <= 2 ? u'-' : u':';
      if (pos >= s.size() || s[pos] != literal) break;
      ++pos;
    } else if (i == 3) {
      while (pos < s.size() && qv::core::IsWideSpace(s[pos])) ++pos;
    }
    const std::optional<short> value = ScanShort(s, pos);
    // Stopping here keeps the earlier fields: "2024-03-05 14:07" fails at the missing second colon
    // and gives 14:07:00.
    if (!value) break;
    fields[i] = *value;
  }
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(fields[0]);
  st.wMonth = static_cast<WORD>(fields[1]);
  st.wDay = static_cast<WORD>(fields[2]);
  st.wHour = static_cast<WORD>(fields[3]);
  st.wMinute = static_cast<WORD>(fields[4]);
  st.wSecond = static_cast<WORD>(fields[5]);
  DATE date = 0;
  if (!SystemTimeToVariantTime(&st, &date)) return 0;
  return date;
}

DATE VariantToDate(const VARIANT& value) {
  if (value.vt == VT_BSTR) {
    DATE date = 0;
    const OLECHAR* text = value.bstrVal ? value.bstrVal : u"";
    if (FAILED(VarDateFromStr(text, LOCALE_SYSTEM_DEFAULT, VAR_DATEVALUEONLY, &date))) date = 0;
    // A text holding only a time has no date part and leaves 0, so it is read again: "18:00" gives
    // 0.75. An unreadable text fails both readings and stays 0.
    if (date == 0 && FAILED(VarDateFromStr(text, LOCALE_SYSTEM_DEFAULT, VAR_TIMEVALUEONLY, &date))) {
      date = 0;
    }
    return date;
  }
  if (value.vt == VT_R8) return value.dblVal;
  VARIANT number;
  VariantInit(&number);
  // Converting into a separate VARIANT leaves value untouched, and a VT_R8 owns no memory, so
  // nothing needs clearing.
  const HRESULT hr = VariantChangeType(&number, &value, 0, VT_R8);
  if (FAILED(hr)) qv::ThrowComError(hr);
  return number.dblVal;
}
