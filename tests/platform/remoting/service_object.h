#pragma once
// The objects the remoting tests export: a counter and a service whose
// members cover the values, interface pointers, failures and events that
// cross a connection. Both count their live instances, so that a test sees
// when the references the peer held are gone.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"
#include "tests/platform/remoting/remote_service.h"

namespace qv::remoting::testing {

// The test objects alive in this process; a test waits on it for the
// moment the peer's references have been released.
class LiveObjects {
 public:
  void Add(int n) {
    std::lock_guard lock(mutex_);
    count_ += n;
    cv_.notify_all();
  }
  int Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  void WaitFor(int n) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return count_ == n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
};
inline LiveObjects g_live_objects;

// The error the service's Fail returns, with error information.
constexpr HRESULT kServiceFailure = static_cast<HRESULT>(0x80040201u);

class CCounter : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IRemoteCounter> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCounter)
    QV_INTERFACE(IRemoteCounter)
    QV_INTERFACE_AS(IDispatch, IRemoteCounter)
  QV_INTERFACE_MAP_END()

  CCounter() { g_live_objects.Add(1); }
  ~CCounter() { g_live_objects.Add(-1); }
  // A counter with one reference, as IRemoteCounter.
  static IRemoteCounter* Make(LONG start, CComObject<CCounter>** object = nullptr);

  HRESULT get_Count(LONG* value) override;
  HRESULT Bump(LONG by) override;

  std::atomic<LONG> count{0};
  std::atomic<std::thread::id> bumped_on{};
  // Called inside Bump, e.g. to call the peer again from there.
  std::function<void()> on_bump;
};

// A custom-interface object: a list of entries with a total.
class CLedger : public CComObjectRootEx<CComMultiThreadModel>, public IRemoteLedger2 {
 public:
  QV_INTERFACE_MAP_BEGIN(CLedger)
    QV_INTERFACE(IRemoteLedger2)
    QV_INTERFACE(IRemoteLedger)
  QV_INTERFACE_MAP_END()

  CLedger() { g_live_objects.Add(1); }
  ~CLedger() { g_live_objects.Add(-1); }
  // A ledger with one reference; wait() stands for the time Wait is held.
  static IRemoteLedger2* Make(std::function<void()> wait);

  HRESULT Append(BSTR entry, SAFEARRAY* amounts, LONG* total, SAFEARRAY** entries) override;
  HRESULT Rename(BSTR* name, VARIANT* previous) override;
  HRESULT Tell(IRemoteNotes* notes, BSTR text, LONG* seen) override;
  HRESULT Refuse(BSTR why) override;
  HRESULT Same(IRemoteLedger2** ledger) override;
  HRESULT Wait(LONG* value) override;

 private:
  std::mutex mutex_;
  std::vector<std::u16string> entries_;
  LONG total_ = 0;
  std::u16string name_ = u"ledger";
  std::function<void()> wait_;
};

// The error the ledger's Refuse returns, with error information.
constexpr HRESULT kLedgerRefusal = static_cast<HRESULT>(0x80040202u);

class CService : public CComObjectRootEx<CComMultiThreadModel>,
                 public IDispatchImpl<IRemoteService>,
                 public ISupportErrorInfo,
                 public qv::com::ConnectionPointContainer {
 public:
  QV_INTERFACE_MAP_BEGIN(CService)
    QV_INTERFACE(IRemoteService)
    QV_INTERFACE_AS(IDispatch, IRemoteService)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(IConnectionPointContainer)
  QV_INTERFACE_MAP_END()

  CService();
  ~CService();
  static IRemoteService* Make(CComObject<CService>** object = nullptr);

  HRESULT Echo(VARIANT value, VARIANT* result) override;
  HRESULT Describe(LONG number, double real, BSTR text, DATE when, CY money, VARIANT_BOOL flag,
                   BSTR* description) override;
  HRESULT Swap(BSTR* text, VARIANT* value, LONG* length) override;
  HRESULT Total(SAFEARRAY* values, LONG* sum) override;
  HRESULT NewCounter(LONG start, IRemoteCounter** counter) override;
  HRESULT BumpOther(IRemoteCounter* counter, LONG by, LONG* count) override;
  HRESULT Fail(BSTR why) override;
  HRESULT Fire(LONG value) override;
  HRESULT Keep(IDispatch* object) override;
  HRESULT get_Kept(IDispatch** object) override;
  HRESULT Park(LONG* value) override;
  HRESULT get_Label(BSTR* value) override;
  HRESULT put_Label(BSTR value) override;
  HRESULT NewLedger(IUnknown** ledger) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // Park tells on_parked that it is inside, then waits for Unpark.
  std::function<void()> on_parked;
  void Unpark();

  VARIANT_BOOL last_cancel = VARIANT_FALSE;
  qv::com::ConnectionPoint events{this, DIID__DRemoteEvents};

 private:
  std::mutex mutex_;
  std::condition_variable unparked_cv_;
  bool unparked_ = false;
  IDispatch* kept_ = nullptr;
  std::u16string label_ = u"service";
};

}  // namespace qv::remoting::testing
