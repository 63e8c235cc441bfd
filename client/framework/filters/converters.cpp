// The five converters of a condition's values.
#include <cstdio>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/values/date_conversions.h"
#include "client/framework/filters/column_context.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/automation/variant_convert.h"

namespace qv::filters {
namespace {

constexpr LONG kInvalidParam = 5100;   // QvOLE_INVALID_PARAM
constexpr LONG kFieldVerified = 1305;  // FIELD_E_VERIFIED
constexpr UINT kInvalidDateMessage = 310;

// A VT_BSTR of the text, cleared on every path.
class TextVariant {
 public:
  explicit TextVariant(const std::u16string& text) {
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text.c_str());
  }
  ~TextVariant() { VariantClear(&value); }
  // The variant owns its string, so a copy would free the same BSTR twice.
  TextVariant(const TextVariant&) = delete;
  TextVariant& operator=(const TextVariant&) = delete;
  VARIANT value;
};

// Formats up to six numbers; a format with fewer placeholders ignores the rest, so date-only
// formats can use the defaults. The formats used here print ASCII only, which is why widening
// character by character is enough.
std::u16string Printed(const char* format, LONG a, LONG b, LONG c, LONG d = 0, LONG e = 0, LONG f = 0) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, static_cast<int>(a), static_cast<int>(b), static_cast<int>(c),
                static_cast<int>(d), static_cast<int>(e), static_cast<int>(f));
  std::u16string out;
  for (const char* p = buffer; *p; ++p) out += static_cast<char16_t>(*p);
  return out;
}

// Answers false without field metadata, so such a column gets the zero-padded date form.
bool IsSystemColumn(const CBstr& column, const ColumnContext& context) {
  return context.fields && context.fields->Property(column, CBstr(u"SF_IS_SYSTEM")).EqualsNoCase(CBstr(u"Y"));
}

// Reads a typed date; an unreadable one is the invalid-parameter error.
HRESULT ReadDate(const std::u16string& value, LONG parts[6]) {
  TextVariant text(value);
  // The parts array runs year, month, day, hour, minute, second, while the call delivers the day
  // first and the year third, hence the crossed indexes.
  const HRESULT hr = VariantToDateParts(text.value, &parts[2], &parts[1], &parts[0], &parts[3], &parts[4], &parts[5]);
  // Only this one failure is replaced by the invalid-parameter error; other results go back
  // unchanged.
  if (hr == qv::core::ProductHResult(kFieldVerified)) {
    return Global::MakeQvError(kInvalidParam, kInvalidDateMessage, GUID_NULL, GUID_NULL);
  }
  return hr;
}

// Leaves the conversion to the project's field metadata. The value is handed over both as a
// variant and as text, because the conversion may replace either; the text is what counts
// afterwards, and the caller's value changes only on success.
class Standard final : public IConverter {
 public:
  HRESULT Convert(const CBstr& column, std::u16string& value, const ColumnContext& context) const override {
    if (!context.fields) return E_POINTER;
    TextVariant typed(value);
    CBstr text(value);
    const HRESULT hr = context.fields->ConvertValueToText(column, typed.value, text);
    if (FAILED(hr)) return hr;
    value = text.Str();
    return S_OK;
  }
};

// Turns a typed date into year-month-day and drops a time of day if there is one. The fifth of
// March 2024 becomes 2024-3-5 for a system column and 2024-03-05 for others.
class VisualToLogicalDate final : public IConverter {
 public:
  HRESULT Convert(const CBstr& column, std::u16string& value, const ColumnContext& context) const override {
    LONG p[6] = {};  // year, month, day, hour, minute, second
    const HRESULT hr = ReadDate(value, p);
    if (FAILED(hr)) return hr;
    value = Printed(IsSystemColumn(column, context) ? "%d-%d-%d" : "%d-%02d-%02d", p[0], p[1], p[2]);
    return S_OK;
  }
};

class VisualToLogicalDateTime final : public IConverter {
 public:
  HRESULT Convert(const CBstr& column, std::u16string& value, const ColumnContext& context) const override {
    LONG p[6] = {};
    const HRESULT hr = ReadDate(value, p);
    if (FAILED(hr)) return hr;
    const bool system = IsSystemColumn(column, context);
    // Three zeros can mean that no time was typed or that midnight was. The typed text decides:
    // with "00:00" in it the time is kept and written as 00:00:00, without it the value becomes a
    // plain date.
    if (p[3] == 0 && p[4] == 0 && p[5] == 0 && value.find(u"00:00") == std::u16string::npos) {
      value = Printed(system ? "%d-%d-%d" : "%d-%02d-%02d", p[0], p[1], p[2]);
    } else {
      value = Printed(system ? "%d-%d-%d %d:%d:%d" : "%d-%02d-%02d %02d:%02d:%02d", p[0], p[1], p[2], p[3], p[4],
                      p[5]);
    }
    return S_OK;
  }
};

// Turns a stored date into text in the user's locale. Text that cannot be read as a date, or a
// date that cannot be formatted, raises 1341 with an empty message and leaves the value as it was.
class LogicalToVisualDate final : public IConverter {
 public:
  HRESULT Convert(const CBstr&, std::u16string& value, const ColumnContext&) const override {
    VARIANT date;
    VariantInit(&date);
    const VARIANT read = TextToDateVariant(CBstr(value), &date);
    BSTR text = nullptr;
    // The type is tested first, since the date member means something only for VT_DATE.
    if (read.vt != VT_DATE || FAILED(VarBstrFromDate(read.date, LOCALE_USER_DEFAULT, 0, &text))) {
      return Global::MakeQvError(1341, u"", GUID_NULL, GUID_NULL);
    }
    value = CBstr(text, false).Str();
    return S_OK;
  }
};

class LogicalToVisualDateTime final : public IConverter {
 public:
  HRESULT Convert(const CBstr&, std::u16string& value, const ColumnContext&) const override {
    CBstr text;
    // Any result other than 0 counts as a failure, and the value is then left alone.
    if (ServerDateToLocaleText(CBstr(value), text, 1) != 0) return Global::MakeQvError(1341, u"", GUID_NULL, GUID_NULL);
    value = text.Str();
    return S_OK;
  }
};

}  // namespace

const IConverter& StandardConverter() {
  // Made on the first call and kept until the program ends, so a ColumnContext may hold a plain
  // pointer to it. The converters have no state, so one object serves every column; the four
  // functions below work the same way.
  static const Standard converter;
  return converter;
}
const IConverter& VisualToLogicalDateConverter() {
  static const VisualToLogicalDate converter;
  return converter;
}
const IConverter& VisualToLogicalDateTimeConverter() {
  static const VisualToLogicalDateTime converter;
  return converter;
}
const IConverter& LogicalToVisualDateConverter() {
  static const LogicalToVisualDate converter;
  return converter;
}
const IConverter& LogicalToVisualDateTimeConverter() {
  static const LogicalToVisualDateTime converter;
  return converter;
}

// Sorts data type codes into a group, as do the two functions below. The three groups share no
// code, and a code such as 5 is in none of them.
bool IsTreeType(LONG type) {
  switch (type) {
    case 7: case 11: case 12: case 13: case 19: case 20: case 26: case 28:
      return true;
    default:
      return false;
  }
}

bool IsReleaseLikeType(LONG type) {
  switch (type) {
    case 15: case 16: case 17: case 18: case 23: case 24:
      return true;
    default:
      return false;
  }
}

bool IsListLikeType(LONG type) {
  switch (type) {
    case 3: case 4: case 8: case 9: case 10: case 27: case 29:
      return true;
    default:
      return false;
  }
}

bool TakesPaths(const ColumnContext& context) {
  // The type alone settles these columns, even without field metadata. Other columns need both a
  // reference table and the edit style TreeCombo.
  if (IsTreeType(context.type) || IsReleaseLikeType(context.type)) return true;
  if (!context.fields) return false;
  return !context.fields->Property(context.column, CBstr(u"SF_REFERENCE_TABLE")).IsEmpty() &&
         context.fields->Property(context.column, CBstr(u"SF_EDIT_STYLE")).EqualsNoCase(CBstr(u"TreeCombo"));
}

}  // namespace qv::filters
