/*
 * Drives one test set execution through the controller's interface. Initialize binds the object to
 * a controller, a session's project and a test set; callers then adjust the settings and the
 * per-instance tables, and Run turns these into a record stream, hands it over and starts the
 * tests. The object's lock guards this state. Members that a stream builder calls back take it
 * again while Run holds it, so it must be re-entrant. Both tables name an instance by the text of
 * its id. Destruction decides whether the program lives on.
 */
#include "client/entities/test_lab/scheduler/ts_scheduler.h"

#include <mutex>
#include <span>
#include <string_view>
#include <utility>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/link/user_session.h"
#include "client/core/project/project_map.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/controller/bstr_arg.h"
#include "client/entities/test_lab/execution_status/execution_status.h"
#include "client/entities/test_lab/scheduler/running_programs.h"
#include "client/entities/test_lab/scheduler/scheduler_stream.h"
#include "platform/com/dispatch_driver.h"
#include "platform/errors/com_error.h"
#include "platform/system/machine.h"

namespace {

CLogRecord Trace(const char* member, const void* object) {
  return CLogRecord(member, true, true, true, object, g_pLogMQ);
}

// Gives Lock and Unlock the names std::lock_guard calls. It only borrows the scheduler, and has to
// be declared before the guard so that it outlives it.
class ObjectLock {
 public:
  explicit ObjectLock(CTSScheduler& scheduler) : scheduler_(scheduler) {}
  void lock() { scheduler_.Lock(); }
  void unlock() { scheduler_.Unlock(); }

 private:
  CTSScheduler& scheduler_;
};

// Runs a member's body, turning what it throws into an HRESULT with error
// information: a COM error keeps its own, anything else is 5000.
template <class Body>
HRESULT Guarded(Body body) {
  try {
    return body();
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_TSScheduler, ITSScheduler::kIid);
  } catch (...) {
    return Global::MakeQvError(5000, CLSID_TSScheduler, ITSScheduler::kIid);
  }
}

// A setting's read and its write, each under the object's lock with its
// trace record: every plain setting of the scheduler (the flags, the host
// and its time-out) is read and written the same way. A write runs its
// body guarded, as a conversion of the value may throw.
template <class Out, class Read>
HRESULT ReadSetting(CTSScheduler& scheduler, const char* member, Out* pVal, Read read) {
  const CLogRecord trace = Trace(member, &scheduler);
  if (!pVal) return E_POINTER;
  ObjectLock lock(scheduler);
  const std::lock_guard guard(lock);
  *pVal = read();
  return S_OK;
}

template <class Write>
HRESULT WriteSetting(CTSScheduler& scheduler, const char* member, Write write) {
  const CLogRecord trace = Trace(member, &scheduler);
  // The lock is taken inside the guarded body, so a throw releases it before the error is built.
  return Guarded([&]() -> HRESULT {
    ObjectLock lock(scheduler);
    const std::lock_guard guard(lock);
    write();
    return S_OK;
  });
}

// A property read late-bound on one of the objects the scheduler reaches
// only by their dispatch faces. A member that fails answers the driver with
// DISP_E_EXCEPTION and its error in the exception record; the scheduler's
// caller gets that member's own code and text instead, which say what went
// wrong (DISP_E_EXCEPTION handed on bare carries neither).
HRESULT ReadLate(IDispatch* object, std::u16string_view name, VARIANT* result, std::span<const VARIANT> index = {}) {
  qv::com::DispatchError error;
  const HRESULT hr = qv::com::GetProperty(object, name, result, index, &error);
  if (SUCCEEDED(hr)) return hr;
  if (hr != DISP_E_EXCEPTION) return hr;
  // An exception record with a failing scode gives the result; one that carries 0, say, becomes
  // E_FAIL so that a failure is never returned as success.
  const HRESULT own = FAILED(error.scode) ? error.scode : E_FAIL;
  return Global::MakeError(own, error.description.c_str(), CLSID_TSScheduler, ITSScheduler::kIid);
}

CBstr ComputerName() {
  // One more than the longest name, for the terminator. On success `size` comes back as the length
  // without it, which is what the view needs.
  OLECHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size) ? CBstr(std::u16string_view(name, size)) : CBstr();
}

}  // namespace

CTSScheduler::~CTSScheduler() {
  const bool bound = static_cast<bool>(controller_);
  controller_.Release();
  // A bound execution's program runs the tests it was given and answers
  // the execution statuses handed out: it ends on its own once those are
  // done, and is only reaped then. One that was never bound (its start
  // failed) serves nobody and is ended here.
  if (bound) qv::test_lab::KeepRunning(std::move(program_));
  program_.reset();
}

HRESULT CTSScheduler::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == ITSScheduler::kIid || riid == ITSScheduler2::kIid || riid == ITSScheduler3::kIid ? S_OK : S_FALSE;
}

// Takes ownership before the controller exists, so the destructor covers a start that fails later
// on.
void CTSScheduler::AdoptProgram(std::unique_ptr<qv::local_server::LaunchedProgram> program) {
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  program_ = std::move(program);
}

// A null controller leaves the object unbound and still answers S_OK. Otherwise binding sets the
// defaults, so a host name or time-out put before it is overwritten.
HRESULT CTSScheduler::Initialize(const CRemApiLinkXPtr& link, IExecutionController* controller, ITestSet* testSet,
                                 LONG testExecutionId) {
  if (!controller) return S_OK;
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  link_ = link;
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(link);
  RefPtr<CProjectData> data;
  // Without a session or an open project this fails before controller_ is set, which is what makes
  // the destructor end the program instead of letting it run.
  if (!session || FAILED(FindProjectData(session->ProjectKey(), session->UserName(), data))) {
    return Global::MakeQvError(5010, 219u, CLSID_TSScheduler, ITSScheduler::kIid);
  }
  projectData_ = data;
  controller_ = controller;
  testSet_ = testSet;
  testExecutionId_ = testExecutionId;
  qvHostName_ = ComputerName();
  hostTimeOut_ = CBstr(u"0");
  logEnabled_ = true;
  changeDetectEnabled_ = false;
  skipNonChangeDetectableComponentsEnabled_ = false;
  runAllLocally_ = true;
  domainName_ = session->DomainName();
  return S_OK;
}

HRESULT CTSScheduler::NoController() {
  // Never handed out unbound; kept for the members' own safety.
  return Global::MakeError(E_UNEXPECTED, u"The scheduler is not bound to an execution controller.", CLSID_TSScheduler,
                   ITSScheduler::kIid);
}

// The stream is built in a fixed order: header, tests, test types, host groups. The lock is held
// throughout, controller calls included, so settings cannot change between the records and the
// start.
HRESULT CTSScheduler::Run(VARIANT TestData) {
  const CLogRecord trace = Trace("Run", this);
  return Guarded([&]() -> HRESULT {
    ObjectLock lock(*this);
    const std::lock_guard guard(lock);
    if (!controller_) return NoController();
    const std::shared_ptr<ISchedulerStreamBuilder> builder = GetSchedulerStreamBuilder();
    if (!builder) {
      return Global::MakeError(REGDB_E_CLASSNOTREG, u"The scheduler's record stream cannot be built in this installation.",
                       CLSID_TSScheduler, ITSScheduler::kIid);
    }
    CFrec stream;
    HRESULT hr = builder->AddHeaderRecord(*this, stream);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = builder->AddTestRecords(*this, TestData, stream))) return hr;
    if (FAILED(hr = builder->AddTestTypeRecords(*this, stream))) return hr;
    if (FAILED(hr = builder->AddHostGroupRecords(*this, stream))) return hr;
    const CBstr text = stream.GetText();
    LONG status = 0;
    if (FAILED(hr = controller_->SetExecutionData(qv::test_lab::BstrArg(text.View()), &status))) return hr;
    // The call can go through and still report failure: hr tells of the call, `status` of the
    // controller's own result, where a negative value is an error HRESULT.
    if (status < 0) return static_cast<HRESULT>(status);
    status = 0;
    // Always "all": which instances run was settled by the test records built from TestData.
    if (FAILED(hr = controller_->RunTests(qv::test_lab::BstrArg(u"all"), &status))) return hr;
    return static_cast<HRESULT>(status);
  });
}

HRESULT CTSScheduler::Stop(VARIANT TestData) {
  const CLogRecord trace = Trace("Stop", this);
  return Guarded([&]() -> HRESULT {
    // A missing optional argument is no "all": only an empty one is.
    CBstr tests;
    if (TestData.vt == VT_EMPTY) {
      tests = CBstr(u"all");
    } else if (TestData.vt == VT_BSTR) {
      // The text goes to the controller as it is; a number or an array is refused below rather
      // than converted, as is the VT_ERROR of an omitted argument.
      tests = CBstr(qv::BstrView(TestData.bstrVal));
    } else {
      return E_INVALIDARG;
    }
    ObjectLock lock(*this);
    const std::lock_guard guard(lock);
    if (!controller_) return NoController();
    LONG status = 0;
    const HRESULT hr = controller_->StopTests(qv::test_lab::BstrArg(tests.View()), &status);
    return FAILED(hr) ? hr : static_cast<HRESULT>(status);
  });
}

HRESULT CTSScheduler::Flag(const char* member, bool CTSScheduler::*flag, VARIANT_BOOL* pVal) {
  return ReadSetting(*this, member, pVal, [&] { return this->*flag ? VARIANT_TRUE : VARIANT_FALSE; });
}

// Any value but 0 sets the flag, so a put of 1 reads back as VARIANT_TRUE, which is -1.
HRESULT CTSScheduler::SetFlag(const char* member, bool CTSScheduler::*flag, VARIANT_BOOL newVal) {
  return WriteSetting(*this, member, [&] { this->*flag = newVal != VARIANT_FALSE; });
}

// Shared by the two per-instance tables. A put replaces the entry for that id or adds one, and an
// empty text is stored as an entry too, not treated as a removal.
HRESULT CTSScheduler::PutInstanceText(const char* member, Table CTSScheduler::*table, const VARIANT& id,
                                      BSTR newVal) {
  const CLogRecord trace = Trace(member, this);
  return Guarded([&]() -> HRESULT {
    std::u16string key;
    const HRESULT hr = KeyOf(id, key);
    if (FAILED(hr)) return hr;
    ObjectLock lock(*this);
    const std::lock_guard guard(lock);
    (this->*table)[key] = std::u16string(qv::BstrView(newVal));
    return S_OK;
  });
}

HRESULT CTSScheduler::get_LogEnabled(VARIANT_BOOL* pVal) {
  return Flag("get_LogEnabled", &CTSScheduler::logEnabled_, pVal);
}
HRESULT CTSScheduler::put_LogEnabled(VARIANT_BOOL newVal) {
  return SetFlag("put_LogEnabled", &CTSScheduler::logEnabled_, newVal);
}
HRESULT CTSScheduler::get_RunAllLocally(VARIANT_BOOL* pVal) {
  return Flag("get_RunAllLocally", &CTSScheduler::runAllLocally_, pVal);
}
HRESULT CTSScheduler::put_RunAllLocally(VARIANT_BOOL newVal) {
  return SetFlag("put_RunAllLocally", &CTSScheduler::runAllLocally_, newVal);
}
HRESULT CTSScheduler::get_ChangeDetectEnabled(VARIANT_BOOL* pVal) {
  return Flag("get_ChangeDetectEnabled", &CTSScheduler::changeDetectEnabled_, pVal);
}
HRESULT CTSScheduler::put_ChangeDetectEnabled(VARIANT_BOOL newVal) {
  return SetFlag("put_ChangeDetectEnabled", &CTSScheduler::changeDetectEnabled_, newVal);
}
HRESULT CTSScheduler::get_SkipNonChangeDetectableComponentsEnabled(VARIANT_BOOL* pVal) {
  return Flag("get_SkipNonChangeDetectableComponentsEnabled",
              &CTSScheduler::skipNonChangeDetectableComponentsEnabled_, pVal);
}
HRESULT CTSScheduler::put_SkipNonChangeDetectableComponentsEnabled(VARIANT_BOOL newVal) {
  return SetFlag("put_SkipNonChangeDetectableComponentsEnabled",
                 &CTSScheduler::skipNonChangeDetectableComponentsEnabled_, newVal);
}
HRESULT CTSScheduler::get_OfflineExecution(VARIANT_BOOL* pVal) {
  return Flag("get_OfflineExecution", &CTSScheduler::offlineExecution_, pVal);
}
HRESULT CTSScheduler::put_OfflineExecution(VARIANT_BOOL newVal) {
  return SetFlag("put_OfflineExecution", &CTSScheduler::offlineExecution_, newVal);
}

HRESULT CTSScheduler::get_QvHostName(BSTR* pVal) {
  return ReadSetting(*this, "get_QvHostName", pVal, [&] { return qvHostName_.AllocSysString(); });
}

HRESULT CTSScheduler::put_QvHostName(BSTR newVal) {
  return WriteSetting(*this, "put_QvHostName", [&] { qvHostName_ = CBstr(qv::BstrView(newVal)); });
}

// The time-out is stored as text, the form CurrentSettings hands on: a put of 30 keeps "30" and
// reads back as 30.
HRESULT CTSScheduler::get_HostTimeOut(LONG* pVal) {
  return ReadSetting(*this, "get_HostTimeOut", pVal, [&] { return StrToLong(hostTimeOut_.View()); });
}

HRESULT CTSScheduler::put_HostTimeOut(LONG newVal) {
  return WriteSetting(*this, "put_HostTimeOut", [&] { hostTimeOut_ = CBstr(newVal); });
}

// The status object is bound to the controller and the link, not to this scheduler. Each read
// gives a new object, and an unbound scheduler gives none.
HRESULT CTSScheduler::get_ExecutionStatus(IDispatch** pVal) {
  const CLogRecord trace = Trace("get_ExecutionStatus", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Guarded([&]() -> HRESULT {
    CComPtr<IExecutionStatus> status;
    HRESULT hr = CExecutionStatus::Create(&status);
    if (FAILED(hr)) return hr;
    {
      ObjectLock lock(*this);
      const std::lock_guard guard(lock);
      if (!controller_) return NoController();
      static_cast<CExecutionStatus*>(status.get())->Bind(controller_.get(), link_);
    }
    return status->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  });
}

HRESULT CTSScheduler::get_ExecutionLog(BSTR* pVal) {
  const CLogRecord trace = Trace("get_ExecutionLog", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Guarded([&]() -> HRESULT {
    ObjectLock lock(*this);
    const std::lock_guard guard(lock);
    if (!controller_) return NoController();
    BSTR log = nullptr;
    const HRESULT hr = controller_->GetExecutionLog(&log);
    // Wrapped before the result is checked, so a log handed back with a failure is not left loose.
    const CBstr text(log, false);
    if (FAILED(hr)) return hr;
    *pVal = text.AllocSysString();
    return S_OK;
  });
}

// Ids become text, so the number 7 and the string "7" name the same entry. A value that cannot be
// converted may throw, which the callers' Guarded turns into an HRESULT; the result here is S_OK.
HRESULT CTSScheduler::KeyOf(const VARIANT& id, std::u16string& key) {
  key = CBstr::FromVariant(id);
  return S_OK;
}

// Made on first use and then shared. The test set is copied out under the lock, asked without it,
// and the lock is taken again to store the answer, so other members are not held up meanwhile.
HRESULT CTSScheduler::TestInstanceFactory(IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<ITestSet> testSet;
  {
    ObjectLock lock(*this);
    const std::lock_guard guard(lock);
    if (testInstanceFactory_) return testInstanceFactory_.CopyTo(factory);
    testSet = testSet_;
  }
  if (!testSet) return NoController();
  // The test set's own factory of its instances: bound to the test set by
  // its id, over the test set's link.
  CComPtr<IDispatch> made;
  const HRESULT hr = testSet->get_TSTestFactory(&made);
  if (FAILED(hr)) return hr;
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  // Two threads may both have made one; the first stored stays and both callers get it.
  if (!testInstanceFactory_) testInstanceFactory_ = made;
  return testInstanceFactory_.CopyTo(factory);
}

// A put value or an earlier answer comes from runOnHost_; otherwise the instance is looked up and
// its host remembered, so later reads need no server and do not see a host changed there since.
HRESULT CTSScheduler::get_RunOnHost(VARIANT TSTestId, BSTR* pVal) {
  const CLogRecord trace = Trace("get_RunOnHost", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Guarded([&]() -> HRESULT {
    std::u16string key;
    HRESULT hr = KeyOf(TSTestId, key);
    if (FAILED(hr)) return hr;
    {
      ObjectLock lock(*this);
      const std::lock_guard guard(lock);
      if (const auto found = runOnHost_.find(key); found != runOnHost_.end()) {
        *pVal = CBstr(found->second).AllocSysString();
        return S_OK;
      }
    }
    // The instance's planned host, read with the lock let go: the read
    // goes to the server through the factory and the instance.
    CComPtr<IDispatch> factory;
    if (FAILED(hr = TestInstanceFactory(&factory))) return hr;
    VARIANT instance;
    VariantInit(&instance);
    // Item takes one index, so the id is passed as a span of one VARIANT, in its own type rather
    // than as the key text.
    if (FAILED(hr = ReadLate(factory.get(), u"Item", &instance, {&TSTestId, 1}))) return hr;
    VARIANT host;
    VariantInit(&host);
    if (instance.vt != VT_DISPATCH || !instance.pdispVal) {
      hr = E_UNEXPECTED;
    } else {
      hr = ReadLate(instance.pdispVal, u"HostName", &host);
    }
    // Cleared before hr is looked at, so the instance is released whether or not HostName could be
    // read.
    VariantClear(&instance);
    if (FAILED(hr)) {
      VariantClear(&host);
      return hr;
    }
    const std::u16string name = CBstr::FromVariant(host);
    VariantClear(&host);
    // Held over both the insert and the read of `entry`, an iterator into the shared table. If a
    // put stored "B" while this read fetched "A", try_emplace leaves "B" and that is returned.
    ObjectLock lock(*this);
    const std::lock_guard guard(lock);
    // A put made meanwhile stands.
    const auto entry = runOnHost_.try_emplace(key, name).first;
    *pVal = CBstr(entry->second).AllocSysString();
    return S_OK;
  });
}

HRESULT CTSScheduler::put_RunOnHost(VARIANT TSTestId, BSTR newVal) {
  return PutInstanceText("put_RunOnHost", &CTSScheduler::runOnHost_, TSTestId, newVal);
}

// Unlike get_RunOnHost there is no look-up behind the table: an instance nobody set answers
// S_FALSE with a null string.
HRESULT CTSScheduler::get_VM_Config(VARIANT TSTestId, BSTR* pVal) {
  const CLogRecord trace = Trace("get_VM_Config", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Guarded([&]() -> HRESULT {
    std::u16string key;
    const HRESULT hr = KeyOf(TSTestId, key);
    if (FAILED(hr)) return hr;
    ObjectLock lock(*this);
    const std::lock_guard guard(lock);
    const auto found = vmConfig_.find(key);
    if (found == vmConfig_.end()) return S_FALSE;
    *pVal = CBstr(found->second).AllocSysString();
    return S_OK;
  });
}

HRESULT CTSScheduler::put_VM_Config(VARIANT TSTestId, BSTR newVal) {
  return PutInstanceText("put_VM_Config", &CTSScheduler::vmConfig_, TSTestId, newVal);
}

// Copied under one lock, so the values belong together: a put comes wholly before or after them.
// Works from a builder too, while Run already holds the lock.
CTSScheduler::Settings CTSScheduler::CurrentSettings() {
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  Settings settings;
  settings.qvHostName = qvHostName_;
  settings.hostTimeOut = hostTimeOut_;
  settings.domainName = domainName_;
  settings.testExecutionId = testExecutionId_;
  settings.logEnabled = logEnabled_;
  settings.changeDetectEnabled = changeDetectEnabled_;
  settings.skipNonChangeDetectableComponentsEnabled = skipNonChangeDetectableComponentsEnabled_;
  settings.runAllLocally = runAllLocally_;
  settings.offlineExecution = offlineExecution_;
  return settings;
}

// A copy, so the caller can walk it while puts go on.
CTSScheduler::Table CTSScheduler::RunOnHostTable() {
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  return runOnHost_;
}

// An entry already there wins: with "A" stored, a call with "B" returns "A" and changes nothing;
// with none, "B" is stored and returned.
std::u16string CTSScheduler::RunOnHostOrPut(const std::u16string& key, const std::u16string& host) {
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  return runOnHost_.try_emplace(key, host).first->second;
}

CTSScheduler::Table CTSScheduler::VmConfigTable() {
  ObjectLock lock(*this);
  const std::lock_guard guard(lock);
  return vmConfig_;
}
