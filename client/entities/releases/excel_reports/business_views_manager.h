#pragma once
// CBusinessViewsExcelReportManager: the connection's Excel reports over
// business views ("CBusinessViewsExcelReportManager", a new one on every
// read of BusinessViewsExcelReportManager). A report is a query text or a
// configuration worksheet, run at once with its result file downloaded,
// or as a server task the caller follows, aborts and fetches or declines
// the file of. Each member is one request and answer under the manager's
// lock; nothing is kept between calls. No member opens a trace record.
#include <optional>
#include <string_view>

#include "client/core/link/server_link.h"
#include "client/entities/releases/excel_reports/business_views_requests.h"
#include "client/idl/excel_reports.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class [[gnu::visibility("hidden")]] CBusinessViewsExcelReportManager
    : public CComObjectRootEx<CComMultiThreadModel>,
      public IDispatchImpl<IBusinessViewsExcelReportManager2>,
      public ISupportErrorInfoImpl<&IID_IBusinessViewsExcelReportManager> {
 public:
  QV_INTERFACE_MAP_BEGIN(CBusinessViewsExcelReportManager)
    QV_INTERFACE(IBusinessViewsExcelReportManager2)
    QV_INTERFACE_AS(IBusinessViewsExcelReportManager, IBusinessViewsExcelReportManager2)
    QV_INTERFACE_AS(IDispatch, IBusinessViewsExcelReportManager2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  static HRESULT Create(const CRemApiLinkXPtr& link, IDispatch** made);

  // IBusinessViewsExcelReportManager
  HRESULT ExecuteDql(BSTR Dql, LONG maxRowsCountToFetch, BSTR* resultAdditionalData, BSTR* resultFilePath) override;
  HRESULT StartDqlExecution(BSTR Dql, LONG maxRowsCountToFetch, BSTR* resultAdditionalData, LONG* pTaskId) override;
  HRESULT DownloadExcelReportResultFile(BSTR fileNameToDownload, BSTR* pDownloadedFilePath) override;
  HRESULT ExecuteConfiguration(BSTR configurationXML, BSTR worksheetID, LONG maxRowsCountToFetch,
                               BSTR* resultAdditionalData, BSTR* resultFilePath) override;
  HRESULT StartConfigurationExecution(BSTR configurationXML, BSTR worksheetID, LONG maxRowsCountToFetch,
                                      BSTR* resultAdditionalData, LONG* pTaskId) override;
  HRESULT TranslateConfigurationToDql(BSTR configurationXML, BSTR worksheetID, BSTR* resultAdditionalData,
                                      BSTR* resultDql, VARIANT_BOOL* translationSucceeded) override;
  HRESULT StartDqlExecutionOnRemoteProject(BSTR Dql, LONG maxRowsCountToFetch, BSTR ProjectId,
                                           BSTR* resultAdditionalData, LONG* pTaskId) override;
  HRESULT StartConfigurationExecutionOnRemoteProject(BSTR configurationXML, BSTR worksheetID, LONG maxRowsCountToFetch,
                                                     BSTR ProjectId, BSTR* resultAdditionalData,
                                                     LONG* pTaskId) override;
  HRESULT ExecuteDqlOnRemoteProject(BSTR Dql, LONG maxRowsCountToFetch, BSTR ProjectId, BSTR* resultAdditionalData,
                                    BSTR* resultFilePath) override;
  HRESULT ExecuteConfigurationOnRemoteProject(BSTR configurationXML, BSTR worksheetID, LONG maxRowsCountToFetch,
                                              BSTR ProjectId, BSTR* resultAdditionalData,
                                              BSTR* resultFilePath) override;
  HRESULT ValidateDql(BSTR Dql, BSTR* validationResult) override;
  HRESULT ValidateDqlOnRemoteProject(BSTR Dql, BSTR ProjectId, BSTR* validationResult) override;
  HRESULT get_AutoPreviewMaxRows(LONG* pVal) override;
  // IBusinessViewsExcelReportManager2
  HRESULT DownloadRemoteExcelReportResultFile(BSTR fileNameToDownload, BSTR ProjectId,
                                              BSTR* pDownloadedFilePath) override;
  HRESULT AbortRemoteExcelReportGenerationTask(LONG taskID, BSTR ProjectId) override;
  HRESULT AbortExcelReportGenerationTask(LONG taskID) override;
  HRESULT GetExecutionTaskDetails(LONG taskID, BSTR* taskDetails) override;
  HRESULT GetRemoteExecutionTaskDetails(LONG taskID, BSTR ProjectId, BSTR* taskDetails) override;
  HRESULT DeclineDownloadExcelReportResultFile(BSTR fileNameToDownload) override;
  HRESULT DeclineDownloadRemoteExcelReportResultFile(BSTR fileNameToDownload, BSTR ProjectId) override;
  HRESULT GetDqlExecutionMetadata(BSTR Dql, BSTR ProjectId, BSTR* resultAdditionalData) override;
  HRESULT GetConfigurationExecutionMetadata(BSTR configurationXML, BSTR worksheetID, BSTR ProjectId,
                                            BSTR* resultAdditionalData) override;

 private:
  using Guard = std::lock_guard<qv::locks::RecursiveMutex>;

  // One request and answer by name. A failed call gives 0x80040000 + the
  // low word of its HRESULT with the server's message (the error id's
  // text, which is empty, when the server sent none).
  HRESULT Call(std::u16string_view operation, const CBstr& request, UINT errorId, CBstr& answer);
  // The same through the stream download into `path`.
  HRESULT Download(std::u16string_view operation, const CBstr& request, const CBstr& path, UINT errorId,
                   CBstr& answer);
  // Call, then the first record of its answer; an answer without one
  // fails with the error id (0x80040000).
  HRESULT Ask(std::u16string_view operation, const CBstr& request, UINT errorId, BusinessViewsAnswer& answer);
  HRESULT Fail(LONG code, const CBstr& message, UINT errorId);

  // The members' shared roads.
  HRESULT RunNow(std::u16string_view operation, const CBstr& request, BSTR* resultAdditionalData,
                 BSTR* resultFilePath);
  HRESULT StartTask(std::u16string_view operation, const CBstr& request, BSTR* resultAdditionalData, LONG* pTaskId);
  HRESULT DownloadResult(const CBstr& fileName, const std::optional<CBstr>& projectId, BSTR* pDownloadedFilePath);
  HRESULT AbortTask(LONG taskId, const std::optional<CBstr>& projectId);
  HRESULT TaskDetails(LONG taskId, const std::optional<CBstr>& projectId, BSTR* taskDetails);
  HRESULT DeclineFile(const CBstr& fileName, const std::optional<CBstr>& projectId);
  HRESULT Validate(const CBstr& dql, const CBstr& projectId, BSTR* validationResult);
  HRESULT Metadata(std::u16string_view operation, const CBstr& request, BSTR* resultAdditionalData);

  CRemApiLinkXPtr link_;
};
