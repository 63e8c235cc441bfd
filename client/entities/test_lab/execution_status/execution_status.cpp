/*
 * Keeps the state of an execution by asking its controller and turning the answers into items and
 * events. Both RefreshExecStatusInfo and EventsList fetch through TakeStatus, which stores the
 * status text and queues the event texts, so what one call fetches can serve the other. A refresh
 * rebuilds the items from the stored status text, while EventsList empties the queue. Bind must
 * come first, since without a controller a fetch fails. The object's lock guards all this state
 * and is taken again by nested calls, so it has to be re-entrant.
 */
#include "client/entities/test_lab/execution_status/execution_status.h"

#include <mutex>
#include <utility>

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/test_lab/controller/bstr_arg.h"
#include "client/entities/test_lab/execution_status/exec_event_info.h"
#include "client/entities/test_lab/execution_status/test_exec_status.h"
#include "platform/com/enum_variant.h"
#include "platform/com/enumerator.h"
#include "platform/system/clock.h"
#include "platform/text/case.h"

namespace {

using Enum =
    CComEnumOnSTL<IEnumVARIANT, VARIANT, CExecutionStatusItem::Copy, std::vector<CExecutionStatusItem>>;

CLogRecord Trace(const char* member, const void* object) {
  return CLogRecord(member, true, true, true, object, g_pLogMQ);
}

// The request text of a refresh: the caller's, or "all" for none.
CBstr RequestText(const VARIANT& testData) {
  // VT_ERROR is how Automation passes an omitted optional argument, so a script that leaves the
  // argument out asks for "all" too.
  if (testData.vt == VT_EMPTY || testData.vt == VT_NULL || testData.vt == VT_ERROR) return CBstr(u"all");
  CBstr text(CBstr::FromVariant(testData));
  if (text.IsEmpty() || qv::text::EqualsNoCase(text.View(), u"all")) return CBstr(u"all");
  return text;
}

// The object lock, for std::lock_guard.
class ObjectLock {
 public:
  // Only a reference is kept. Each member declares this adapter before its lock_guard, so the
  // adapter outlives the guard that unlocks through it.
  explicit ObjectLock(CExecutionStatus& status) : status_(status) {}
  void lock() { status_.Lock(); }
  void unlock() { status_.Unlock(); }

 private:
  CExecutionStatus& status_;
};

}  // namespace

HRESULT CExecutionStatus::Create(IExecutionStatus** status) {
  if (!status) return E_POINTER;
  *status = nullptr;
  CComObject<CExecutionStatus>* made = nullptr;
  const HRESULT hr = CComObject<CExecutionStatus>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->AddRef();
  *status = made;
  return S_OK;
}

HRESULT CExecutionStatus::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  *count = static_cast<LONG>(items_.size());
  return S_OK;
}

HRESULT CExecutionStatus::get_Item(LONG index, VARIANT* item) {
  if (!item) return E_POINTER;
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  // The position is checked before the slot is touched: a caller's value
  // there stays as it was on a bad position.
  if (index < 1 || static_cast<std::size_t>(index) > items_.size()) return kInvalidIndex;
  VariantInit(item);
  // Positions start at 1, so index 1 reads items_[0]. The slot was initialised first because
  // VariantCopy clears its target, which must therefore be a valid VARIANT.
  return VariantCopy(item, &items_[static_cast<std::size_t>(index) - 1].Value());
}

HRESULT CExecutionStatus::get__NewEnum(IUnknown** items) {
  if (!items) return E_POINTER;
  *items = nullptr;
  IEnumVARIANT* walker = nullptr;
  {
    // The enumerator is made under the lock, so SetItems cannot replace the items while they are
    // being taken.
    ObjectLock lock(*this);
    const std::lock_guard guard(lock);
    const HRESULT hr = Enum::Create(static_cast<IExecutionStatus*>(this), items_, &walker);
    if (FAILED(hr)) return hr;
  }
  *items = walker;
  return S_OK;
}

void CExecutionStatus::SetItems(std::vector<CExecutionStatusItem> items) {
  std::vector<CExecutionStatusItem> was;
  {
    ObjectLock lock(*this);
    const std::lock_guard guard(lock);
    was.swap(items_);
    items_ = std::move(items);
  }
  // The values let go without the lock: an object among them may run code
  // of its own when it goes.
}

// Setting the stamp back to 0 makes the next fetch ask the new controller, even within 50 ms of a
// fetch from the old one.
void CExecutionStatus::Bind(IExecutionController* controller, const CRemApiLinkXPtr& link) {
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  controller_ = controller;
  link_ = link;
  statusText_ = CBstr();
  pendingEvents_.clear();
  finished_ = VARIANT_FALSE;
  lastRefresh_ = 0;
}

HRESULT CExecutionStatus::TakeStatus(const CBstr& testData, bool force) {
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  const ULONGLONG now = GetTickCount64();
  // A stamp of 0 means nothing was fetched since Bind. With a stamp of 1000, an unforced call at
  // 1050 still returns here and the caller works from the stored text; at 1051 the controller is
  // asked.
  if (!force && lastRefresh_ != 0 && lastRefresh_ + kRefreshIntervalMs >= now) return S_OK;
  // Without a controller nothing can be known: the object was never bound
  // to an execution.
  if (!controller_) return E_UNEXPECTED;
  BSTR answer = nullptr;
  HRESULT hr = S_OK;
  try {
    hr = controller_->QueryExecutionStatus(qv::test_lab::BstrArg(testData.View()), force ? 1 : 0, &answer);
  } catch (...) {
    // No CBstr holds the answer yet, so a throw has to free it here; SysFreeString accepts null.
    SysFreeString(answer);
    return E_FAIL;
  }
  const CBstr text(answer, false);
  // A failed query leaves the stored status, the queued events and the stamp alone, so the next
  // call asks again.
  if (FAILED(hr)) return hr;
  if (text.IsEmpty()) return S_OK;
  CFrec record(text);
  if (record.ReadRecord() == 1) {
    const CBstr& status = record.Get(u"teststatus");
    // A record without "teststatus" is kept whole as the status text, and the refresh then reads
    // its records from that.
    statusText_ = status.IsEmpty() ? text : status;
    const CBstr& events = record.Get(u"execevents");
    // Events are added, not replaced: those of several fetches wait here in order until EventsList
    // takes them.
    if (!events.IsEmpty()) pendingEvents_.push_back(events);
  } else {
    // Not a record: the whole answer is the status ("finish" alone).
    statusText_ = text;
  }
  lastRefresh_ = now;
  return S_OK;
}

HRESULT CExecutionStatus::RefreshExecStatusInfo(VARIANT TestData, VARIANT_BOOL Force) {
  const CLogRecord trace = Trace("RefreshExecStatusInfo", this);
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  // The old items go before the controller is asked, so a failed refresh leaves an empty
  // collection and not an outdated one.
  SetItems({});
  const bool force = Force != VARIANT_FALSE;
  HRESULT hr = TakeStatus(RequestText(TestData), force);
  if (FAILED(hr)) return hr;
  // The status may be the bare word "finish", which has no test records to read; the collection
  // then stays empty.
  if (!force && !statusText_.IsEmpty()) {
    finished_ = qv::text::EqualsNoCase(statusText_.View(), u"finish") ? VARIANT_TRUE : VARIANT_FALSE;
    if (finished_) return S_OK;
  }
  std::vector<CExecutionStatusItem> items;
  CFrec records(statusText_);
  while (records.ReadRecord() == 1) {
    // This record speaks for the whole test set, so it sets finished_ and makes no item.
    if (records.Exists(u"testsetstatus")) {
      finished_ = qv::text::EqualsNoCase(records.Get(u"testsetstatus").View(), u"finish") ? VARIANT_TRUE
                                                                                               : VARIANT_FALSE;
      continue;
    }
    CComPtr<IDispatch> test;
    // A failure ends the loop, but the items made so far are still put in below and the error is
    // returned.
    if (FAILED(hr = CTestExecStatus::Create(records, &test))) break;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = test.get();
    // The item takes a reference of its own through VariantCopy. The local VARIANT only borrows
    // the pointer from test and must not be cleared.
    items.emplace_back(value);
  }
  SetItems(std::move(items));
  return hr;
}

HRESULT CExecutionStatus::get_Finished(VARIANT_BOOL* pVal) {
  const CLogRecord trace = Trace("get_Finished", this);
  if (!pVal) return E_POINTER;
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  *pVal = finished_;
  return S_OK;
}

HRESULT CExecutionStatus::EventsList(IList** pList) {
  const CLogRecord trace = Trace("EventsList", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  // Within the refresh interval this asks nothing and still succeeds, so events queued by an
  // earlier refresh are handed out all the same.
  if (FAILED(hr = TakeStatus(CBstr(u"all"), false))) return hr;
  // Taken out before they are read: each event goes to one list only, even
  // when making an event object fails half way.
  std::vector<CBstr> texts;
  texts.swap(pendingEvents_);
  for (const CBstr& text : texts) {
    CFrec records(text);
    while (records.ReadRecord() == 1) {
      const auto type = CExecEventInfo::TypeOfName(records.Get(u"event"));
      // An event whose name has no type is dropped, and the reading goes on with the next record.
      if (!type) continue;
      CComPtr<IDispatch> event;
      if (FAILED(hr = CExecEventInfo::Create(*type, records, &event))) return hr;
      VARIANT value;
      VariantInit(&value);
      value.vt = VT_DISPATCH;
      value.pdispVal = event.get();
      if (FAILED(hr = list->Add(value))) return hr;
    }
  }
  *pList = list.Detach();
  return S_OK;
}
