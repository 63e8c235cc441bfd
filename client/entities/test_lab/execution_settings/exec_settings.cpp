/*
 * Reads and writes planned execution values and per-event actions straight in the text or columns
 * of the bound test set or test instance. Create builds an object and runs Initialize, which
 * resolves the owner, binds the holder and picks the section; until that has succeeded the
 * properties answer E_UNEXPECTED once their arguments pass. A property call takes the object's
 * lock first and the holder's second, then reads the section, and a setter changes one entry and
 * writes the section back. Event actions sit one level deeper, as a record inside the section
 * under the event's key.
 */
#include "client/entities/test_lab/execution_settings/exec_settings.h"

#include <mutex>

#include "client/core/factories/table_names.h"
#include "client/entities/test_lab/execution_settings/action_params.h"
#include "client/idl/factory_base.h"
#include "client/idl/test_sets.h"

namespace {

// The one action whose parameters object is the restart class; the others share the plain one.
constexpr LONG kRestart = 3;

// The object's own lock, for std::lock_guard.
class ObjectLock {
 public:
  // Building this locks nothing: the lock_guard made over it does, so it has to be declared before
  // the guard and outlive it.
  explicit ObjectLock(CExecSettings& settings) : settings_(settings) {}
  void lock() { settings_.Lock(); }
  void unlock() { settings_.Unlock(); }

 private:
  CExecSettings& settings_;
};

// Unwraps one level of VT_BYREF | VT_VARIANT, the form in which script callers may pass a
// variable; a null reference is left as it came. The result refers into the argument or its
// target, so it is valid only as long as they are.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// The number a second key stands for: its value for VT_I4 and VT_I8, 0 for
// a text, -1 for anything else.
LONGLONG SecondKeyNumber(const VARIANT& given) {
  // VT_I4 12 gives 12 and the text "abc" gives 0, so both lead to an instance lookup. VT_I4 -1,
  // VT_EMPTY and also VT_I2 give -1, which means no instance.
  const VARIANT& key = Referred(given);
  switch (key.vt) {
    case VT_I4:
      return key.lVal;
    case VT_I8:
      return key.llVal;
    case VT_BSTR:
    case VT_BYREF | VT_BSTR:
      return 0;
    default:
      return -1;
  }
}

bool ValidEvent(LONG eventType) { return eventType >= 1 && eventType <= 4; }

}  // namespace

HRESULT TestSetOfId(const VARIANT& id, const CRemApiLinkXPtr& link, IDispatch** testSet) {
  if (!testSet) return E_POINTER;
  *testSet = nullptr;
  // The link comes in const, so the factory is asked for through a local copy.
  CRemApiLinkXPtr through = link;
  CComPtr<IDispatch> factory;
  HRESULT hr = through.GetTestSetFactory(&factory);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> items;
  // With no factory the second half is not run and hr still holds the earlier success, hence the
  // choice below between hr and E_UNEXPECTED.
  if (!factory || FAILED(hr = factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&items)))) {
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  return items->get_Item(id, testSet);
}

HRESULT CExecSettings::Create(LONG kind, const VARIANT& ownerKey, const VARIANT& secondKey,
                              const CRemApiLinkXPtr& link, IDispatch** settings) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  CComObject<CExecSettings>* made = nullptr;
  HRESULT hr = CComObject<CExecSettings>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // This reference owns the object while it is being initialised: on failure its release destroys
  // the object. On success the caller's AddRef comes first, so one reference is left when this one
  // goes.
  CComPtr<IExecutionSettings> hold(made);
  if (FAILED(hr = made->Initialize(kind, ownerKey, secondKey, link))) return hr;
  *settings = static_cast<IDispatchImpl<IExecutionSettings>*>(made);
  (*settings)->AddRef();
  return S_OK;
}

HRESULT CExecSettings::Initialize(LONG kind, const VARIANT& ownerKey, const VARIANT& secondKey,
                                  const CRemApiLinkXPtr& link) {
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  link_ = link;
  if (kind != 1 && kind != 2) return E_INVALIDARG;
  CComPtr<IDispatch> testSet;
  HRESULT hr = TestSetOfId(ownerKey, link, &testSet);
  if (FAILED(hr)) return hr;
  if (!testSet) return E_UNEXPECTED;
  // Only the sign of the number matters here. The lookup below gets the key as it was given, so a
  // text reaches the instance factory as a text and not as 0.
  if (SecondKeyNumber(secondKey) < 0) {
    if (FAILED(hr = holder_.Bind(testSet.get(), CBstr(TESTSET_EVENT_HANDLE)))) return hr;
    section_ = CBstr(kind == 1 ? u"DFLTDATA" : u"THISDATA");
    onInstance_ = false;
  } else {
    // With a second key the kind no longer chooses the section: kind 1 and kind 2 both end at the
    // instance's own "THISDATA".
    CComPtr<ITestSet> owner;
    if (FAILED(hr = testSet->QueryInterface(ITestSet::kIid, reinterpret_cast<void**>(&owner)))) return hr;
    CComPtr<IDispatch> factory;
    if (FAILED(hr = owner->get_TSTestFactory(&factory))) return hr;
    CComPtr<IBaseFactory> instances;
    if (!factory || FAILED(hr = factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&instances)))) {
      return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    CComPtr<IDispatch> instance;
    if (FAILED(hr = instances->get_Item(secondKey, &instance))) return hr;
    // An instance that came back null needs no check of its own, since Bind answers E_INVALIDARG
    // for it.
    if (FAILED(hr = holder_.Bind(instance.get(), CBstr(TSTEST_EXECEVENT_HANDLE)))) return hr;
    section_ = CBstr(u"THISDATA");
    onInstance_ = true;
  }
  kind_ = kind;
  return S_OK;
}

HRESULT CExecSettings::GetPlanned(const Planned& which, VARIANT* value) {
  if (!value) return E_POINTER;
  // Frees what the caller's variant holds, so it must be initialised on entry; it is left empty
  // when a later step fails.
  VariantClear(value);
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  if (!holder_.Bound()) return E_UNEXPECTED;
  // Taken after the object's own lock, as in the other properties; keep this order, because two
  // threads taking the pair in opposite orders could deadlock.
  const std::lock_guard held(holder_.Lock());
  if (PlannedAreColumns()) return holder_.GetField(CBstr(which.column), value);
  CFrec section;
  const HRESULT hr = holder_.ReadSection(section_, section);
  if (FAILED(hr)) return hr;
  section.Get(which.item).CopyToVariant(value);
  return S_OK;
}

HRESULT CExecSettings::PutPlanned(const Planned& which, const VARIANT& value) {
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  if (!holder_.Bound()) return E_UNEXPECTED;
  // Held from the read to the write: the whole section is written back, so a change made by
  // another object in between would be lost.
  const std::lock_guard held(holder_.Lock());
  if (PlannedAreColumns()) return holder_.PutField(CBstr(which.column), value);
  CFrec section;
  const HRESULT hr = holder_.ReadSection(section_, section);
  if (FAILED(hr)) return hr;
  // The section stores text, so the value is unwrapped and converted here, while an instance's
  // column gets the variant as given.
  section.Set(which.item, CBstr(CBstr::FromVariant(Referred(value))));
  return holder_.WriteSection(section_, section);
}

namespace {
constexpr const OLECHAR* kTimeColumn = u"TC_PLAN_SCHEDULING_TIME";
constexpr const OLECHAR* kDateColumn = u"TC_PLAN_SCHEDULING_DATE";
// Serves both as the instance's column and as the section's item, the two having the same name.
constexpr const OLECHAR* kDuration = u"PLANNEDDURATION";
}  // namespace

HRESULT CExecSettings::get_PlannedExecutionTime(VARIANT* pVal) {
  return GetPlanned({kTimeColumn, u"PLANNEDTIME"}, pVal);
}
HRESULT CExecSettings::put_PlannedExecutionTime(VARIANT newVal) {
  return PutPlanned({kTimeColumn, u"PLANNEDTIME"}, newVal);
}
HRESULT CExecSettings::get_PlannedExecutionDate(VARIANT* pVal) {
  return GetPlanned({kDateColumn, u"PLANNEDDATE"}, pVal);
}
HRESULT CExecSettings::put_PlannedExecutionDate(VARIANT newVal) {
  return PutPlanned({kDateColumn, u"PLANNEDDATE"}, newVal);
}
HRESULT CExecSettings::get_PlannedRunDuration(VARIANT* pVal) { return GetPlanned({kDuration, kDuration}, pVal); }
HRESULT CExecSettings::put_PlannedRunDuration(VARIANT newVal) { return PutPlanned({kDuration, kDuration}, newVal); }

HRESULT CExecSettings::get_OnExecEventSchedulerActionType(LONG EventType, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!ValidEvent(EventType)) return E_INVALIDARG;
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  if (!holder_.Bound()) return E_UNEXPECTED;
  const std::lock_guard held(holder_.Lock());
  CFrec section;
  const HRESULT hr = holder_.ReadSection(section_, section);
  if (FAILED(hr)) return hr;
  CFrec event;
  ReadEventRecord(section, EventType, event);
  *pVal = event.GetLong(u"ACTION");
  return S_OK;
}

HRESULT CExecSettings::put_OnExecEventSchedulerActionType(LONG EventType, LONG newVal) {
  if (!ValidEvent(EventType) || newVal < 0 || newVal > 3) return E_INVALIDARG;
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  if (!holder_.Bound()) return E_UNEXPECTED;
  const std::lock_guard held(holder_.Lock());
  CFrec section;
  HRESULT hr = holder_.ReadSection(section_, section);
  if (FAILED(hr)) return hr;
  CFrec event;
  ReadEventRecord(section, EventType, event);
  if (event.GetLong(u"ACTION") == newVal) return S_OK;
  // Another action's parameters mean nothing to this one.
  CFrec changed;
  // Starts from an empty record instead of editing the old one. If event 2 goes from action 3 to
  // 1, "EVENT_2" then holds ACTION 1 alone, and the old retries and cleanup test are gone.
  changed.AddLong(u"ACTION", newVal);
  section.Set(EventKey(EventType), changed.WriteText());
  return holder_.WriteSection(section_, section);
}

HRESULT CExecSettings::get_OnExecEventSchedulerActionParams(LONG EventType, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!ValidEvent(EventType)) return E_INVALIDARG;
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  if (!holder_.Bound()) return E_UNEXPECTED;
  LONG action = 0;
  {
    // The holder's lock covers just the read and is released before the parameters object is
    // created, which gets its own copy of the holder and the section.
    const std::lock_guard held(holder_.Lock());
    CFrec section;
    const HRESULT hr = holder_.ReadSection(section_, section);
    if (FAILED(hr)) return hr;
    CFrec event;
    ReadEventRecord(section, EventType, event);
    action = event.GetLong(u"ACTION");
  }
  // A stored number outside 0 to 3 counts as action 0, so a stored 7 gives the plain parameters
  // object.
  if (action < 0 || action > 3) action = 0;
  return CreateActionParams(action == kRestart, ActionParamsBinding{holder_, section_, EventType, action}, pVal);
}
