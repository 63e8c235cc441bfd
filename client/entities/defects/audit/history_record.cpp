/*
 * Turns the columns of one change into an object that scripts read. Create makes it and has Fill
 * copy the trimmed columns and pick the old and new value. The time stays text and is converted at
 * each get_ChangeDate, so a bad time fails that property alone and not the list being read. The
 * getters hand out copies, which leaves the record unchanged whatever the caller does with them.
 */
#include "client/entities/defects/audit/history_record.h"

#include <cstdio>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/text/date_text.h"
#include "client/entities/defects/audit/history_request.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "platform/automation/oledate.h"

namespace qv::audit {

void PickChangeValue(const CBstr& text, const CBstr& longText, const CBstr& dateText, VARIANT* value) {
  // Forgets what the slot held without freeing it, so the caller must clear a used VARIANT first.
  VariantInit(value);
  const CBstr plain = TrimmedText(text);
  const CBstr number = TrimmedText(longText);
  const CBstr date = TrimmedText(dateText);
  // The first column with text left after trimming wins: blanks, " 12 " and a date give the text
  // "12", and the date is not looked at.
  if (!plain.IsEmpty()) {
    plain.CopyToVariant(value);
  } else if (!number.IsEmpty()) {
    // The long column's text stays text: scripts compare it with the
    // text column of other changes.
    number.CopyToVariant(value);
  } else if (!date.IsEmpty()) {
    value->vt = VT_DATE;
    value->date = ParseDateTimeText(date.c_str());
  } else {
    CBstr().CopyToVariant(value);
  }
}

bool ChangeTimeToDate(const CBstr& time, DATE* date) {
  *date = 0;
  // Parts the text lacks stay 0, so "2024-03-05" is read as midnight of that day.
  unsigned short parts[6] = {0, 0, 0, 0, 0, 0};
  std::string narrow;
  // A character outside ASCII becomes "?", which matches neither a number nor a separator, so the
  // scan stops there.
  for (const char16_t c : time.View()) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  std::sscanf(narrow.c_str(), "%hu-%hu-%hu %hu:%hu:%hu", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4],
              &parts[5]);
  SYSTEMTIME system{};
  system.wYear = parts[0];
  system.wMonth = parts[1];
  system.wDay = parts[2];
  system.wHour = parts[3];
  system.wMinute = parts[4];
  system.wSecond = parts[5];
  double converted = 0;
  if (!SystemTimeToVariantTime(&system, &converted)) return false;
  *date = converted;
  return true;
}

}  // namespace qv::audit

CHistoryRecord::~CHistoryRecord() {
  // VARIANTs free nothing by themselves. Both start out empty in the class, so clearing is also
  // right for a record that was never filled.
  VariantClear(&newValue_);
  VariantClear(&oldValue_);
}

HRESULT CHistoryRecord::Create(const CFrec& columns, IDispatch** record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  CComObject<CHistoryRecord>* made = nullptr;
  const HRESULT hr = CComObject<CHistoryRecord>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  CComPtr<CComObject<CHistoryRecord>> held(made);
  // Filled before the interface is handed out: the getters rely on this to read without a lock.
  held->Fill(columns);
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(record));
}

void CHistoryRecord::Fill(const CFrec& columns) {
  using qv::audit::TrimmedText;
  time_ = TrimmedText(columns.Get(u"AU_TIME"));
  changer_ = TrimmedText(columns.Get(u"AU_USER"));
  fieldName_ = TrimmedText(columns.Get(u"AP_FIELD_NAME"));
  itemKey_ = TrimmedText(columns.Get(u"AU_ENTITY_ID"));
  // Needed because PickChangeValue starts with VariantInit, which would leak a text still held
  // here.
  VariantClear(&newValue_);
  VariantClear(&oldValue_);
  qv::audit::PickChangeValue(columns.Get(u"AP_NEW_VALUE"), columns.Get(u"AP_NEW_LONG_VALUE"),
                             columns.Get(u"AP_NEW_DATE_VALUE"), &newValue_);
  qv::audit::PickChangeValue(columns.Get(u"AP_OLD_VALUE"), columns.Get(u"AP_OLD_LONG_VALUE"),
                             columns.Get(u"AP_OLD_DATE_VALUE"), &oldValue_);
}

// The caller gets a string of its own and has to free it.
HRESULT CHistoryRecord::get_FieldName(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_FieldName", this);
  if (!pVal) return E_POINTER;
  *pVal = fieldName_.AllocSysString();
  return S_OK;
}

HRESULT CHistoryRecord::get_ChangeDate(DATE* pVal) {
  const CLogRecord trace = WrapperTrace("get_ChangeDate", this);
  if (!pVal) return E_POINTER;
  if (!qv::audit::ChangeTimeToDate(time_, pVal)) {
    return Global::MakeError(E_INVALIDARG, (u"The change time is no valid date: " + time_.Str()).c_str(),
                             CLSID_HistoryRecord, IID_IHistoryRecord2);
  }
  return S_OK;
}

HRESULT CHistoryRecord::get_Changer(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_Changer", this);
  if (!pVal) return E_POINTER;
  *pVal = changer_.AllocSysString();
  return S_OK;
}

HRESULT CHistoryRecord::get_NewValue(VARIANT* pVal) {
  const CLogRecord trace = WrapperTrace("get_NewValue", this);
  if (!pVal) return E_POINTER;
  // The caller's slot may be uninitialised, and VariantCopy clears its target first, so it has to
  // be made a valid empty VARIANT before the copy.
  VariantInit(pVal);
  return VariantCopy(pVal, &newValue_);
}

HRESULT CHistoryRecord::get_ItemKey(VARIANT* pVal) {
  const CLogRecord trace = WrapperTrace("get_ItemKey", this);
  if (!pVal) return E_POINTER;
  VariantInit(pVal);
  return E_NOTIMPL;
}

HRESULT CHistoryRecord::get_OldValue(VARIANT* pVal) {
  const CLogRecord trace = WrapperTrace("get_OldValue", this);
  if (!pVal) return E_POINTER;
  VariantInit(pVal);
  return VariantCopy(pVal, &oldValue_);
}
