#pragma once
// CHistoryRecord (class HistoryRecord): one field change of the history,
// filled once from one answer record and only read afterwards, so it keeps
// no lock.
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/idl/audit.h"
#include "platform/automation/variant.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::audit {

// The value of a change from its three columns, each trimmed: the text
// when there is one, else the long column's text (kept as text), else the
// date column read as a DATE, else an empty text.
void PickChangeValue(const CBstr& text, const CBstr& longText, const CBstr& dateText, VARIANT* value);
// The change time "Y-M-D h:m:s" as a DATE; false when its parts make no
// valid date.
bool ChangeTimeToDate(const CBstr& time, DATE* date);

}  // namespace qv::audit

class [[gnu::visibility("hidden")]] CHistoryRecord : public CComObjectRootEx<CComMultiThreadModel>,
                                                     public CComCoClass<CHistoryRecord, &CLSID_HistoryRecord>,
                                                     public ISupportErrorInfoImpl<&IID_IHistoryRecord2>,
                                                     public IDispatchImpl<IHistoryRecord2> {
 public:
  QV_INTERFACE_MAP_BEGIN(CHistoryRecord)
    QV_INTERFACE(IHistoryRecord2)
    QV_INTERFACE_AS(IHistoryRecord, IHistoryRecord2)
    QV_INTERFACE_AS(IDispatch, IHistoryRecord2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  ~CHistoryRecord();

  // A new record of the change's columns (the FIELDS record of one
  // answer record), as IDispatch.
  static HRESULT Create(const CFrec& columns, IDispatch** record);

  HRESULT get_FieldName(BSTR* pVal) override;
  // A change time that makes no valid date is reported as an error; the
  // caller's slot then holds 0.
  HRESULT get_ChangeDate(DATE* pVal) override;
  HRESULT get_Changer(BSTR* pVal) override;
  HRESULT get_NewValue(VARIANT* pVal) override;
  HRESULT get_ItemKey(VARIANT* pVal) override;
  HRESULT get_OldValue(VARIANT* pVal) override;

 private:
  void Fill(const CFrec& columns);

  CBstr time_;
  CBstr changer_;
  CBstr fieldName_;
  CBstr itemKey_;
  VARIANT newValue_{};
  VARIANT oldValue_{};
};
