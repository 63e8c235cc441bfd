/*
 * Runs the export on the object's worker under the object's lock and turns whatever the work
 * throws into an HRESULT, so that its C++ exceptions do not reach the automation caller.
 */
#include "client/core/csv/export_object.h"

#include <mutex>

#include "client/core/csv/csv_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "platform/automation/bstr.h"
#include "platform/locks/ranked.h"

HRESULT CExport::ExportData(BSTR xmlData, BSTR resourceId) {
  CLogRecord record("ExportData", true, true, true, this, g_pLogMQ);
  std::lock_guard<qv::locks::RecursiveMutex> guard(qv_lock_);
  try {
    worker_.ExportData(CBstr(qv::BstrView(xmlData)), CBstr(qv::BstrView(resourceId)));
    return S_OK;
  } catch (...) {
    return qv::csv::RaiseCaughtFailure(CLSID_Export, IID_IExport);
  }
}
