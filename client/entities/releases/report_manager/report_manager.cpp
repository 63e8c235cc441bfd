/*
 * Turns each report request into a record of named fields, sends it over the link and reports
 * failures as error information of the report manager. Task starts meet in StartTask, file
 * downloads in Download and template uploads in UploadTemplateFile; each takes the lock, then
 * checks connection_, then calls the server. A new user template is added, filled, posted and
 * uploaded in that order under one hold of the lock. connection_ and link_ are set together in
 * Create, before the manager is handed out.
 */
#include "client/entities/releases/report_manager/report_manager.h"

#include <exception>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/link/server_call_text.h"
#include "client/core/records/frec.h"
#include "client/entities/releases/excel_reports/report_files.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"

namespace {

constexpr LONG kNotConnected = 1021;
constexpr LONG kUnexpected = 5000;
constexpr UINT kTemplateDownloadFailed = 102;
constexpr UINT kStartFailed = 104;
constexpr UINT kReportDownloadFailed = 651;
constexpr std::u16string_view kProjectTemplate = u"PROJECT_TEMPLATE";
constexpr std::u16string_view kUserTemplate = u"USER_TEMPLATE";

CBstr In(BSTR text) { return CBstr(qv::BstrView(text)); }

HRESULT OwnError(LONG code, UINT messageId) {
  return Global::MakeQvError(code, messageId, CLSID_ReportManager, IID_IReportManager2);
}

HRESULT ServerError(const qv::ComError& error) {
  return Global::MakeQvError(error, CLSID_ReportManager, IID_IReportManager2);
}

HRESULT UnexpectedError() { return Global::MakeQvError(kUnexpected, CLSID_ReportManager, IID_IReportManager2); }

// Masks as unsigned, so the sign bit of a failure does not matter: 0x800403FD gives 0x3FD, which
// is 1021.
LONG LowWord(HRESULT hr) { return static_cast<LONG>(static_cast<ULONG>(hr) & 0xFFFF); }

// The kind goes along because project and user templates share the operations: id 12 with
// kUserTemplate is sent as ID 12, Type USER_TEMPLATE.
CBstr TemplateRequest(LONG templateId, std::u16string_view kind) {
  CFrec request;
  request.AddLong(u"ID", templateId);
  request.Add(u"Type", kind);
  return request.WriteText();
}

CBstr FileRequest(const CBstr& fileName) {
  CFrec request;
  request.Add(u"FILE_NAME", fileName);
  return request.WriteText();
}

// Keeps the thread's error information across calls that may replace it
// (the removal of a template whose upload failed).
class KeptErrorInfo {
 public:
  // GetErrorInfo takes the object off the thread and passes its reference to info_, which stays
  // null when there was none.
  KeptErrorInfo() { GetErrorInfo(0, &info_); }
  ~KeptErrorInfo() {
    // SetErrorInfo takes a reference of its own, so the one held here is released afterwards. With
    // a null info_ it clears whatever the calls in between left behind.
    SetErrorInfo(0, info_);
    if (info_) info_->Release();
  }
  // A copy would release the same reference twice.
  KeptErrorInfo(const KeptErrorInfo&) = delete;
  KeptErrorInfo& operator=(const KeptErrorInfo&) = delete;

 private:
  IErrorInfo* info_ = nullptr;
};

}  // namespace

HRESULT CReportManager::Create(const CRemApiLinkXPtr& link, IDispatch* connection, IDispatch** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  CComObject<CReportManager>* manager = nullptr;
  const HRESULT hr = CComObject<CReportManager>::CreateInstance(&manager);
  if (FAILED(hr)) return hr;
  // This takes the first counted reference to the new manager; it is passed to the caller by
  // Detach.
  CComPtr<IDispatch> held(static_cast<IReportManager2*>(manager));
  CComPtr<IQvConnection5> fifth;
  // A connection without this interface is no failure of Create, which still returns S_OK. As both
  // members are set only here, testing connection_ is enough before link_ is used.
  if (connection && SUCCEEDED(connection->QueryInterface(IQvConnection5::kIid, reinterpret_cast<void**>(&fifth))) &&
      fifth) {
    manager->connection_ = fifth;
    manager->link_ = link;
  }
  *made = held.Detach();
  return S_OK;
}

HRESULT CReportManager::NotConnected() {
  return Global::MakeQvError(kNotConnected, u"Not connected to a project.", CLSID_ReportManager, IID_IReportManager2);
}

HRESULT CReportManager::StartTask(std::u16string_view operation, const CBstr& request, LONG* pTaskId) {
  if (!pTaskId) return E_POINTER;
  *pTaskId = 0;
  const Guard lock(qv_lock_);
  if (!connection_) return NotConnected();
  try {
    // A failed call arrives as an exception, so the lines after this see only answers of calls
    // that succeeded.
    CFrec answer(NamedServerCall(link_, operation, request));
    // The call succeeded, so its result, the code of this failure, is 0.
    if (answer.ReadRecord() < 1) return OwnError(0, kStartFailed);
    *pTaskId = answer.GetLong(u"TASK_ID");
    return S_OK;
  } catch (const qv::ComError& error) {
    // The server's own text is dropped here: 0x80040005 is reported as code 5 with message 104.
    return OwnError(LowWord(error.Error()), kStartFailed);
  } catch (const std::exception&) {
    return UnexpectedError();
  }
}

HRESULT CReportManager::StartItemTask(std::u16string_view operation, LONG itemId, LONG* pTaskId) {
  // A null pTaskId is left for StartTask to refuse. The id is checked before the connection, so an
  // id of 0 gives E_INVALIDARG even on a manager that is not connected.
  if (pTaskId) *pTaskId = 0;
  // Below 1 is no analysis item; sending it would start a report of an
  // empty configuration.
  if (itemId < 1) {
    return Global::MakeError(E_INVALIDARG, u"The analysis item id must be above 0.", CLSID_ReportManager,
                             IID_IReportManager2);
  }
  CFrec request;
  request.AddLong(u"ID", itemId);
  return StartTask(operation, request.WriteText(), pTaskId);
}

HRESULT CReportManager::StartGenerateReport(LONG AnalysisItemId, LONG* pTaskId) {
  return StartItemTask(u"StartGenerateCompressedReportTask", AnalysisItemId, pTaskId);
}

HRESULT CReportManager::StartGenerateReportPreview(LONG AnalysisItemId, LONG* pTaskId) {
  return StartItemTask(u"StartGeneratePreviewCompressedReportTask", AnalysisItemId, pTaskId);
}

HRESULT CReportManager::StartGenerateReportZipped(LONG AnalysisItemId, LONG* pTaskId) {
  // The zipped form asks for the snapshot operation; the operation with "Compressed" in its name
  // belongs to StartGenerateReport.
  return StartItemTask(u"StartGenerateSnapshotReportTask", AnalysisItemId, pTaskId);
}

// Uses the same operation as StartGenerateReport. The record tells the two apart: CONFIGURATION
// here, ID there. The text is sent as given, without a check.
HRESULT CReportManager::StartGenerateVirtualReport(BSTR reportConfigXml, LONG* pTaskId) {
  CFrec request;
  request.Add(u"CONFIGURATION", In(reportConfigXml));
  return StartTask(u"StartGenerateCompressedReportTask", request.WriteText(), pTaskId);
}

HRESULT CReportManager::StartGenerateVirtualReportPreview(BSTR reportConfigXml, LONG* pTaskId) {
  CFrec request;
  request.Add(u"CONFIGURATION", In(reportConfigXml));
  return StartTask(u"StartGeneratePreviewCompressedReportTask", request.WriteText(), pTaskId);
}

HRESULT CReportManager::StartGenerateVirtualReportZipped(BSTR reportConfigXml, LONG* pTaskId) {
  CFrec request;
  request.Add(u"CONFIGURATION", In(reportConfigXml));
  return StartTask(u"StartGenerateSnapshotReportTask", request.WriteText(), pTaskId);
}

// The string handed out is the caller's to free with SysFreeString, and pFilePath stays null on
// every failure.
HRESULT CReportManager::Download(std::u16string_view operation, const CBstr& request, Failure failure,
                                 UINT messageId, BSTR* pFilePath) {
  if (!pFilePath) return E_POINTER;
  *pFilePath = nullptr;
  const Guard lock(qv_lock_);
  if (!connection_) return NotConnected();
  CBstr path;
  // The file is made only after the connection check, so a refused call creates none, and before
  // the call, which needs a path to write to.
  const HRESULT made = CreateReportFile("QvZ", ".tmp", path);
  if (FAILED(made)) {
    return Global::MakeError(made, u"Can not create the report file", CLSID_ReportManager, IID_IReportManager2);
  }
  HRESULT hr = S_OK;
  try {
    CBstr answer;
    // The content goes into the file at path; the text in answer is required by the call but not
    // read.
    link_.GenericStreamDownloadCall(CBstr(operation), request, path, answer);
  } catch (const qv::ComError& error) {
    // With kServerMessage the messageId is not used, which is why the template downloads pass 0.
    hr = failure == Failure::kServerMessage ? ServerError(error) : OwnError(LowWord(error.Error()), messageId);
  } catch (const std::exception&) {
    hr = UnexpectedError();
  }
  if (FAILED(hr)) {
    // A file the caller is not given would stay behind for good.
    RemoveReportFile(path);
    return hr;
  }
  *pFilePath = path.AllocSysString();
  return S_OK;
}

HRESULT CReportManager::DownloadReport(BSTR reportFileName, BSTR* pFilePath) {
  return Download(u"DownloadReport", FileRequest(In(reportFileName)), Failure::kOwnMessage, kReportDownloadFailed,
                  pFilePath);
}

HRESULT CReportManager::DownloadReportProjectTemplateFile(LONG tmpltID, BSTR* pFilePath) {
  return Download(u"DownloadReportTemplate", TemplateRequest(tmpltID, kProjectTemplate), Failure::kServerMessage, 0,
                  pFilePath);
}

HRESULT CReportManager::DownloadReportUserTemplateFile(LONG tmpltID, BSTR* pFilePath) {
  return Download(u"DownloadReportTemplate", TemplateRequest(tmpltID, kUserTemplate), Failure::kServerMessage, 0,
                  pFilePath);
}

HRESULT CReportManager::DownloadTemplateCreator(BSTR* pFilePath) {
  // The operation needs no arguments, so the request is empty.
  return Download(u"DownloadTemplateCreator", CBstr(), Failure::kOwnMessage, kTemplateDownloadFailed, pFilePath);
}

HRESULT CReportManager::UploadTemplateFile(LONG templateId, std::u16string_view kind, const CBstr& localFilePath) {
  const Guard lock(qv_lock_);
  if (!connection_) return NotConnected();
  try {
    // The call is made on the interface itself to get at its HRESULT, which MakeUserTemplate needs
    // to tell S_OK from other success codes.
    IQvServerApi4* server = link_.operator->();
    const qv::core::InText function{CBstr(u"UploadReportTemplate")};
    const qv::core::InText request(TemplateRequest(templateId, kind));
    const qv::core::InText file(localFilePath);
    qv::core::OutText answer;
    const HRESULT hr = server->GenericStreamUploadCall(function, request, file, answer.Out());
    // A failure is thrown so that it takes the same path as the link's own errors; a success such
    // as S_FALSE is returned as it is.
    qv::ThrowIfFailed(hr);
    return hr;
  } catch (const qv::ComError& error) {
    return ServerError(error);
  } catch (const std::exception&) {
    return UnexpectedError();
  }
}

HRESULT CReportManager::UploadReportProjectTemplateFile(LONG tmpltID, BSTR localFilePath) {
  return UploadTemplateFile(tmpltID, kProjectTemplate, In(localFilePath));
}

// The caller must hold the lock, have checked connection_ and have set made to null. Failures come
// back as an HRESULT or as an exception, which CreateReportUserTemplate catches; made is filled
// only at the very end.
HRESULT CReportManager::MakeUserTemplate(const CBstr& fileName, IList* fields, const CBstr& type,
                                         LONG owningReportId, const CBstr& localFilePath, IDispatch** made) {
  CComPtr<IDispatch> factoryObject;
  HRESULT hr = connection_->get_ReportUserTemplateFactory(&factoryObject);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> factory;
  // A success that brings no object counts as E_NOINTERFACE, here and for the item below, so no
  // null pointer is called.
  hr = factoryObject ? factoryObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory))
                     : E_NOINTERFACE;
  if (FAILED(hr)) return hr;
  VARIANT none;
  VariantInit(&none);
  // VT_NULL asks for a new item without data; it is filled below and sent by Post.
  none.vt = VT_NULL;
  CComPtr<IDispatch> item;
  hr = factory->AddItem(none, &item);
  if (FAILED(hr)) return hr;
  CComPtr<IReportUserTemplate> userTemplate;
  hr = item ? item->QueryInterface(IReportUserTemplate::kIid, reinterpret_cast<void**>(&userTemplate))
            : E_NOINTERFACE;
  if (FAILED(hr)) return hr;
  // Each write is checked: a template posted with a value missing would
  // not be the one asked for.
  const qv::core::InText name(fileName);
  const qv::core::InText kind(type);
  if (FAILED(hr = userTemplate->put_FileName(name))) return hr;
  if (FAILED(hr = userTemplate->put_Fields(fields))) return hr;
  if (FAILED(hr = userTemplate->put_Type(kind))) return hr;
  if (FAILED(hr = userTemplate->put_ReportID(owningReportId))) return hr;
  // The post has to come before the upload, which names the template by its id.
  if (FAILED(hr = userTemplate->Post())) return hr;

  VARIANT id;
  VariantInit(&id);
  hr = userTemplate->get_ID(&id);
  // Converted in place, so a text id "12" becomes the long 12. The upload reads it from lVal and
  // RemoveItem can take the same variant as its key.
  if (SUCCEEDED(hr)) hr = VariantChangeType(&id, &id, 0, VT_I4);
  if (FAILED(hr)) {
    // After a failed conversion the variant may still own a string.
    VariantClear(&id);
    return hr;
  }
  const LONG templateId = id.lVal;
  // This takes qv_lock_ a second time on the same thread, which works only because the mutex is
  // recursive. UploadTemplateFile turns its exceptions into HRESULTs, so a failed upload reaches
  // the removal below instead of skipping it.
  hr = UploadTemplateFile(templateId, kUserTemplate, localFilePath);
  // Compared with S_OK rather than tested with FAILED: S_FALSE also means the file was not taken,
  // and is turned into error 5000. That error must be made before kept is constructed, or kept
  // would save and put back the wrong information.
  if (hr != S_OK) {
    if (SUCCEEDED(hr)) {
      hr = Global::MakeQvError(kUnexpected, u"The server did not take the report template file.",
                               CLSID_ReportManager, IID_IReportManager2);
    }
    // No template stays without its file; the upload's failure is what
    // the caller hears of.
    const KeptErrorInfo kept;
    factory->RemoveItem(id);
    return hr;
  }
  *made = item.Detach();
  return S_OK;
}

HRESULT CReportManager::CreateReportUserTemplate(BSTR FileName, IList* pFields, BSTR tmplType, LONG owningReportID,
                                                 BSTR localFilePath, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Held over all the steps, so no other call on this manager comes between the post and the
  // upload or removal.
  const Guard lock(qv_lock_);
  if (!connection_) return NotConnected();
  try {
    return MakeUserTemplate(In(FileName), pFields, In(tmplType), owningReportID, In(localFilePath), pVal);
  } catch (const qv::ComError& error) {
    return ServerError(error);
  } catch (const std::exception&) {
    return UnexpectedError();
  }
}

HRESULT CReportManager::DeclineDownloadReport(BSTR reportFileName) {
  const Guard lock(qv_lock_);
  if (!connection_) return NotConnected();
  try {
    // The answer is not read; failure shows only as an exception. Unlike DownloadReport, this
    // passes on the server's own message.
    NamedServerCall(link_, u"DeclineDownloadReport", FileRequest(In(reportFileName)));
    return S_OK;
  } catch (const qv::ComError& error) {
    return ServerError(error);
  } catch (const std::exception&) {
    return UnexpectedError();
  }
}
