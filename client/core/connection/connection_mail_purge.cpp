/*
 * Purges runs through the server link and then brings the client's cached project data into line.
 * PurgeRunsOnServer has the services check the permissions first, then turns the request into a
 * record, sends it and reads from the answer which runs and test instances are affected. The
 * cached runs are dropped before the test instance changes are announced, both under the project
 * data lock. The shared services pointer is swapped atomically, but the purge works with the
 * pointer its caller hands in.
 */
#include "client/core/connection/connection_mail_purge.h"

#include <atomic>

#include "client/core/connection/connection_services_calls.h"
#include "client/core/global_errors.h"
#include "client/core/group_gates.h"
#include "client/core/server_call_text.h"
#include "client/core/table_names.h"
#include "client/idl/connection.h"

namespace {

constexpr LONG kNotPermitted = 1422;  // ITEM_E_NO_REMOVE
constexpr UINT kNotPermittedMessage = 362;
constexpr LONG kInternal = 5010;  // QvOLE_INTERNAL
constexpr UINT kInvalidProjectDataMessage = 219;

// Not owned: nothing here deletes the object, so whoever sets it must keep it alive while a purge
// may still use it.
std::atomic<IPurgeServices*> g_services{nullptr};

// S_OK when permitted; the refusal's error otherwise, or the check's own
// failure.
HRESULT CheckPermitted(const CRemApiLinkXPtr& link, IPurgeServices* services, REFIID iid) {
  const auto refuse = [&] { return Global::MakeQvError(kNotPermitted, kNotPermittedMessage, CLSID_QvConnection, iid); };
  if (!services) return refuse();
  for (const OLECHAR* table : {RUN_TABLE, STEP_TABLE}) {
    const HRESULT hr = services->CanDeleteItems(link, CBstr(table));
    // Anything but S_OK refuses, so S_FALSE and a failed check both end as the refusal error. Only
    // the field check below hands back its own failure.
    if (hr != S_OK) return refuse();
  }
  bool allowed = false;
  const HRESULT hr = services->CanModifyFieldNotOwnerOnly(link, CBstr(TSTEST_TABLE), CBstr(u"TC_STATUS"), &allowed);
  if (FAILED(hr)) return hr;
  return allowed ? S_OK : refuse();
}

}  // namespace

IPurgeServices* PurgeServices() { return g_services.load(std::memory_order_acquire); }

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
  // The server has already answered by now, so this error does not mean that the runs were kept.
  if (FAILED(FindProjectDataOfSession(link, data)) || !data) {
    return Global::MakeQvError(kInternal, kInvalidProjectDataMessage, CLSID_QvConnection, iid);
  }
  const auto lock = data->Lock();
  for (const CBstr& run : purged.runIds) data->InvalidateDataCache(CBstr(RUN_TABLE), run, 0);
  if (services) {
    for (const CPurgeAnswer::TestInstance& changed : purged.testInstances) {
      services->AnnounceTestInstanceChanged(*data, changed.first, changed.second, changed.third);
    }
  }
  return S_OK;
}
