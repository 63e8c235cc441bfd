// Numbers and dates the server writes as text: every conversion that reads
// them must hold on any text (no read past its end, no overflow, no
// exception but the documented one). The input is UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/core/text/date_text.h"
#include "client/core/values/date_conversions.h"
#include "platform/automation/variant.h"
#include "platform/automation/variant_convert.h"
#include "platform/errors/com_error.h"
#include "platform/text/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text =
      qv::text::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  const OLECHAR* s = text.c_str();

  LONG i4 = 0;
  LONGLONG i8 = 0;
  ULONGLONG u8 = 0;
  SHORT i2 = 0;
  BYTE u1 = 0;
  double r8 = 0;
  float r4 = 0;
  CY cy{};
  DATE date = 0;
  VARIANT_BOOL flag = 0;
  (void)VarI4FromStr(s, LOCALE_USER_DEFAULT, 0, &i4);
  (void)VarI8FromStr(s, LOCALE_USER_DEFAULT, 0, &i8);
  (void)VarUI8FromStr(s, LOCALE_USER_DEFAULT, 0, &u8);
  (void)VarI2FromStr(s, LOCALE_USER_DEFAULT, 0, &i2);
  (void)VarUI1FromStr(s, LOCALE_USER_DEFAULT, 0, &u1);
  (void)VarR8FromStr(s, LOCALE_USER_DEFAULT, 0, &r8);
  (void)VarR4FromStr(s, LOCALE_USER_DEFAULT, 0, &r4);
  (void)VarCyFromStr(s, LOCALE_USER_DEFAULT, 0, &cy);
  (void)VarDateFromStr(s, LOCALE_USER_DEFAULT, 0, &date);
  (void)VarBoolFromStr(s, LOCALE_USER_DEFAULT, 0, &flag);

  (void)ParseDateTimeText(s);
  CBstr localeText;
  (void)ServerDateToLocaleText(text, localeText, 7);
  VARIANT out;
  VariantInit(&out);
  (void)TextToDateVariant(text, &out);
  VariantClear(&out);
  (void)TextToDateVariantLenient(text, &out, 7);
  VariantClear(&out);

  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  LONG day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  (void)VariantToDateParts(value, &day, &month, &year, &hour, &minute, &second);
  try {
    (void)VariantToDate(value);
  } catch (const qv::ComError&) {
    // A text that is no date and no number.
  }
  VariantClear(&value);
  return 0;
}
