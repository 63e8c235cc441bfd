// A stored field text turned into the value a client reads.
#include <optional>

#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/values/date_conversions.h"
#include "client/framework/field_values/customization_field_values.h"
#include "client/framework/field_values/field_value_text.h"
#include "client/framework/field_values/reference_fields.h"
#include "client/framework/fields/late_bound.h"
#include "platform/automation/variant_convert.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr LONG kNoSuchNode = 1022;
constexpr LONG kNoNode = 1023;

bool Is(const CBstr& text, const char16_t* word) { return text.EqualsNoCase(CBstr(word)); }

void SetText(VARIANT* value, const CBstr& text) {
  VariantClear(value);
  value->vt = VT_BSTR;
  value->bstrVal = text.AllocSysString();
}

// A whole decimal integer text (an optional sign, digits only).
std::optional<LONG> WholeDecimal(const CBstr& text) {
  LONG number = 0;
  // The conversion alone also takes texts such as "1.6", which it rounds; the loop below then
  // refuses whatever holds more than signs and digits.
  if (text.IsEmpty() || FAILED(VarI4FromStr(text.c_str(), LOCALE_INVARIANT, 0, &number))) return std::nullopt;
  for (char16_t c : text.View()) {
    if (!(c == u'-' || c == u'+' || (c >= u'0' && c <= u'9'))) return std::nullopt;
  }
  return number;
}

// S_OK: the reference's name is the value; S_FALSE: the look-up gave none.
HRESULT ReferenceValue(CSystemFields& fields, const CBstr& column, const CBstr& text,
                       const CRemApiLinkXPtr& connection, VARIANT* value) {
  CBstr table, idColumn, nameColumn;
  GetReferenceColumns(fields, column, table, idColumn, nameColumn);
  // S_FALSE sends the caller on to the other readings: the field references nothing, or its table
  // is one the connection knows by name.
  if (table.IsEmpty() || nameColumn.IsEmpty() || connection.IsKnownTableName(table)) return S_FALSE;
  std::shared_ptr<ICustomizationService> keep;
  ICustomizationFieldValues* values = nullptr;
  const HRESULT hr = GetCustomizationFieldValues(connection, keep, &values);
  if (FAILED(hr)) return hr;
  VARIANT name;
  VariantInit(&name);
  // A failed look-up is no error, unlike a failure to get the service above: the stored text is
  // then read in another way.
  if (FAILED(values->GetReferenceValue(table, nameColumn, StrToLong(text.c_str()), &name))) return S_FALSE;
  // The clear waits until the look-up has succeeded, because on S_FALSE the caller goes on with
  // the text still in value. The plain struct copy hands over what name owns, so name must not be
  // cleared as well.
  VariantClear(value);
  *value = name;
  return S_OK;
}

// S_OK with the node, S_FALSE when the text names none, a failure, or
// E_ABORT when the field is to be read by its type word.
HRESULT ByCodeNode(CSystemFields& fields, const CBstr& column, const CBstr& text,
                   const CRemApiLinkXPtr& connection, VARIANT* value) {
  const CBstr rootText = fields.GetFieldProperty(column, CBstr(u"SF_ROOT_ID"));
  const std::optional<LONG> root = WholeDecimal(rootText);
  // A root that is no whole number ends the whole conversion with S_FALSE, while root 0 or an
  // empty text falls back to the type word.
  if (!root) return S_FALSE;
  if (*root == 0 || text.IsEmpty()) return E_ABORT;
  CBstr idText = text;
  // A subject text may be a record instead of a bare id; the name of its first entry is then the
  // id. front() needs a non-empty text, which the test above ensures.
  if (Is(column, u"TS_SUBJECT") && text.View().front() == u'{') {
    CFrec record;
    if (!record.TrySetText(text) || record.GetCount() == 0) return E_ABORT;
    idText = record.GetNameAt(0);
    if (idText.IsEmpty()) return E_ABORT;
  }
  const std::optional<LONG> id = WholeDecimal(idText);
  if (!id) return S_FALSE;
  CRemApiLinkXPtr link = connection;
  CComPtr<IDispatch> manager;
  HRESULT hr = link.GetTreeManager(&manager);
  if (FAILED(hr)) return hr;
  IDispatch* node = nullptr;
  const LONG index = *id;
  hr = qv::fields::GetObjectProperty(manager.get(), u"NodeById", &node, &index);
  if (FAILED(hr)) {
    // The code sits in the low 16 bits of the HRESULT: 0x800403FF gives 0x3FF, which is 1023, and
    // so means "no node" rather than a failure.
    const LONG code = hr & 0xFFFF;
    return code == kNoNode || code == kNoSuchNode ? S_FALSE : hr;
  }
  if (!node) return S_FALSE;
  // The pointer goes into the VARIANT without a further AddRef, so clearing that VARIANT later
  // releases this reference.
  VariantClear(value);
  value->vt = VT_DISPATCH;
  value->pdispVal = node;
  return S_OK;
}

// "hh:mm:ss" in the user locale's time form; the text when that fails.
void TimeValue(const CBstr& text, VARIANT* value) {
  // A shorter text can't hold all three parts, and value keeps the text it came with.
  if (text.GetLength() < 8) return;
  const LONG hour = StrToLong(text.Mid(0, 2).c_str());
  const LONG minute = StrToLong(text.Mid(3, 2).c_str());
  const LONG second = StrToLong(text.Mid(6, 2).c_str());
  // A DATE counts in days, so the time is a fraction of one: "18:45:00" gives 67500 / 86400 =
  // 0.78125.
  const DATE time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  BSTR written = nullptr;
  if (FAILED(VarBstrFromDate(time, LOCALE_USER_DEFAULT, VAR_TIMEVALUEONLY, &written))) return;
  SetText(value, CBstr(written, false));
}

}  // namespace

// Works on a local value and writes to out in finish alone, so after a failure, or the S_FALSE of
// a node that was not found, out is as the caller passed it. Since finish clears out first, out
// must be an initialized VARIANT.
HRESULT ConvertTextToValue(CSystemFields& fields, const CBstr& column, const CBstr& storedText,
                           const CRemApiLinkXPtr& connection, VARIANT* out) {
  if (!out) return E_POINTER;
  // Blanks are dropped at the end only; leading ones stay part of the text.
  std::u16string_view trimmed = storedText.View();
  while (!trimmed.empty() && trimmed.back() == u' ') trimmed.remove_suffix(1);
  const CBstr text(trimmed);
  VARIANT value;
  VariantInit(&value);
  // The text is the fallback result: a branch below that can't convert it leaves value alone, and
  // finish hands out the string.
  SetText(&value, text);
  const auto finish = [&] {
    VariantClear(out);
    *out = value;
    return S_OK;
  };
  if (fields.GetFieldProperty(column, CBstr(u"SF_COLUMN_NAME")).IsEmpty()) return finish();

  HRESULT hr = ReferenceValue(fields, column, text, connection, &value);
  if (FAILED(hr)) {
    VariantClear(&value);
    return hr;
  }
  if (hr == S_OK) return finish();

  if (Is(fields.GetFieldProperty(column, CBstr(u"SF_IS_BY_CODE")), u"Y") &&
      !fields.GetFieldProperty(column, CBstr(u"SF_ROOT_ID")).IsEmpty()) {
    hr = ByCodeNode(fields, column, text, connection, &value);
    // E_ABORT is a signal between the two functions and does not leave this one; it means going on
    // to the type word. S_FALSE does go back to the caller, without a value.
    if (hr != E_ABORT) {
      if (hr == S_OK) return finish();
      VariantClear(&value);
      return hr;
    }
  }

  const CBstr storage = fields.GetFieldProperty(column, CBstr(u"SF_COLUMN_TYPE"));
  const CBstr user = fields.GetFieldProperty(column, CBstr(u"SF_USER_COLUMN_TYPE"));
  // The user type counts only over char storage: char with user type "date" is read as a date,
  // while number with user type "date" stays a number.
  const CBstr typeWord = !user.IsBlank() && Is(storage, u"char") ? user : storage;
  // An empty text stays an empty string and does not become a zero or a date.
  if (typeWord.IsEmpty() || text.IsEmpty()) return finish();

  if (Is(typeWord, u"char")) {
    CBstr shown = text;
    if (Is(column, u"LN_ENTITY_TYPE") || Is(column, u"RC_ENTITY_TYPE")) {
      std::shared_ptr<ICustomizationService> keep;
      ICustomizationFieldValues* values = nullptr;
      CBstr label;
      // These two columns store a table name, shown by its user label; if no label can be had, the
      // stored name is shown.
      if (SUCCEEDED(GetCustomizationFieldValues(connection, keep, &values)) &&
          values->GetTableUserLabel(text, label) == S_OK && !label.IsBlank()) {
        shown = label;
      }
    }
    LONG dataType = -1;
    if (SUCCEEDED(fields.GetFieldDataType(column, &dataType)) && CSystemFields::IsReleaseTreeType(dataType)) {
      // Unlike the label look-up, a failure here ends the conversion instead of falling back to
      // the text.
      hr = ResolveTreeFieldValue(dataType, shown, &value, connection);
      if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
      }
      return finish();
    }
    SetText(&value, shown);
  } else if (Is(typeWord, u"number")) {
    VARIANT number;
    VariantInit(&number);
    // The 32-bit type is tried first, so "42" comes back as VT_I4 and "3000000000", which
    // overflows it, as VT_I8. When both fail, the text stays.
    if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) ||
        SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I8))) {
      VariantClear(&value);
      value = number;
    }
  } else if (Is(typeWord, u"float")) {
    double number = 0;
    // A stored text that is no invariant number is handed out as it is.
    if (SUCCEEDED(VarR8FromStr(text.c_str(), LOCALE_INVARIANT, 0, &number))) {
      VariantClear(&value);
      value.vt = VT_R8;
      value.dblVal = number;
    }
  } else if (Is(typeWord, u"date")) {
    VARIANT date;
    VariantInit(&date);
    TextToDateVariant(text, &date);
    // The resulting type tells whether the text was a date; anything but VT_DATE leaves the string
    // in place.
    if (date.vt == VT_DATE) {
      VariantClear(&value);
      value = date;
    }
  } else if (Is(typeWord, u"datetime")) {
    VARIANT date;
    VariantInit(&date);
    TextToDateVariantLenient(text, &date, 0);
    // Looser than the date branch: whatever the conversion produced replaces the text, unless it
    // is VT_EMPTY.
    if (date.vt != VT_EMPTY) {
      VariantClear(&value);
      value = date;
    }
  } else if (Is(typeWord, u"time")) {
    TimeValue(text, &value);
  }
  return finish();
}
