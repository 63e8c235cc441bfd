/*
 * Serves an import in two steps that share one worker: GetColumnNames reads the header and has the
 * worker remember the file, then ImportData reads that file's rows. The lock covers one call at a
 * time, and the remembered name is what links the calls.
 */
#include "client/core/csv/import_object.h"

#include <mutex>

#include "client/core/csv/csv_errors.h"
#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "platform/automation/bstr.h"
#include "platform/locks/ranked.h"

namespace {

constexpr UINT kNoSuchResourceMessage = 125;

}  // namespace

HRESULT CImport::GetColumnNames(BSTR* columns, BSTR resourceName) {
  CLogRecord record("GetColumnNames", true, true, true, this, g_pLogMQ);
  // The out text is nulled before any work, so a caller finds null after a failure further down.
  if (!columns) return E_POINTER;
  *columns = nullptr;
  std::lock_guard<qv::locks::RecursiveMutex> guard(qv_lock_);
  try {
    CBstr xml;
    // An unreadable file is an ordinary answer with its own product error; exceptions go through
    // the handler below.
    if (!worker_.GetColumnNames(CBstr(qv::BstrView(resourceName)), xml)) {
      return Global::MakeQvError(IMPEXP_RESOURCE_DOESNT_EXIST, kNoSuchResourceMessage, CLSID_Import, IID_IImport);
    }
    *columns = xml.AllocSysString();
    return S_OK;
  } catch (...) {
    return qv::csv::RaiseCaughtFailure(CLSID_Import, IID_IImport);
  }
}

HRESULT CImport::ImportData(BSTR columnNames, BSTR* data) {
  CLogRecord record("ImportData", true, true, true, this, g_pLogMQ);
  if (!data) return E_POINTER;
  *data = nullptr;
  std::lock_guard<qv::locks::RecursiveMutex> guard(qv_lock_);
  try {
    *data = worker_.ImportData(CBstr(qv::BstrView(columnNames))).AllocSysString();
    return S_OK;
  } catch (...) {
    return qv::csv::RaiseCaughtFailure(CLSID_Import, IID_IImport);
  }
}
