/*
 * Gives the remoting tests objects whose methods can be called through a connection or directly.
 * The service sends values out and back, hands out counters and ledgers, raises events, and fails
 * with error information left on the calling thread. Each Make returns an object holding one
 * reference, which belongs to the caller. In the service one mutex guards the kept object, the
 * label and the unparked flag; each ledger guards its own entries, total and name with another. A
 * blocked call waits in Park until Unpark, and a ledger's Wait goes the same way.
 */
#include "tests/platform/remoting/service_object.h"

#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"

namespace qv::remoting::testing {
namespace {

// Wide and Narrow copy unit by unit and convert no encoding, so text keeps its meaning only while
// it is ASCII.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

}  // namespace

IRemoteCounter* CCounter::Make(LONG start, CComObject<CCounter>** object) {
  CComObject<CCounter>* p = nullptr;
  CComObject<CCounter>::CreateInstance(&p);
  p->count = start;
  // CreateInstance leaves the reference count at zero, so this is the caller's one reference. The
  // pointer stored in *object shares it and must not be released separately.
  p->AddRef();
  if (object) *object = p;
  return p;
}

HRESULT CCounter::get_Count(LONG* value) {
  *value = count;
  return S_OK;
}

HRESULT CCounter::Bump(LONG by) {
  // The thread and the new count are stored before the callback runs, so on_bump already sees
  // both. No lock is held here, so the callback may call back into the counter.
  bumped_on = std::this_thread::get_id();
  count += by;
  if (on_bump) on_bump();
  return S_OK;
}

CService::CService() {
  g_live_objects.Add(1);
  AddConnectionPoint(&events);
}

CService::~CService() {
  if (kept_) kept_->Release();
  g_live_objects.Add(-1);
}

IRemoteService* CService::Make(CComObject<CService>** object) {
  CComObject<CService>* p = nullptr;
  CComObject<CService>::CreateInstance(&p);
  p->AddRef();
  if (object) *object = p;
  return p;
}

HRESULT CService::Echo(VARIANT value, VARIANT* result) { return VariantCopy(result, &value); }

HRESULT CService::Describe(LONG number, double real, BSTR text, DATE when, CY money, VARIANT_BOOL flag,
                           BSTR* description) {
  // The numbers are printed raw: a real of 2.5 gives 2.500000, a currency of 1.5 gives 15000
  // because CY counts ten-thousandths, and VARIANT_TRUE gives -1.
  const std::string s = std::to_string(number) + "|" + std::to_string(real) + "|" + Narrow(BstrView(text)) + "|" +
                        std::to_string(when) + "|" + std::to_string(money.int64) + "|" + std::to_string(flag);
  *description = AllocBstr(Wide(s));
  return S_OK;
}

// Both in/out arguments follow the COM rule that the callee frees the old value and stores a new
// one the caller then owns. "abc" comes back as "cba" with length 3.
HRESULT CService::Swap(BSTR* text, VARIANT* value, LONG* length) {
  std::u16string reversed(BstrView(*text).rbegin(), BstrView(*text).rend());
  *length = static_cast<LONG>(SysStringLen(*text));
  // The reversed copy and the length must be taken before this, as both read the old string.
  SysFreeString(*text);
  *text = AllocBstr(reversed);
  // A VT_I4 is changed in place, 41 becoming 42. Any other type is cleared first, so that what it
  // held is released before the string replaces it.
  if (value->vt == VT_I4) {
    ++value->lVal;
  } else {
    VariantClear(value);
    value->vt = VT_BSTR;
    value->bstrVal = AllocBstr(u"swapped");
  }
  return S_OK;
}

HRESULT CService::Total(SAFEARRAY* values, LONG* sum) {
  if (!values) return E_INVALIDARG;
  // These defaults make the loop run zero times if no bounds are stored. The upper bound is
  // inclusive: bounds 5 and 7 mean three elements.
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(values, 1, &lo);
  SafeArrayGetUBound(values, 1, &hi);
  *sum = 0;
  for (LONG i = lo; i <= hi; ++i) {
    LONG v = 0;
    SafeArrayGetElement(values, &i, &v);
    *sum += v;
  }
  return S_OK;
}

HRESULT CService::NewCounter(LONG start, IRemoteCounter** counter) {
  *counter = CCounter::Make(start);
  return S_OK;
}

HRESULT CService::BumpOther(IRemoteCounter* counter, LONG by, LONG* count) {
  if (!counter) return E_POINTER;
  // The counter is reached only through its interface, so it may live in the peer. The count comes
  // from a second call, so a bump by another thread in between shows in it.
  const HRESULT hr = counter->Bump(by);
  if (FAILED(hr)) return hr;
  return counter->get_Count(count);
}

HRESULT CService::Fail(BSTR why) {
  ICreateErrorInfo* create = nullptr;
  CreateErrorInfo(&create);
  create->SetGUID(IID_IRemoteService);
  create->SetSource(const_cast<LPOLESTR>(u"RemoteService"));
  create->SetDescription(why ? why : const_cast<LPOLESTR>(u""));
  create->SetHelpContext(9);
  IErrorInfo* info = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  // SetErrorInfo takes its own reference and stores the object for the current thread, so it must
  // run on the thread that returns the failure; both local references are released afterwards.
  SetErrorInfo(0, info);
  info->Release();
  create->Release();
  return kServiceFailure;
}

HRESULT CService::Fire(LONG value) {
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT args[2];
  VariantInit(&args[0]);
  args[0].vt = VT_I4;
  args[0].lVal = value;
  VariantInit(&args[1]);
  args[1].vt = VT_BYREF | VT_BOOL;
  // The argument points at the local variable, so a sink's answer lands there during Raise. With
  // no sink writing to it, last_cancel becomes VARIANT_FALSE.
  args[1].pboolVal = &cancel;
  events.Raise(1, args);
  last_cancel = cancel;
  return S_OK;
}

HRESULT CService::Keep(IDispatch* object) {
  // The new reference is taken before the old one is dropped, so keeping the same object twice
  // cannot destroy it in between. Null just empties the slot.
  if (object) object->AddRef();
  std::lock_guard lock(mutex_);
  if (kept_) kept_->Release();
  kept_ = object;
  return S_OK;
}

HRESULT CService::get_Kept(IDispatch** object) {
  std::lock_guard lock(mutex_);
  *object = kept_;
  if (kept_) kept_->AddRef();
  return S_OK;
}

HRESULT CService::Park(LONG* value) {
  // Called before the lock is taken, so the callback may itself call Unpark; the wait then finds
  // the flag set and returns at once.
  if (on_parked) on_parked();
  std::unique_lock lock(mutex_);
  unparked_cv_.wait(lock, [this] { return unparked_; });
  *value = 42;
  return S_OK;
}

void CService::Unpark() {
  std::lock_guard lock(mutex_);
  // The flag is not reset, so every later Park passes straight through.
  unparked_ = true;
  unparked_cv_.notify_all();
}

HRESULT CService::get_Label(BSTR* value) {
  std::lock_guard lock(mutex_);
  *value = AllocBstr(label_);
  return S_OK;
}

HRESULT CService::put_Label(BSTR value) {
  std::lock_guard lock(mutex_);
  label_ = BstrView(value);
  return S_OK;
}

// The ledger's Wait blocks in this service's Park, so on_parked and Unpark control it too. Park's
// 42 is dropped and Wait answers 7.
HRESULT CService::NewLedger(IUnknown** ledger) {
  *ledger = CLedger::Make([this] {
    LONG ignored = 0;
    Park(&ignored);
  });
  return S_OK;
}

IRemoteLedger2* CLedger::Make(std::function<void()> wait) {
  CComObject<CLedger>* p = nullptr;
  CComObject<CLedger>::CreateInstance(&p);
  p->wait_ = std::move(wait);
  p->AddRef();
  return p;
}

HRESULT CLedger::Append(BSTR entry, SAFEARRAY* amounts, LONG* total, SAFEARRAY** entries) {
  if (!amounts || SafeArrayGetDim(amounts) != 1) return E_INVALIDARG;
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(amounts, 1, &lo);
  SafeArrayGetUBound(amounts, 1, &hi);
  // Held to the end, so the total and the list returned both belong to this append. With a total
  // of 10, amounts 2 and 3 give 15; an empty array still adds its entry.
  std::lock_guard lock(mutex_);
  for (LONG i = lo; i <= hi; ++i) {
    LONG v = 0;
    SafeArrayGetElement(amounts, &i, &v);
    total_ += v;
  }
  entries_.emplace_back(BstrView(entry));
  *total = total_;
  SAFEARRAYBOUND bound{static_cast<ULONG>(entries_.size()), 0};
  *entries = SafeArrayCreate(VT_BSTR, 1, &bound);
  for (LONG i = 0; i < static_cast<LONG>(entries_.size()); ++i) {
    BSTR text = AllocBstr(entries_[static_cast<std::size_t>(i)]);
    // The array stores its own copy of the string, so the local one is freed right after.
    SafeArrayPutElement(*entries, &i, text);
    SysFreeString(text);
  }
  return S_OK;
}

// With the name "ledger", passing "book" returns "ledger" in previous and "renamed book" in name,
// while the ledger itself keeps plain "book". The new name is copied before its string is freed.
HRESULT CLedger::Rename(BSTR* name, VARIANT* previous) {
  std::lock_guard lock(mutex_);
  previous->vt = VT_BSTR;
  previous->bstrVal = AllocBstr(name_);
  name_ = BstrView(*name);
  SysFreeString(*name);
  *name = AllocBstr(u"renamed " + name_);
  return S_OK;
}

HRESULT CLedger::Tell(IRemoteNotes* notes, BSTR text, LONG* seen) {
  if (!notes) return E_POINTER;
  *seen = 1;
  // The callee receives 1 in seen, and that value stays if it writes nothing. The notes pointer is
  // used only during the call, so no reference is taken.
  return notes->Noted(text, seen);
}

// Unlike the service's Fail, this sets no interface GUID, and the ledger's interface map has no
// ISupportErrorInfo.
HRESULT CLedger::Refuse(BSTR why) {
  ICreateErrorInfo* create = nullptr;
  CreateErrorInfo(&create);
  create->SetSource(const_cast<LPOLESTR>(u"Ledger"));
  create->SetDescription(why ? why : const_cast<LPOLESTR>(u""));
  IErrorInfo* info = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  SetErrorInfo(0, info);
  info->Release();
  create->Release();
  return kLedgerRefusal;
}

HRESULT CLedger::Same(IRemoteLedger2** ledger) {
  *ledger = this;
  // The returned pointer needs a reference of its own, which the caller releases.
  AddRef();
  return S_OK;
}

HRESULT CLedger::Wait(LONG* value) {
  if (wait_) wait_();
  *value = 7;
  return S_OK;
}

HRESULT CService::InterfaceSupportsErrorInfo(REFIID riid) {
  // S_FALSE is a success code, so callers must compare with S_OK rather than use SUCCEEDED.
  return riid == IID_IRemoteService ? S_OK : S_FALSE;
}

}  // namespace qv::remoting::testing
