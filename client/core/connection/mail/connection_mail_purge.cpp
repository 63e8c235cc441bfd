/*
 * Purges runs on the server for a user who passes the permission checks, then brings the session's
 * project store in line with the answer. PurgeRunsOnServer asks the services it is given before it
 * builds or sends anything, and touches the store only after the server call has succeeded. The
 * services and the announcer are process-wide and replaceable: the first through an atomic
 * pointer, the second under its own lock.
 */
#include "client/core/connection/mail/connection_mail_purge.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "client/core/connection/services/connection_services_calls.h"
#include "client/core/errors/global_errors.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/permissions/action_permission.h"
#include "client/core/permissions/user_action.h"
#include "client/core/link/server_call_text.h"
#include "client/core/factories/table_names.h"
#include "client/idl/connection.h"
#include "platform/locks/ranked.h"

namespace {

constexpr LONG kNotPermitted = 1422;  // ITEM_E_NO_REMOVE
constexpr UINT kNotPermittedMessage = 362;
constexpr LONG kInternal = 5010;  // QvOLE_INTERNAL
constexpr UINT kInvalidProjectDataMessage = 219;

qv::locks::Mutex g_announcerLock{qv::locks::Rank::kLeaf, "mail purge announcer"};
TestInstanceAnnouncer g_announcer;

// The project's own checks.
class CProjectPurgeServices final : public IPurgeServices {
 public:
  HRESULT CanDeleteItems(const CRemApiLinkXPtr& link, const CBstr& table) override {
    RefPtr<CProjectData> data;
    HRESULT hr = FindProjectDataOfSession(link, data);
    if (FAILED(hr)) return hr;
    std::shared_ptr<ICustomizationPermissions> permissions;
    hr = data->GetPermissions(link, permissions);
    if (FAILED(hr)) return hr;
    return permissions->CheckCanRemoveItem(table);
  }
  HRESULT CanModifyFieldNotOwnerOnly(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& field,
                                     bool* allowed) override {
    if (!allowed) return E_POINTER;
    return IsFieldChangeEnabled(link, table, field, *allowed);
  }
  // The announcer is copied under the lock and called after the lock is let go, so it may itself
  // call SetTestInstanceAnnouncer without deadlocking. A replaced announcer can therefore still
  // finish a call that began before the change.
  void AnnounceTestInstanceChanged(CProjectData& data, LONG first, LONG second, LONG third) override {
    TestInstanceAnnouncer announcer;
    {
      const std::lock_guard lock(g_announcerLock);
      announcer = g_announcer;
    }
    if (announcer) announcer(data, first, second, third);
  }
};

CProjectPurgeServices g_projectServices;
// Null stands for g_projectServices. The pointer is not owned, so an installed object has to
// outlive its use.
std::atomic<IPurgeServices*> g_services{nullptr};

// S_OK when permitted; the refusal's error otherwise, or the check's own
// failure.
HRESULT CheckPermitted(const CRemApiLinkXPtr& link, IPurgeServices* services, REFIID iid) {
  const auto refuse = [&] { return Global::MakeQvError(kNotPermitted, kNotPermittedMessage, CLSID_QvConnection, iid); };
  // Nothing to check with means nothing is purged.
  if (!services) return refuse();
  for (const OLECHAR* table : {RUN_TABLE, STEP_TABLE}) {
    const HRESULT hr = services->CanDeleteItems(link, CBstr(table));
    // Anything but S_OK refuses, S_FALSE included, and a failing check is reported as 1422 instead
    // of its own code. The field check below differs: its failure is returned as it is.
    if (hr != S_OK) return refuse();
  }
  bool allowed = false;
  const HRESULT hr = services->CanModifyFieldNotOwnerOnly(link, CBstr(TSTEST_TABLE), CBstr(u"TC_STATUS"), &allowed);
  if (FAILED(hr)) return hr;
  return allowed ? S_OK : refuse();
}

}  // namespace

IPurgeServices& PurgeServices() {
  IPurgeServices* installed = g_services.load(std::memory_order_acquire);
  return installed ? *installed : g_projectServices;
}

void SetTestInstanceAnnouncer(TestInstanceAnnouncer announcer) {
  const std::lock_guard lock(g_announcerLock);
  g_announcer = std::move(announcer);
}

// Returns what was installed before, null for the project's own services, so a caller can put the
// earlier state back by passing the result in again.
IPurgeServices* SetPurgeServices(IPurgeServices* services) {
  return g_services.exchange(services, std::memory_order_acq_rel);
}

HRESULT PurgeRunsOnServer(const CRemApiLinkXPtr& link, IPurgeServices* services, const CPurgeRequest& request,
                          const VARIANT& dateUnit, REFIID iid) {
  HRESULT hr = CheckPermitted(link, services, iid);
  if (FAILED(hr)) return hr;
  CFrec record;
  hr = BuildPurgeRecord(request, dateUnit, record);
  if (FAILED(hr)) return hr;
  CBstr answer;
  try {
    IQvServerApi4* server = link.operator->();
    qv::core::OutText out;
    qv::ThrowIfFailed(server->PurgeRuns(qv::core::InText(record.WriteText()), out.Out()));
    out.MoveTo(answer);
  } catch (const qv::ComError& error) {
    return ConnectionFailure(error, iid);
  }
  const CPurgeAnswer purged = ReadPurgeAnswer(answer);

  RefPtr<CProjectData> data;
  // The server has already carried out the purge here, so this error means the store could not be
  // updated, not that the runs are still there.
  if (FAILED(FindProjectDataOfSession(link, data)) || !data) {
    return Global::MakeQvError(kInternal, kInvalidProjectDataMessage, CLSID_QvConnection, iid);
  }
  {
    const auto lock = data->Lock();
    // The store stays locked for the whole loop, so others who take that lock see either none or
    // all of the purged runs dropped.
    for (const CBstr& run : purged.runIds) data->InvalidateDataCache(CBstr(RUN_TABLE), run, 0);
  }
  // The instances are told through the store's notifications, which are
  // never sent with the store's lock held.
  if (services) {
    for (const CPurgeAnswer::TestInstance& changed : purged.testInstances) {
      services->AnnounceTestInstanceChanged(*data, changed.first, changed.second, changed.third);
    }
  }
  return S_OK;
}
