#pragma once
// CTSScheduler: one execution of a test set (class "TSScheduler", faces
// ITSScheduler to ITSScheduler3). StartExecution of a test set makes it,
// hands it the program it launched and binds it (Initialize) to the
// execution controller, the test set and the link; it is handed out only
// once bound. Run builds the record stream through the installed stream
// builder (scheduler_stream.h) and hands it to the controller; Stop,
// ExecutionLog and ExecutionStatus pass further requests on.
//
// Lock: the object's own (re-entrant, rank component object) for every
// member, the controller's calls and Run's server calls included; get
// RunOnHost reads the instance's host with it let go. Letting the last
// reference go releases the controller and does not stop the tests: the
// controller program the start launched runs on until it ends by itself
// (running_programs.h); one whose start failed is ended.
#include <memory>
#include <string>
#include <unordered_map>

#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/text/cbstr.h"
#include "client/core/values/ref_ptr.h"
#include "client/entities/test_lab/controller/execution_controller.h"
#include "client/idl/test_lab.h"
#include "client/idl/test_sets.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"
#include "platform/local_server/program_start.h"
#include "platform/text/case.h"
#include "shared/log/log_secrets.h"

class CTSScheduler : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CTSScheduler, &CLSID_TSScheduler>,
                     public IDispatchImpl<ITSScheduler3>,
                     public ISupportErrorInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(CTSScheduler)
    QV_INTERFACE(ITSScheduler3)
    QV_INTERFACE_AS(ITSScheduler2, ITSScheduler3)
    QV_INTERFACE_AS(ITSScheduler, ITSScheduler3)
    QV_INTERFACE_AS(IDispatch, IDispatchImpl<ITSScheduler3>)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // Texts keyed by a test instance's id text, in any case.
  using Table = std::unordered_map<std::u16string, std::u16string, qv::text::NoCaseHash, qv::text::NoCaseEqual>;

  ~CTSScheduler();

  // Every face reports its errors, the dispatch face (ITSScheduler3) too:
  // a client that calls by name gets the member's code and text in the
  // exception record, not a bare failure.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // Binds the scheduler: a null controller does nothing. 5010 ("Invalid
  // project data pointer.") when the link's project is not open in this
  // process; otherwise the controller, the test set and the id are kept
  // and the properties take their defaults.
  HRESULT Initialize(const CRemApiLinkXPtr& link, IExecutionController* controller, ITestSet* testSet,
                     LONG testExecutionId);
  // The controller program this execution launched; left to run on as
  // the object goes once bound, ended with it otherwise.
  void AdoptProgram(std::unique_ptr<qv::local_server::LaunchedProgram> program);

  // ---- ITSScheduler
  HRESULT Run(VARIANT TestData) override;
  HRESULT Stop(VARIANT TestData) override;
  HRESULT get_LogEnabled(VARIANT_BOOL* pVal) override;
  HRESULT put_LogEnabled(VARIANT_BOOL newVal) override;
  HRESULT get_QvHostName(BSTR* pVal) override;
  HRESULT put_QvHostName(BSTR newVal) override;
  HRESULT get_HostTimeOut(LONG* pVal) override;
  HRESULT put_HostTimeOut(LONG newVal) override;
  HRESULT get_RunAllLocally(VARIANT_BOOL* pVal) override;
  HRESULT put_RunAllLocally(VARIANT_BOOL newVal) override;
  HRESULT get_ExecutionStatus(IDispatch** pVal) override;
  HRESULT get_ExecutionLog(BSTR* pVal) override;
  HRESULT get_RunOnHost(VARIANT TSTestId, BSTR* pVal) override;
  HRESULT put_RunOnHost(VARIANT TSTestId, BSTR newVal) override;
  HRESULT get_VM_Config(VARIANT TSTestId, BSTR* pVal) override;
  HRESULT put_VM_Config(VARIANT TSTestId, BSTR newVal) override;
  // ---- ITSScheduler2 / ITSScheduler3
  HRESULT get_ChangeDetectEnabled(VARIANT_BOOL* pVal) override;
  HRESULT put_ChangeDetectEnabled(VARIANT_BOOL newVal) override;
  HRESULT get_SkipNonChangeDetectableComponentsEnabled(VARIANT_BOOL* pVal) override;
  HRESULT put_SkipNonChangeDetectableComponentsEnabled(VARIANT_BOOL newVal) override;
  HRESULT get_OfflineExecution(VARIANT_BOOL* pVal) override;
  HRESULT put_OfflineExecution(VARIANT_BOOL newVal) override;

  // ---- What the record stream's builder reads (under the object's lock,
  // which Run holds while it builds).
  struct Settings {
    CBstr qvHostName;
    CBstr hostTimeOut;  // decimal text
    CBstr domainName;
    LONG testExecutionId = -1;
    bool logEnabled = true;
    bool changeDetectEnabled = false;
    bool skipNonChangeDetectableComponentsEnabled = false;
    bool runAllLocally = true;
    bool offlineExecution = false;
  };
  Settings CurrentSettings();
  ITestSet* TestSet() const { return testSet_.get(); }
  const CRemApiLinkXPtr& Link() const { return link_; }
  const RefPtr<CProjectData>& ProjectData() const { return projectData_; }
  Table RunOnHostTable();
  Table VmConfigTable();
  // The run-on-host entry of an instance, set to `host` first when the
  // instance has none (an entry put by a client stands).
  std::u16string RunOnHostOrPut(const std::u16string& key, const std::u16string& host);
  // The test types met while building: entries are added, never removed.
  Table& TestTypes() { return testTypes_; }
  // The test-instance factory of the test set, made on first need.
  HRESULT TestInstanceFactory(IDispatch** factory);
  // The credentials the streams of this scheduler's runs carried: masked
  // in the log while it lives, forgotten as it goes. Kept by the
  // execution, not the process-wide builder: the masker's set is bounded,
  // and every run's token kept for the life of the process would push out
  // the live ones (a session's token) once it fills.
  qv::shared::LogSecrets& RunSecrets() { return runSecrets_; }

 private:
  // The scheduler's key of an instance id.
  static HRESULT KeyOf(const VARIANT& id, std::u16string& key);
  HRESULT Flag(const char* member, bool CTSScheduler::*flag, VARIANT_BOOL* pVal);
  HRESULT SetFlag(const char* member, bool CTSScheduler::*flag, VARIANT_BOOL newVal);
  // Keeps a text of an instance (the host to run it on, its VM
  // configuration) under the instance's key; a put stands until the next.
  HRESULT PutInstanceText(const char* member, Table CTSScheduler::*table, const VARIANT& id, BSTR newVal);
  // A failing controller call keeps its own error information.
  HRESULT NoController();

  // Declared first, so that it goes last: the controller is let go before
  // the program is handed on or ended.
  std::unique_ptr<qv::local_server::LaunchedProgram> program_;
  CBstr qvHostName_;
  CBstr hostTimeOut_ = CBstr(u"0");
  CBstr domainName_;
  CComPtr<ITestSet> testSet_;
  CComPtr<IDispatch> testInstanceFactory_;
  LONG testExecutionId_ = -1;
  bool logEnabled_ = true;
  bool changeDetectEnabled_ = false;
  bool skipNonChangeDetectableComponentsEnabled_ = false;
  bool runAllLocally_ = true;
  Table testTypes_;
  CRemApiLinkXPtr link_;
  RefPtr<CProjectData> projectData_;
  CComPtr<IExecutionController> controller_;
  Table runOnHost_;
  Table vmConfig_;
  bool offlineExecution_ = false;
  qv::shared::LogSecrets runSecrets_;
};
