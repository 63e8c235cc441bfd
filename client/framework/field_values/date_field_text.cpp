// Dates and date-times as the field texts the server stores.
#include <cstdio>

#include "client/core/values/date_conversions.h"
#include "client/framework/field_values/field_value_text.h"

namespace {

// Takes exactly three or six parts, matching the number of %ld in the format. Any count but three
// is read as six, so a shorter list would be read past its end.
CBstr Printed(const char* format, std::initializer_list<LONG> parts) {
  char buffer[64];
  auto at = parts.begin();
  auto next = [&at] { return static_cast<long>(*at++); };
  if (parts.size() == 3) {
    // Separate declarations fix the order in which the parts are read; next() calls inside the
    // snprintf argument list could run in any order.
    const long a = next(), b = next(), c = next();
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
  } else {
    const long a = next(), b = next(), c = next(), d = next(), e = next(), f = next();
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d, e, f);
  }
  CBstr text;
  text = buffer;
  return text;
}

}  // namespace

HRESULT FormatDateText(const VARIANT& value, CBstr& text, bool padded) {
  LONG day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  const HRESULT hr = VariantToDateParts(value, &day, &month, &year, &hour, &minute, &second);
  if (FAILED(hr)) return hr;
  text = Printed(padded ? "%ld-%02ld-%02ld" : "%ld-%ld-%ld", {year, month, day});
  return S_OK;
}

HRESULT FormatDateTimeText(const VARIANT& value, CBstr& text, bool padded) {
  const bool isText = value.vt == VT_BSTR || value.vt == (VT_BSTR | VT_BYREF);
  // The typed text tells a spelled midnight from a plain date: "2024-03-05" prints as the date
  // alone, while "2024-03-05 00:00:00" keeps its time. For a value that is not text this stays
  // empty, so a VT_DATE at midnight also prints without a time.
  const CBstr kept = isText ? CBstr(value) : CBstr();
  LONG day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  const HRESULT hr = VariantToDateParts(value, &day, &month, &year, &hour, &minute, &second);
  if (FAILED(hr)) return hr;
  // A date typed without a time is midnight; one that spells it keeps it.
  if (hour == 0 && minute == 0 && second == 0 && kept.Find(u"00:00") < 0) {
    return FormatDateText(value, text, padded);
  }
  text = Printed(padded ? "%ld-%02ld-%02ld %02ld:%02ld:%02ld" : "%ld-%ld-%ld %ld:%ld:%ld",
                 {year, month, day, hour, minute, second});
  return S_OK;
}
