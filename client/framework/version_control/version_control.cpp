/*
 * Passes each check-in, check-out and version request of an entity to one process-wide service
 * that can be installed, replaced or removed at run time. Create binds an object to its entity,
 * prefix and link; each member then opens a trace record, fetches the current service and calls it
 * with that binding. The lock guards only the shared service pointer and is not held during the
 * service's work.
 */
#include "client/framework/version_control/version_control.h"

#include <mutex>
#include <utility>

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "platform/locks/ranked.h"

namespace {

struct Installed {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "version control service"};
  std::shared_ptr<IVersionControlService> service;
};

// A function-local static: the service is installed from load-time code.
Installed& Service() {
  static Installed installed;
  return installed;
}

// Returns a counted copy, so a member's call keeps its service alive even if
// SetVersionControlService replaces it meanwhile. A later call sees the new one.
std::shared_ptr<IVersionControlService> CurrentService() {
  Installed& installed = Service();
  const std::lock_guard guard(installed.lock);
  return installed.service;
}

CLogRecord Trace(const char* member, const void* object) {
  return CLogRecord(member, true, true, true, object, g_pLogMQ);
}

}  // namespace

void SetVersionControlService(std::shared_ptr<IVersionControlService> service) {
  Installed& installed = Service();
  const std::lock_guard guard(installed.lock);
  installed.service = std::move(service);
}

HRESULT CVersionControl::Create(VersionControlBinding binding, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CComObject<CVersionControl>* made = nullptr;
  // Whatever code CreateInstance fails with, the caller gets E_OUTOFMEMORY.
  if (FAILED(CComObject<CVersionControl>::CreateInstance(&made)) || !made) return E_OUTOFMEMORY;
  // The binding must be set before QueryInterface hands the object out, since the members read
  // bound_ without a lock.
  made->bound_ = std::move(binding);
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

HRESULT CVersionControl::CheckIn(BSTR Comment) {
  // A named local, so the record lives until the member returns and spans the service call.
  const CLogRecord trace = Trace("CheckIn", this);
  const std::shared_ptr<IVersionControlService> service = CurrentService();
  return service ? service->CheckIn(bound_, CBstr(Comment)) : REGDB_E_CLASSNOTREG;
}

HRESULT CVersionControl::CheckOut(BSTR Comment) {
  const CLogRecord trace = Trace("CheckOut", this);
  const std::shared_ptr<IVersionControlService> service = CurrentService();
  return service ? service->CheckOut(bound_, CBstr(Comment)) : REGDB_E_CLASSNOTREG;
}

HRESULT CVersionControl::UndoCheckout() {
  const CLogRecord trace = Trace("UndoCheckout", this);
  const std::shared_ptr<IVersionControlService> service = CurrentService();
  return service ? service->UndoCheckout(bound_) : REGDB_E_CLASSNOTREG;
}

HRESULT CVersionControl::get_Versions(IList** pVal) {
  const CLogRecord trace = Trace("get_Versions", this);
  // Checked after the trace record is made, so a call refused for a null pointer is traced as
  // well.
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const std::shared_ptr<IVersionControlService> service = CurrentService();
  return service ? service->Versions(bound_, pVal) : REGDB_E_CLASSNOTREG;
}

HRESULT CVersionControl::CheckInAndOverrideLastVersion(BSTR Comment) {
  const CLogRecord trace = Trace("CheckInAndOverrideLastVersion", this);
  const std::shared_ptr<IVersionControlService> service = CurrentService();
  return service ? service->CheckInAndOverrideLastVersion(bound_, CBstr(Comment)) : REGDB_E_CLASSNOTREG;
}

HRESULT CVersionControl::VersionsRelationsToBaselines(BSTR* pVal) {
  const CLogRecord trace = Trace("VersionsRelationsToBaselines", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const std::shared_ptr<IVersionControlService> service = CurrentService();
  if (!service) return REGDB_E_CLASSNOTREG;
  // The service fills a local text, and the caller's BSTR is allocated only on success; on failure
  // *pVal stays null and there is nothing to free.
  CBstr text;
  const HRESULT hr = service->VersionsRelationsToBaselines(bound_, text);
  if (SUCCEEDED(hr)) *pVal = text.AllocSysString();
  return hr;
}
