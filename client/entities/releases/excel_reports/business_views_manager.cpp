/*
 * Turns COM calls into named server requests and hands the answers back through out-pointers. A
 * public member picks an operation name and a request text and typically enters a shared private
 * method, which takes the lock, sends the request by Call, Ask or Download and copies fields of
 * the answer out. Runs at once bring a result file along, while started tasks give back an id that
 * later calls use to follow or abort them. Server exceptions become HRESULTs in Call and Download.
 */
#include "client/entities/releases/excel_reports/business_views_manager.h"

#include <exception>
#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/entities/releases/excel_reports/report_files.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"

namespace {

// The string-table ids of the members' failures; none has a text.
constexpr UINT kExecutionFailed = 685;
constexpr UINT kQuestionFailed = 690;
constexpr UINT kAbortFailed = 691;
constexpr UINT kDeclineFailed = 692;
constexpr UINT kTaskDetailsFailed = 693;
constexpr UINT kDownloadFailed = 694;
constexpr UINT kPreviewRowsFailed = 695;
constexpr UINT kMetadataFailed = 696;
// For failures that bring no HRESULT of their own; 5000 is 0x1388, which the header's rule turns
// into 0x80041388.
constexpr LONG kUnexpected = 5000;
constexpr LONG kDefaultPreviewRows = 30;

CBstr In(BSTR text) { return CBstr(qv::BstrView(text)); }

// A null pointer means the caller does not want this output. The old value is overwritten, not
// freed: under COM rules an out-parameter holds nothing on entry.
void Clear(BSTR* out) {
  if (out) *out = nullptr;
}

// The caller gets a BSTR of its own and must free it; without a pointer nothing is allocated.
void Put(BSTR* out, const CBstr& text) {
  if (out) *out = text.AllocSysString();
}

// A member's body with nothing thrown past the member: the request texts
// are built before the body's own guard.
template <class Body>
HRESULT Guarded(Body body) {
  try {
    return body();
  } catch (const std::exception&) {
    return Global::MakeQvError(kUnexpected, CLSID_BusinessViewsExcelReportManager,
                               IID_IBusinessViewsExcelReportManager);
  }
}

}  // namespace

// The new object has no reference after CreateInstance, as in ATL, so the AddRef at the end is the
// one the caller owns and releases. The link is set before the pointer goes out, since the members
// send through it. On failure the caller's pointer stays null.
HRESULT CBusinessViewsExcelReportManager::Create(const CRemApiLinkXPtr& link, IDispatch** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  CComObject<CBusinessViewsExcelReportManager>* manager = nullptr;
  const HRESULT hr = CComObject<CBusinessViewsExcelReportManager>::CreateInstance(&manager);
  if (FAILED(hr)) return hr;
  manager->link_ = link;
  *made = static_cast<IBusinessViewsExcelReportManager2*>(manager);
  (*made)->AddRef();
  return S_OK;
}

// The server's message wins over the string-table id. The code supplies only the low word, so 0
// still comes out as the failure 0x80040000 and not as S_OK; callers use it for an answer without
// a record.
HRESULT CBusinessViewsExcelReportManager::Fail(LONG code, const CBstr& message, UINT errorId) {
  if (message.IsEmpty())
    return Global::MakeQvError(code, errorId, CLSID_BusinessViewsExcelReportManager,
                               IID_IBusinessViewsExcelReportManager);
  return Global::MakeQvError(code, message.c_str(), CLSID_BusinessViewsExcelReportManager,
                             IID_IBusinessViewsExcelReportManager);
}

// Exceptions derived from std::exception end here as an HRESULT, so callers need only test FAILED.
// The mask keeps the low word and drops the facility: 0x80004005 gives 0x4005 and comes out as
// 0x80044005.
HRESULT CBusinessViewsExcelReportManager::Call(std::u16string_view operation, const CBstr& request, UINT errorId,
                                               CBstr& answer) {
  try {
    answer = NamedServerCall(link_, operation, request);
    return S_OK;
  } catch (const qv::ComError& error) {
    // The server's message says what went wrong: it is kept.
    return Fail(static_cast<LONG>(error.Error() & 0xFFFF), CBstr(error.Description()), errorId);
  } catch (const std::exception&) {
    return Fail(kUnexpected, CBstr(), errorId);
  }
}

// The result goes into the file at path, the server's answer text into answer. A failure leaves
// the file where it is; RunNow and DownloadResult, which created it, remove it.
HRESULT CBusinessViewsExcelReportManager::Download(std::u16string_view operation, const CBstr& request,
                                                   const CBstr& path, UINT errorId, CBstr& answer) {
  try {
    link_.GenericStreamDownloadCall(CBstr(operation), request, path, answer);
    return S_OK;
  } catch (const qv::ComError& error) {
    return Fail(static_cast<LONG>(error.Error() & 0xFFFF), CBstr(error.Description()), errorId);
  } catch (const std::exception&) {
    return Fail(kUnexpected, CBstr(), errorId);
  }
}

// A failed call keeps its own error, and a call that brought no record fails with code 0.
// HAS_ERROR is not judged here, so S_OK says only that a record was read.
HRESULT CBusinessViewsExcelReportManager::Ask(std::u16string_view operation, const CBstr& request, UINT errorId,
                                              BusinessViewsAnswer& answer) {
  CBstr text;
  const HRESULT hr = Call(operation, request, errorId, text);
  if (FAILED(hr)) return hr;
  if (!ReadBusinessViewsAnswer(text, answer)) return Fail(0, CBstr(), errorId);
  return S_OK;
}

// Creates the local file, downloads the result into it, then reads the answer record to decide
// whether the caller gets the file. resultAdditionalData may be null; resultFilePath may not,
// since the file could not be found without it.
HRESULT CBusinessViewsExcelReportManager::RunNow(std::u16string_view operation, const CBstr& request,
                                                 BSTR* resultAdditionalData, BSTR* resultFilePath) {
  Clear(resultAdditionalData);
  if (!resultFilePath) return E_POINTER;
  *resultFilePath = nullptr;
  // Held for the whole run and download, so another thread's call on this manager waits until both
  // are over. The null check comes first and returns without waiting.
  const Guard lock(qv_lock_);
  CBstr path;
  const HRESULT made = CreateReportFile("", ".xml", path);
  if (FAILED(made))
    return Global::MakeError(made, u"Can not create the result file", CLSID_BusinessViewsExcelReportManager,
                             IID_IBusinessViewsExcelReportManager);
  CBstr text;
  HRESULT hr = Download(operation, request, path, kExecutionFailed, text);
  BusinessViewsAnswer answer;
  // A download without a readable record counts as failed, and its file is removed below. A failed
  // download skips the reading and keeps its own error.
  if (SUCCEEDED(hr) && !ReadBusinessViewsAnswer(text, answer)) hr = Fail(0, CBstr(), kExecutionFailed);
  // HAS_ERROR "Y" is not a failed call: the caller gets S_OK, the metadata and a null path. The
  // path, not the HRESULT, tells whether there is a report. After a real failure both outputs stay
  // null.
  if (FAILED(hr) || answer.HasError) {
    // A file the caller is not given would stay behind for good.
    RemoveReportFile(path);
    if (SUCCEEDED(hr)) Put(resultAdditionalData, answer.Metadata);
    return hr;
  }
  Put(resultAdditionalData, answer.Metadata);
  // From here the file is the caller's; the manager keeps no record of it and does not delete it.
  Put(resultFilePath, path);
  return S_OK;
}

// Makes no local file: the caller takes the id to TaskDetails or AbortTask and fetches the result
// through DownloadResult. An answer that lacks TASK_ID gives S_OK and the id 0.
HRESULT CBusinessViewsExcelReportManager::StartTask(std::u16string_view operation, const CBstr& request,
                                                    BSTR* resultAdditionalData, LONG* pTaskId) {
  Clear(resultAdditionalData);
  if (!pTaskId) return E_POINTER;
  *pTaskId = 0;
  const Guard lock(qv_lock_);
  BusinessViewsAnswer answer;
  const HRESULT hr = Ask(operation, request, kExecutionFailed, answer);
  if (FAILED(hr)) return hr;
  Put(resultAdditionalData, answer.Metadata);
  *pTaskId = answer.TaskId;
  return S_OK;
}

// Fetches the server's file of that name into a new local one, which the caller owns on success.
// Without projectId the request names no project.
HRESULT CBusinessViewsExcelReportManager::DownloadResult(const CBstr& fileName, const std::optional<CBstr>& projectId,
                                                         BSTR* pDownloadedFilePath) {
  if (!pDownloadedFilePath) return E_POINTER;
  *pDownloadedFilePath = nullptr;
  const Guard lock(qv_lock_);
  CBstr path;
  const HRESULT made = CreateReportFile("QvZ", ".tmp", path);
  if (FAILED(made))
    return Global::MakeError(made, u"Can not create the result file", CLSID_BusinessViewsExcelReportManager,
                             IID_IBusinessViewsExcelReportManager);
  // The answer text is not read: unlike in RunNow, success rests on the download alone.
  CBstr ignored;
  const HRESULT hr =
      Download(u"DownloadResultDataFileRequest", FileRequest(fileName, projectId), path, kDownloadFailed, ignored);
  if (FAILED(hr)) {
    RemoveReportFile(path);
    return hr;
  }
  Put(pDownloadedFilePath, path);
  return S_OK;
}

// S_OK says that the request went through, not that the task has stopped, since the answer is not
// read.
HRESULT CBusinessViewsExcelReportManager::AbortTask(LONG taskId, const std::optional<CBstr>& projectId) {
  const Guard lock(qv_lock_);
  CBstr ignored;
  return Call(u"AbortExcelReportExecution", TaskRequest(taskId, projectId), kAbortFailed, ignored);
}

// Returns the details as the server wrote them, unparsed, and empty when the record lacks the
// field. Each call asks the server again, so a caller follows a task by repeating it.
HRESULT CBusinessViewsExcelReportManager::TaskDetails(LONG taskId, const std::optional<CBstr>& projectId,
                                                      BSTR* taskDetails) {
  if (!taskDetails) return E_POINTER;
  *taskDetails = nullptr;
  const Guard lock(qv_lock_);
  CBstr text;
  const HRESULT hr =
      Call(u"GetExcelReportExecutionTaskDetails", TaskRequest(taskId, projectId), kTaskDetailsFailed, text);
  if (FAILED(hr)) return hr;
  BusinessViewsAnswer answer;
  if (!ReadBusinessViewsAnswer(text, answer)) return Fail(0, CBstr(), kExecutionFailed);
  Put(taskDetails, answer.TaskDetails);
  return S_OK;
}

// A plain Call, as no file comes back. Local files from earlier downloads are not touched.
HRESULT CBusinessViewsExcelReportManager::DeclineFile(const CBstr& fileName, const std::optional<CBstr>& projectId) {
  const Guard lock(qv_lock_);
  CBstr ignored;
  return Call(u"DeclineDownloadExcelReportResultFile", FileRequest(fileName, projectId), kDeclineFailed, ignored);
}

// The verdict on the query is the returned text. The HRESULT covers only the exchange, so S_OK
// does not mean that the query is valid.
HRESULT CBusinessViewsExcelReportManager::Validate(const CBstr& dql, const CBstr& projectId, BSTR* validationResult) {
  if (!validationResult) return E_POINTER;
  *validationResult = nullptr;
  const Guard lock(qv_lock_);
  BusinessViewsAnswer answer;
  const HRESULT hr = Ask(u"ValidateExcelReportDqlRequest", DqlQuestionRequest(dql, projectId), kQuestionFailed, answer);
  if (FAILED(hr)) return hr;
  Put(validationResult, answer.Validation);
  return S_OK;
}

// Here resultAdditionalData is required, while RunNow and StartTask accept null: it is the only
// output.
HRESULT CBusinessViewsExcelReportManager::Metadata(std::u16string_view operation, const CBstr& request,
                                                   BSTR* resultAdditionalData) {
  if (!resultAdditionalData) return E_POINTER;
  *resultAdditionalData = nullptr;
  const Guard lock(qv_lock_);
  BusinessViewsAnswer answer;
  const HRESULT hr = Ask(operation, request, kMetadataFailed, answer);
  if (FAILED(hr)) return hr;
  Put(resultAdditionalData, answer.Metadata);
  return S_OK;
}

HRESULT CBusinessViewsExcelReportManager::ExecuteDql(BSTR Dql, LONG maxRowsCountToFetch, BSTR* resultAdditionalData,
                                                     BSTR* resultFilePath) {
  return Guarded([&] {
    // The request is built inside the lambda, so a standard exception thrown while building it is
    // caught by Guarded. kCurrentProjectId makes DqlRequest leave PROJECT_UID out.
    return RunNow(u"ExecuteDqlRequest", DqlRequest(In(Dql), maxRowsCountToFetch, CBstr(kCurrentProjectId)),
                  resultAdditionalData, resultFilePath);
  });
}

HRESULT CBusinessViewsExcelReportManager::StartDqlExecution(BSTR Dql, LONG maxRowsCountToFetch,
                                                            BSTR* resultAdditionalData, LONG* pTaskId) {
  return Guarded([&] {
    // The request text is the same as in ExecuteDql; the operation name alone makes it a task with
    // an id in place of a file.
    return StartTask(u"StartExecuteDqlRequest", DqlRequest(In(Dql), maxRowsCountToFetch, CBstr(kCurrentProjectId)),
                     resultAdditionalData, pTaskId);
  });
}

HRESULT CBusinessViewsExcelReportManager::DownloadExcelReportResultFile(BSTR fileNameToDownload,
                                                                        BSTR* pDownloadedFilePath) {
  // std::nullopt is how the file and task requests leave the project out; kCurrentProjectId would
  // be sent as text.
  return Guarded([&] { return DownloadResult(In(fileNameToDownload), std::nullopt, pDownloadedFilePath); });
}

HRESULT CBusinessViewsExcelReportManager::ExecuteConfiguration(BSTR configurationXML, BSTR worksheetID,
                                                               LONG maxRowsCountToFetch, BSTR* resultAdditionalData,
                                                               BSTR* resultFilePath) {
  return Guarded([&] {
    return RunNow(
        u"ExecuteConfigurationRequest",
        ConfigurationRequest(In(configurationXML), In(worksheetID), maxRowsCountToFetch, CBstr(kCurrentProjectId)),
        resultAdditionalData, resultFilePath);
  });
}

HRESULT CBusinessViewsExcelReportManager::StartConfigurationExecution(BSTR configurationXML, BSTR worksheetID,
                                                                      LONG maxRowsCountToFetch,
                                                                      BSTR* resultAdditionalData, LONG* pTaskId) {
  return Guarded([&] {
    return StartTask(
        u"StartExecuteConfigurationRequest",
        ConfigurationRequest(In(configurationXML), In(worksheetID), maxRowsCountToFetch, CBstr(kCurrentProjectId)),
        resultAdditionalData, pTaskId);
  });
}

// S_OK with VARIANT_FALSE is a regular outcome: the server answered but reported no translation.
// resultDql and resultAdditionalData may be null and are filled in either case, so a caller tests
// translationSucceeded before using the query text. The request carries neither a project nor a
// row limit.
HRESULT CBusinessViewsExcelReportManager::TranslateConfigurationToDql(BSTR configurationXML, BSTR worksheetID,
                                                                      BSTR* resultAdditionalData, BSTR* resultDql,
                                                                      VARIANT_BOOL* translationSucceeded) {
  Clear(resultAdditionalData);
  Clear(resultDql);
  if (!translationSucceeded) return E_POINTER;
  *translationSucceeded = VARIANT_FALSE;
  const Guard lock(qv_lock_);
  BusinessViewsAnswer answer;
  const HRESULT hr = Ask(u"TranslateConfigurationToDqlRequest",
                         TranslationRequest(In(configurationXML), In(worksheetID)), kQuestionFailed, answer);
  if (FAILED(hr)) return hr;
  Put(resultDql, answer.Dql);
  Put(resultAdditionalData, answer.Metadata);
  *translationSucceeded = answer.Translated ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Differs from StartDqlExecution only in where the project id comes from. With ProjectId
// "CURRENT_PROJECT_ID" both send the same text; another id is added as PROJECT_UID.
HRESULT CBusinessViewsExcelReportManager::StartDqlExecutionOnRemoteProject(BSTR Dql, LONG maxRowsCountToFetch,
                                                                           BSTR ProjectId, BSTR* resultAdditionalData,
                                                                           LONG* pTaskId) {
  return Guarded([&] {
    return StartTask(u"StartExecuteDqlRequest", DqlRequest(In(Dql), maxRowsCountToFetch, In(ProjectId)),
                     resultAdditionalData, pTaskId);
  });
}

// The manager remembers neither the task nor its project, so the caller must keep ProjectId and
// pass it again to the remote members for details, abort, download and decline.
HRESULT CBusinessViewsExcelReportManager::StartConfigurationExecutionOnRemoteProject(
    BSTR configurationXML, BSTR worksheetID, LONG maxRowsCountToFetch, BSTR ProjectId, BSTR* resultAdditionalData,
    LONG* pTaskId) {
  return Guarded([&] {
    return StartTask(u"StartExecuteConfigurationRequest",
                     ConfigurationRequest(In(configurationXML), In(worksheetID), maxRowsCountToFetch, In(ProjectId)),
                     resultAdditionalData, pTaskId);
  });
}

// The report runs on the named project, but its file lands in a local path just as with
// ExecuteDql, with the same removal on failure.
HRESULT CBusinessViewsExcelReportManager::ExecuteDqlOnRemoteProject(BSTR Dql, LONG maxRowsCountToFetch, BSTR ProjectId,
                                                                    BSTR* resultAdditionalData, BSTR* resultFilePath) {
  return Guarded([&] {
    return RunNow(u"ExecuteDqlRequest", DqlRequest(In(Dql), maxRowsCountToFetch, In(ProjectId)), resultAdditionalData,
                  resultFilePath);
  });
}

HRESULT CBusinessViewsExcelReportManager::ExecuteConfigurationOnRemoteProject(BSTR configurationXML, BSTR worksheetID,
                                                                              LONG maxRowsCountToFetch, BSTR ProjectId,
                                                                              BSTR* resultAdditionalData,
                                                                              BSTR* resultFilePath) {
  return Guarded([&] {
    return RunNow(u"ExecuteConfigurationRequest",
                  ConfigurationRequest(In(configurationXML), In(worksheetID), maxRowsCountToFetch, In(ProjectId)),
                  resultAdditionalData, resultFilePath);
  });
}

HRESULT CBusinessViewsExcelReportManager::ValidateDql(BSTR Dql, BSTR* validationResult) {
  return Guarded([&] { return Validate(In(Dql), CBstr(kCurrentProjectId), validationResult); });
}

HRESULT CBusinessViewsExcelReportManager::ValidateDqlOnRemoteProject(BSTR Dql, BSTR ProjectId, BSTR* validationResult) {
  return Guarded([&] { return Validate(In(Dql), In(ProjectId), validationResult); });
}

HRESULT CBusinessViewsExcelReportManager::get_AutoPreviewMaxRows(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kDefaultPreviewRows;
  const Guard lock(qv_lock_);
  CBstr text;
  const HRESULT hr = Call(u"GetAutoPreviewMaxRowsRequest", CBstr(), kPreviewRowsFailed, text);
  if (FAILED(hr)) return hr;
  // An answer without a record keeps the default; no failure.
  BusinessViewsAnswer answer;
  // The default of 30 stands in for a missing record only; a record without
  // MAX_ALLOWED_AUTO_PREVIEW_ROWS sets 0.
  if (ReadBusinessViewsAnswer(text, answer)) *pVal = answer.PreviewRows;
  return S_OK;
}

HRESULT CBusinessViewsExcelReportManager::DownloadRemoteExcelReportResultFile(BSTR fileNameToDownload, BSTR ProjectId,
                                                                              BSTR* pDownloadedFilePath) {
  // The id is sent whatever it is: even "CURRENT_PROJECT_ID" goes out as PROJECT_UID here, unlike
  // in the execution members. For the connected project the caller uses
  // DownloadExcelReportResultFile.
  return Guarded([&] { return DownloadResult(In(fileNameToDownload), In(ProjectId), pDownloadedFilePath); });
}

HRESULT CBusinessViewsExcelReportManager::AbortRemoteExcelReportGenerationTask(LONG taskID, BSTR ProjectId) {
  return Guarded([&] { return AbortTask(taskID, In(ProjectId)); });
}

HRESULT CBusinessViewsExcelReportManager::AbortExcelReportGenerationTask(LONG taskID) {
  return Guarded([&] { return AbortTask(taskID, std::nullopt); });
}

HRESULT CBusinessViewsExcelReportManager::GetExecutionTaskDetails(LONG taskID, BSTR* taskDetails) {
  return Guarded([&] { return TaskDetails(taskID, std::nullopt, taskDetails); });
}

HRESULT CBusinessViewsExcelReportManager::GetRemoteExecutionTaskDetails(LONG taskID, BSTR ProjectId,
                                                                        BSTR* taskDetails) {
  return Guarded([&] { return TaskDetails(taskID, In(ProjectId), taskDetails); });
}

HRESULT CBusinessViewsExcelReportManager::DeclineDownloadExcelReportResultFile(BSTR fileNameToDownload) {
  return Guarded([&] { return DeclineFile(In(fileNameToDownload), std::nullopt); });
}

HRESULT CBusinessViewsExcelReportManager::DeclineDownloadRemoteExcelReportResultFile(BSTR fileNameToDownload,
                                                                                     BSTR ProjectId) {
  return Guarded([&] { return DeclineFile(In(fileNameToDownload), In(ProjectId)); });
}

// There is no separate member for the connected project: a caller passes "CURRENT_PROJECT_ID" to
// mean it. The request text equals that of a validation of the same query and project; only the
// operation name differs.
HRESULT CBusinessViewsExcelReportManager::GetDqlExecutionMetadata(BSTR Dql, BSTR ProjectId,
                                                                  BSTR* resultAdditionalData) {
  return Guarded([&] {
    return Metadata(u"GetDqlExecutionMetadataRequest", DqlQuestionRequest(In(Dql), In(ProjectId)),
                    resultAdditionalData);
  });
}

// Follows the same project rule as GetDqlExecutionMetadata and, unlike the execution requests,
// sends no row limit.
HRESULT CBusinessViewsExcelReportManager::GetConfigurationExecutionMetadata(BSTR configurationXML, BSTR worksheetID,
                                                                            BSTR ProjectId,
                                                                            BSTR* resultAdditionalData) {
  return Guarded([&] {
    return Metadata(u"GetConfigurationExecutionMetadataRequest",
                    ConfigurationMetadataRequest(In(configurationXML), In(worksheetID), In(ProjectId)),
                    resultAdditionalData);
  });
}
