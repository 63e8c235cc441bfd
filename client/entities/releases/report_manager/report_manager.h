#pragma once
// CReportManager: the connection's report manager ("CReportManager", a new
// one on every read of ReportManager). It starts the server's generation
// of a report (an analysis item's, or one given as a configuration) as a
// task whose id it returns, downloads or declines the generated file, and
// moves project and user template files. Each member is one exchange
// under the manager's lock; no member opens a trace record.
//
// The manager keeps the connection's fifth face, through which it makes
// new user templates; a connection that does not answer it leaves the
// manager without connection and link, and every member then fails with
// 1021. Downloads land in this user's private folder of report files and
// belong to the caller once handed out; a failed download leaves none.
#include <mutex>
#include <string_view>

#include "client/core/link/server_link.h"
#include "client/idl/connection.h"
#include "client/idl/report_templates.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class [[gnu::visibility("hidden")]] CReportManager : public CComObjectRootEx<CComMultiThreadModel>,
                                                     public IDispatchImpl<IReportManager2>,
                                                     public ISupportErrorInfoImpl<&IID_IReportManager2> {
 public:
  QV_INTERFACE_MAP_BEGIN(CReportManager)
    QV_INTERFACE(IReportManager2)
    QV_INTERFACE_AS(IReportManager, IReportManager2)
    QV_INTERFACE_AS(IDispatch, IReportManager2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // connection: the connection that hands the manager out; it is kept,
  // with the link, only when it answers IQvConnection5.
  static HRESULT Create(const CRemApiLinkXPtr& link, IDispatch* connection, IDispatch** made);

  // IReportManager
  HRESULT DownloadReport(BSTR reportFileName, BSTR* pFilePath) override;
  // An id below 1 names no analysis item: refused with E_INVALIDARG.
  HRESULT StartGenerateReport(LONG AnalysisItemId, LONG* pTaskId) override;
  HRESULT StartGenerateReportPreview(LONG AnalysisItemId, LONG* pTaskId) override;
  HRESULT StartGenerateVirtualReport(BSTR reportConfigXml, LONG* pTaskId) override;
  HRESULT StartGenerateVirtualReportPreview(BSTR reportConfigXml, LONG* pTaskId) override;
  HRESULT DownloadReportProjectTemplateFile(LONG tmpltID, BSTR* pFilePath) override;
  HRESULT DownloadReportUserTemplateFile(LONG tmpltID, BSTR* pFilePath) override;
  HRESULT UploadReportProjectTemplateFile(LONG tmpltID, BSTR localFilePath) override;
  // Adds the template through the connection's factory, sets and posts
  // it, then uploads its file; an upload that fails removes the template
  // again, so no template stays without its file.
  HRESULT CreateReportUserTemplate(BSTR FileName, IList* pFields, BSTR tmplType, LONG owningReportID,
                                   BSTR localFilePath, IDispatch** pVal) override;
  HRESULT DownloadTemplateCreator(BSTR* pFilePath) override;
  // IReportManager2
  HRESULT StartGenerateReportZipped(LONG AnalysisItemId, LONG* pTaskId) override;
  HRESULT StartGenerateVirtualReportZipped(BSTR reportConfigXml, LONG* pTaskId) override;
  HRESULT DeclineDownloadReport(BSTR reportFileName) override;

 private:
  using Guard = std::lock_guard<qv::locks::RecursiveMutex>;
  enum class Failure { kOwnMessage, kServerMessage };

  HRESULT NotConnected();
  HRESULT StartItemTask(std::u16string_view operation, LONG itemId, LONG* pTaskId);
  HRESULT StartTask(std::u16string_view operation, const CBstr& request, LONG* pTaskId);
  // The stream download of `operation` into a new report file handed out
  // in pFilePath. A failure gives 0x80040000 + its low word with the text
  // of `messageId` (kOwnMessage), or the server's own HRESULT and message.
  HRESULT Download(std::u16string_view operation, const CBstr& request, Failure failure, UINT messageId,
                   BSTR* pFilePath);
  HRESULT UploadTemplateFile(LONG templateId, std::u16string_view kind, const CBstr& localFilePath);
  HRESULT MakeUserTemplate(const CBstr& fileName, IList* fields, const CBstr& type, LONG owningReportId,
                           const CBstr& localFilePath, IDispatch** made);

  CComPtr<IQvConnection5> connection_;
  CRemApiLinkXPtr link_;
};
