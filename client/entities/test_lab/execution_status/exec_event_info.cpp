/*
 * Turns one event record into a COM object whose getters hand out its fields. A caller maps the
 * event's name to a number with TypeOfName, leaves out names that give nothing, and passes the
 * number and the record to Create. Create fills the object before anyone else can see it, and from
 * then on the getters only read.
 */
#include "client/entities/test_lab/execution_status/exec_event_info.h"

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "platform/text/case.h"

std::optional<LONG> CExecEventInfo::TypeOfName(const CBstr& name) {
  // The numbers have a gap: no name here gives 4, and "execevent_launch_manual" gives 5.
  static const struct {
    const char16_t* name;
    LONG type;
  } kNames[] = {{u"execevent_testfail", 1},
                {u"execevent_testsetfinish", 2},
                {u"execevent_envirfail", 3},
                {u"execevent_launch_manual", 5}};
  for (const auto& known : kNames) {
    if (qv::text::EqualsNoCase(name.View(), known.name)) return known.type;
  }
  return std::nullopt;
}

HRESULT CExecEventInfo::Create(LONG type, const CFrec& record, IDispatch** event) {
  if (!event) return E_POINTER;
  *event = nullptr;
  CComObject<CExecEventInfo>* made = nullptr;
  const HRESULT hr = CComObject<CExecEventInfo>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // This reference becomes the caller's; when filling throws, the Release below gives it back and
  // *event stays null.
  made->AddRef();
  try {
    made->type_ = type;
    made->time_ = record.Get(u"execeventtime");
    made->date_ = record.Get(u"execeventdate");
    // The parameters travel as the text of a record of their own.
    made->params_.SetText(record.Get(u"execeventdata"));
    // The nested text must be read as a record before get_EventParam can look up its fields. A
    // text that yields no record is replaced by an empty CFrec.
    if (made->params_.ReadRecord() < 1) made->params_ = CFrec();
  } catch (...) {
    made->Release();
    return E_OUTOFMEMORY;
  }
  *event = static_cast<IExecEventInfo*>(made);
  return S_OK;
}

HRESULT CExecEventInfo::get_EventType(LONG* pVal) {
  const CLogRecord trace("get_EventType", true, true, true, this, g_pLogMQ);
  if (!pVal) return E_POINTER;
  *pVal = type_;
  return S_OK;
}

HRESULT CExecEventInfo::get_EventTime(BSTR* pVal) {
  const CLogRecord trace("get_EventTime", true, true, true, this, g_pLogMQ);
  if (!pVal) return E_POINTER;
  *pVal = time_.AllocSysString();
  return S_OK;
}

HRESULT CExecEventInfo::get_EventDate(BSTR* pVal) {
  const CLogRecord trace("get_EventDate", true, true, true, this, g_pLogMQ);
  if (!pVal) return E_POINTER;
  *pVal = date_.AllocSysString();
  return S_OK;
}

HRESULT CExecEventInfo::get_EventParam(BSTR ParamName, BSTR* pVal) {
  const CLogRecord trace("get_EventParam", true, true, true, this, g_pLogMQ);
  if (!pVal) return E_POINTER;
  // Nothing changes the record once made: readers need no lock.
  *pVal = params_.Get(CBstr(ParamName)).AllocSysString();
  return S_OK;
}
