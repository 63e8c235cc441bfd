// The checks and conversions of a field text after it was formed from the
// value a client put: subtypes, users, references, requirement types,
// lists and trees, and the text of the column's storage type.
#include <cstdio>
#include "client/core/errors/global_errors.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/framework/field_values/customization_field_values.h"
#include "client/framework/field_values/field_value_text.h"
#include "client/framework/field_values/reference_fields.h"
#include "client/framework/fields/number_text.h"
#include "platform/automation/oledate.h"
#include "platform/automation/variant_convert.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kUnknownUserCode = 1023;
constexpr UINT kUnknownUserMessage = 326;
constexpr LONG kUnknownTypeCode = 5100;
constexpr UINT kUnknownTypeMessage = 380;
constexpr LONG kBadValueCode = 1305;
constexpr UINT kIntegerRangeMessage = 445;
constexpr UINT kIntegerMessage = 313;
constexpr UINT kFloatRangeMessage = 106;
constexpr UINT kFloatMessage = 105;
constexpr UINT kTimeSyntaxMessage = 225;
constexpr UINT kTimeConversionMessage = 224;

bool Is(const CBstr& text, const char16_t* word) { return text.EqualsNoCase(CBstr(word)); }

CBstr WithoutLeadingBlanks(const CBstr& text) {
  std::u16string_view s = text.View();
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  return CBstr(s);
}

void SetText(VARIANT* value, const CBstr& text) {
  VariantClear(value);
  value->vt = VT_BSTR;
  value->bstrVal = text.AllocSysString();
}

HRESULT FieldValues(const CRemApiLinkXPtr& connection, std::shared_ptr<ICustomizationService>& keep,
                    ICustomizationFieldValues** values) {
  return GetCustomizationFieldValues(connection, keep, values);
}

// The subtype's ID for the subtype the value names.
HRESULT SubtypeIdText(CSystemFields& fields, const CBstr& column, const VARIANT& value,
                      const CRemApiLinkXPtr& connection, CBstr& text) {
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(connection, project);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> info;
  // The subtype is looked up by the table the field belongs to and the text form of the value the
  // client put.
  hr = project->GetSubtypeInfo(connection, fields.GetFieldProperty(column, CBstr(u"SF_TABLE_NAME")), CBstr(value),
                               &info);
  if (FAILED(hr)) return hr;
  VARIANT id;
  VariantInit(&id);
  hr = qv::com::GetProperty(info.get(), u"ID", &id);
  // The text is replaced only once the ID has been read; the clear after it runs in both cases.
  if (SUCCEEDED(hr)) text = CBstr(id);
  VariantClear(&id);
  return hr;
}

// Replaces the user name with the spelling the customization returns. An unknown name is an error
// when strict is set and is otherwise kept, without its leading blanks.
HRESULT CheckUser(const CRemApiLinkXPtr& connection, VARIANT* value, CBstr& text, bool strict) {
  std::shared_ptr<ICustomizationService> keep;
  ICustomizationFieldValues* values = nullptr;
  const HRESULT hr = FieldValues(connection, keep, &values);
  if (FAILED(hr)) return hr;
  text = WithoutLeadingBlanks(text);
  // The placeholder passes without a look-up, in whatever letter case it is written.
  if (!text.EqualsNoCase(CBstr(u"[CurrentUser]"))) {
    CBstr spelled;
    if (SUCCEEDED(values->FindUser(text, spelled))) {
      text = spelled;
    } else if (strict) {
      return Global::MakeFormatQvError(kUnknownUserCode, kUnknownUserMessage, text.c_str(), nullptr);
    }
  }
  // Value has to follow the text, because the reference look-up and the list check that come later
  // read the value.
  SetText(value, text);
  return S_OK;
}

// A name of a row of a referenced non-entity table becomes its id; a name
// the customization does not know stays as it is.
void ReferenceNameToIdText(CSystemFields& fields, const CBstr& column, const CRemApiLinkXPtr& connection,
                           VARIANT* value, CBstr& text) {
  CBstr table, idColumn, nameColumn;
  GetReferenceColumns(fields, column, table, idColumn, nameColumn);
  // Fields without a reference, and those whose table the connection knows by name, keep what the
  // client put.
  if (table.IsEmpty() || nameColumn.IsEmpty() || connection.IsKnownTableName(table)) return;
  std::shared_ptr<ICustomizationService> keep;
  ICustomizationFieldValues* values = nullptr;
  if (FAILED(FieldValues(connection, keep, &values))) return;
  LONG id = 0;
  if (FAILED(values->GetReferenceId(table, nameColumn, *value, &id))) return;
  // Value and text change together, so that the list check which follows gets the id in both.
  VariantClear(value);
  value->vt = VT_I4;
  value->lVal = id;
  text = CBstr(id);
}

HRESULT CheckRequirementType(const CRemApiLinkXPtr& connection, const CBstr& text) {
  std::shared_ptr<ICustomizationService> keep;
  ICustomizationFieldValues* values = nullptr;
  const HRESULT hr = FieldValues(connection, keep, &values);
  if (FAILED(hr)) return hr;
  LONG id = 0;
  // The text must be an integer in the user locale and also the id of a type the customization
  // knows; failing either test gives the same error.
  if (SUCCEEDED(VarI4FromStr(text.c_str(), LOCALE_USER_DEFAULT, 0, &id)) &&
      values->GetEntityCustomizationType(0, id) == S_OK) {
    return S_OK;
  }
  return Global::MakeFormatQvError(kUnknownTypeCode, kUnknownTypeMessage, text.c_str(), nullptr);
}

// The table a link's or coverage's entity-type text names by its label.
void EntityTypeLabelToTable(const CRemApiLinkXPtr& connection, CBstr& text) {
  std::shared_ptr<ICustomizationService> keep;
  ICustomizationFieldValues* values = nullptr;
  if (FAILED(FieldValues(connection, keep, &values))) return;
  CBstr label;
  // A text that is already a table name with a label is kept. Testing this first means that a
  // table name wins over another table's label of the same spelling.
  if (values->GetTableUserLabel(text, label) == S_OK && !label.IsEmpty()) return;
  CBstr table;
  if (values->FindTableByUserLabel(text, table) == S_OK) text = table;
}

HRESULT CheckInteger(const CBstr& text) {
  LONG number = 0;
  // The number is thrown away, as this is a check and not a conversion: "007" passes and stays
  // "007". An overflow such as "3000000000" gets the range message, other failures the one for a
  // bad integer.
  const HRESULT hr = VarI4FromStr(text.c_str(), LOCALE_USER_DEFAULT, 0, &number);
  if (SUCCEEDED(hr)) return S_OK;
  return Global::MakeFormatQvError(kBadValueCode, hr == DISP_E_OVERFLOW ? kIntegerRangeMessage : kIntegerMessage,
                                   text.c_str(), nullptr);
}

HRESULT FloatText(CBstr& text) {
  double number = 0;
  // The number is read in the user's locale but written in the invariant one, so where the comma
  // is the decimal sign "1,5" is stored as "1.5". ConvertTextToValue reads floats in the invariant
  // locale and depends on this.
  HRESULT hr = VarR8FromStr(text.c_str(), LOCALE_USER_DEFAULT, 0, &number);
  if (FAILED(hr)) {
    return Global::MakeFormatQvError(kBadValueCode, hr == DISP_E_OVERFLOW ? kFloatRangeMessage : kFloatMessage,
                                     text.c_str(), nullptr);
  }
  BSTR written = nullptr;
  hr = VarBstrFromR8(number, LOCALE_INVARIANT, 0, &written);
  if (FAILED(hr)) return hr;
  text = CBstr(written, false);
  return S_OK;
}

HRESULT TimeText(CBstr& text) {
  VARIANT source;
  VariantInit(&source);
  VARIANT time;
  VariantInit(&time);
  SetText(&source, text);
  HRESULT hr = VariantChangeType(&time, &source, 0, VT_DATE);
  if (FAILED(hr)) {
    // A time written with the Cyrillic hour abbreviation.
    CBstr retry = text;
    const int at = retry.Find(u"\u0447.");
    if (at >= 0) {
      // The letter and its full stop give way to two blanks, and the conversion is tried once
      // more; hr then tells the outcome of the second attempt.
      retry = retry.Left(at) + CBstr(u"  ") + retry.Mid(at + 2);
      SetText(&source, retry);
      hr = VariantChangeType(&time, &source, 0, VT_DATE);
    }
  }
  // The source owns a string and is cleared before the returns below; a VT_DATE holds nothing to
  // free.
  VariantClear(&source);
  if (FAILED(hr)) {
    // Just the type mismatch is turned into the syntax message; other failures go back unchanged.
    if (hr == DISP_E_TYPEMISMATCH) return Global::MakeQvError(kBadValueCode, kTimeSyntaxMessage, GUID_NULL, GUID_NULL);
    return hr;
  }
  SYSTEMTIME parts{};
  if (!VariantTimeToSystemTime(time.date, &parts)) {
    return Global::MakeQvError(kBadValueCode, kTimeConversionMessage, GUID_NULL, GUID_NULL);
  }
  char buffer[32];
  // Whatever date came along is dropped, and the parts are padded to the fixed form TimeValue cuts
  // by position: 0.78125 becomes "18:45:00".
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", parts.wHour, parts.wMinute, parts.wSecond);
  text = buffer;
  return S_OK;
}

}  // namespace

// Takes a text already formed from value and works in two stages. First the subtype, user,
// reference and requirement type steps replace or check it, ending with the list check; then the
// text is written by the column's type word. Value and text may both have changed by the time a
// later step fails, so a caller should not use them after an error.
HRESULT ConvertValueToText(CSystemFields& fields, const CBstr& column, VARIANT* value, CBstr& text, bool listCheck,
                           LONG rootOverride, const CRemApiLinkXPtr& connection, bool strict) {
  if (!value) return E_POINTER;
  // A column the metadata has no name for is left unconverted and counts as success.
  if (fields.GetFieldProperty(column, CBstr(u"SF_COLUMN_NAME")).IsEmpty()) return S_OK;
  const CBstr userLabel = fields.GetFieldProperty(column, CBstr(u"SF_USER_LABEL"));
  const CBstr label = userLabel.IsBlank() ? column : userLabel;
  CBstr verifyText = fields.GetFieldProperty(column, CBstr(u"SF_IS_VERIFY"));
  const CBstr style = fields.GetFieldProperty(column, CBstr(u"SF_EDIT_STYLE"));

  HRESULT hr = S_OK;
  if (IsSubtypeColumn(fields, column)) {
    // This changes the text alone; value still holds what the client put when the next steps read
    // it.
    hr = SubtypeIdText(fields, column, *value, connection, text);
    if (FAILED(hr)) return hr;
  }
  // A root override above zero turns the user check off, as does a field that is not marked for
  // verification.
  if (Is(style, u"UserCombo") && rootOverride <= 0 && Is(verifyText, u"Y")) {
    hr = CheckUser(connection, value, text, strict);
    if (FAILED(hr)) return hr;
  }
  // Runs after the user check, since it looks the name up by value, which that check may have
  // rewritten.
  ReferenceNameToIdText(fields, column, connection, value, text);
  if (Is(style, u"ReqTypeCombo") && Is(verifyText, u"Y")) {
    hr = CheckRequirementType(connection, text);
    if (FAILED(hr)) return hr;
  }

  LONG rootId = rootOverride;
  // Only -1 asks for the field's own root; another override, 0 included, is passed on as given.
  if (rootId == -1) rootId = qv::fields::DecimalOrZero(fields.GetFieldProperty(column, CBstr(u"SF_ROOT_ID")));
  CBstr workingColumn = column;
  const HRESULT verified =
      VerifyListValue(fields, rootId, *value, text, workingColumn, label, verifyText, listCheck, connection);
  // Success codes are kept in verified and returned at the end, so the caller still learns what
  // the list check answered. The date and datetime branches return their formatter's result
  // instead.
  if (FAILED(verified)) return verified;

  // The type word the text is written by.
  const CBstr storage = fields.GetFieldProperty(column, CBstr(u"SF_COLUMN_TYPE"));
  const CBstr user = fields.GetFieldProperty(column, CBstr(u"SF_USER_COLUMN_TYPE"));
  CBstr typeWord = storage;
  bool padded = false;
  if (!user.IsBlank() && Is(storage, u"char") && !Is(user, u"char")) {
    // The search starts at index 1, so "_USER_" must have something before it: "BG_USER_01"
    // matches at 2, while "_USER_01" does not match.
    const bool userColumn = qv::text::ToUpper(column.View()).find(u"_USER_", 1) != std::u16string::npos;
    // Columns with "_USER_" take their user type at once. Others take it only when strict is off
    // and the text has no blank; otherwise they stay char and are cut to size, unless the user
    // type is datetime.
    if (userColumn || (!strict && text.Find(u' ') < 0)) {
      typeWord = user;
      // Set only when a typed text goes into char storage; the date formatters are told so.
      padded = true;
    }
  }
  LONG dataType = -1;
  if (SUCCEEDED(fields.GetFieldDataType(column, &dataType)) && CSystemFields::IsReleaseTreeType(dataType) &&
      !user.IsBlank() && !Is(typeWord, u"char") && Is(user, u"char")) {
    // For a release tree field with user type char the text is written as char whatever the
    // storage: over number storage this bypasses the integer check below.
    typeWord = CBstr(u"char");
  }
  if (typeWord.IsEmpty() || text.IsEmpty()) return verified;

  if (Is(typeWord, u"date")) return FormatDateText(*value, text, padded);
  // The second test catches char columns that did not take their user type above. A text with a
  // blank between date and time, in a column without "_USER_", still gets here and is formatted as
  // for char storage.
  if (Is(typeWord, u"datetime") || Is(user, u"datetime")) {
    return FormatDateTimeText(*value, text, padded || Is(typeWord, u"char"));
  }
  if (Is(typeWord, u"char") || Is(typeWord, u"memo")) {
    // The label is turned into the table name before the cut, so the size limit applies to the
    // name that is stored.
    if (Is(column, u"LN_ENTITY_TYPE") || Is(column, u"RC_ENTITY_TYPE")) EntityTypeLabelToTable(connection, text);
    const std::optional<LONG> size = qv::fields::LeadingDecimal(fields.GetFieldProperty(column, CBstr(u"SF_FIELD_SIZE")));
    // Longer texts are cut without an error: with size 5, "abcdefg" becomes "abcde". A size that
    // is absent, zero or negative sets no limit.
    if (size && *size > 0 && text.GetLength() >= *size) text = text.Left(*size);
    return verified;
  }
  if (Is(typeWord, u"number")) {
    // This column is exempt from the integer check, and its text goes through as it is.
    if (Is(column, u"TS_BASE_TEST_ID")) return verified;
    hr = CheckInteger(text);
    return FAILED(hr) ? hr : verified;
  }
  if (Is(typeWord, u"float")) {
    hr = FloatText(text);
    return FAILED(hr) ? hr : verified;
  }
  if (Is(typeWord, u"time")) {
    hr = TimeText(text);
    return FAILED(hr) ? hr : verified;
  }
  // A type word not handled above leaves the text as the earlier steps made it.
  return verified;
}
