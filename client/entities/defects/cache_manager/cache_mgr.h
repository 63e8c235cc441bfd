#pragma once
// CCacheMgr ("ReRezIre80.CacheMgr"): keeps the local cache folder below its
// size limit. One object per process, made at the first creation request
// when section "Qv-Cache-Manager" enables it and kept until the module
// unloads. `Run` asks for a sweep when one is due; the sweep runs on the
// object's own worker thread (cache_sweep.h says what it removes and what
// keeps it from removing anything else).
//
// Locks: the object lock (a component object's) is held by every member
// and for the whole of a sweep, so the current test cannot change while a
// sweep decides what to remove; the signal lock is innermost and guards
// only the worker's wake-up flags. The worker is stopped cooperatively: the
// stop flag ends a sweep between two entries, and the worker is joined,
// never killed, before the object goes or the module unloads.
#include <atomic>
#include <condition_variable>
#include <string>
#include <thread>

#include "client/idl/cache_manager.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/locks/ranked.h"

class CCacheMgr : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CCacheMgr, &CLSID_CacheMgr>,
                  public IDispatchImpl<ICacheMgr> {
 public:
  static constexpr bool kAggregatable = false;

  QV_INTERFACE_MAP_BEGIN(CCacheMgr)
    QV_INTERFACE(ICacheMgr)
    QV_INTERFACE_AS(IDispatch, ICacheMgr)
  QV_INTERFACE_MAP_END()

  // Hands out the one object of the process, making it first; a failed
  // making (E_FAIL when the section does not enable the manager) is tried
  // again by the next request.
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);
  // Before the module unloads: ends the worker of the process's object
  // (waiting for a sweep under way to stop between two entries). Its later
  // requests are answered S_FALSE.
  static void StopProcessWorker();

  // E_FAIL unless the section enables the manager; E_OUTOFMEMORY when the
  // worker cannot be started.
  HRESULT FinalConstruct();
  void FinalRelease();

  // S_OK when a due sweep was requested; S_FALSE when none is due or one
  // is under way.
  HRESULT Run() override;
  HRESULT get_IsRunning(LONG* pVal) override;
  HRESULT SetFileTime(BSTR Path) override;
  HRESULT SetUpdateRegistry(LONG Update) override;
  HRESULT SetCurrentTest(BSTR Path) override;

 private:
  // Under the object lock.
  bool StartWorker();
  void StopWorker();
  void Work();
  void HandleRequest();

  std::thread worker_;
  std::atomic<bool> workerEnded_{false};
  std::atomic<bool> stop_{false};
  qv::locks::Mutex signalLock_{qv::locks::Rank::kInnermost, "cache manager signal"};
  std::condition_variable_any signal_;
  bool runRequested_ = false;  // under signalLock_

  // Under the object lock.
  LONG running_ = 0;
  LONG updateRegistry_ = 0;
  std::u16string currentTest_;
  bool shutDown_ = false;
};
