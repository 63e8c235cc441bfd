/*
 * Sorts the records of a reschedule answer by table. Records with no table name, or with the
 * entity's own, give their FIELDS text back through ownFields; a record of another table is
 * rebuilt alone and passed to the intake of that table's factory.
 */
#include "client/entities/releases/milestones/reschedule_answer.h"

#include "client/core/records/frec.h"
#include "client/framework/factory/answer_intake.h"
#include "platform/com/com_ptr.h"

HRESULT TakeRescheduleAnswer(const CRemApiLinkXPtr& link, const CBstr& ownTable, const CBstr& answer,
                             std::vector<CBstr>& ownFields) {
  ownFields.clear();
  CFrec records(answer);
  while (records.ReadRecord() == 1) {
    const CBstr table = records.Get(u"TABLE_NAME");
    if (table.IsEmpty() || table.EqualsNoCase(ownTable)) {
      ownFields.push_back(records.Get(u"FIELDS"));
      continue;
    }
    CComPtr<IDispatch> factory;
    CRemApiLinkXPtr asking = link;
    // A table that yields no factory or no intake is skipped, so the records after it are still
    // handled.
    if (FAILED(asking.GetFactoryByTableName(table, &factory)) || !factory) continue;
    CComPtr<IFactoryAnswerIntake> intake;
    if (FAILED(factory->QueryInterface(IFactoryAnswerIntake::kIid, reinterpret_cast<void**>(&intake)))) continue;
    CFrec one;
    for (int k = 0; k < records.GetCount(); ++k) one.Add(records.GetNameAt(k), records.GetValueAt(k));
    BSTR record = one.WriteText().AllocSysString();
    const HRESULT hr = intake->TakeAnswerText(record);
    SysFreeString(record);
    // A failing intake ends the walk here; ownFields keeps what was gathered before it.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
