#pragma once
// The notification settings a test set hands out, each a copy of its
// stored text made when it is handed out, which Save writes back over the
// stored text (the test set taken again by its id) and posts unless told
// not to:
// - CExecEventNotifyByMailSettings: mail per execution event, in
//   CY_MAIL_SETTINGS ("MAIL", "CC", "MESSEGE", "ENABLE-0" to "ENABLE-3");
//   event types 1 to 3 reach their flags, index 0 is kept as read;
// - CTestSetExecutionReportSettings: the report mailed when the test set
//   has run, in CY_REPORT_SETTINGS ("MAIL", "CC", "FIELDS", "ENABLE"); an
//   empty text stands for no recipients, the six default run fields and
//   not enabled.
// Booleans are written "Y" or "N". Each object's lock guards its copy.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/execution_settings.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CExecEventNotifyByMailSettings
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CExecEventNotifyByMailSettings, &CLSID_ExecEventNotifyByMailSettings>,
      public IDispatchImpl<IExecEventNotifyByMailSettings2>,
      public ISupportErrorInfoImpl<&IExecEventNotifyByMailSettings::kIid> {
 public:
  QV_INTERFACE_MAP_BEGIN(CExecEventNotifyByMailSettings)
    QV_INTERFACE_AS(IExecEventNotifyByMailSettings, IDispatchImpl<IExecEventNotifyByMailSettings2>)
    QV_INTERFACE_AS(IDispatch, IDispatchImpl<IExecEventNotifyByMailSettings2>)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(IExecEventNotifyByMailSettings2)
  QV_INTERFACE_MAP_END()

  // A new object of the test set's id, filled from its stored text.
  static HRESULT Create(LONG testSetId, const CBstr& stored, const CRemApiLinkXPtr& link, IDispatch** settings);

  HRESULT get_EMailTo(BSTR* pVal) override;
  HRESULT put_EMailTo(BSTR newVal) override;
  HRESULT get_CCTo(BSTR* pVal) override;
  HRESULT put_CCTo(BSTR newVal) override;
  HRESULT get_UserMessage(BSTR* pVal) override;
  HRESULT put_UserMessage(BSTR newVal) override;
  // Event types 1 to 3, else E_INVALIDARG.
  HRESULT get_Enabled(LONG EventType, VARIANT_BOOL* pVal) override;
  HRESULT put_Enabled(LONG EventType, VARIANT_BOOL newVal) override;
  HRESULT Save(VARIANT_BOOL AutoPost) override;

 private:
  CBstr to_, cc_, message_;
  VARIANT_BOOL enabled_[4] = {VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE};
  LONG testSetId_ = 0;
  CRemApiLinkXPtr link_;
};

class CTestSetExecutionReportSettings
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CTestSetExecutionReportSettings, &CLSID_TestSetExecutionReportSettings>,
      public IDispatchImpl<ITestSetExecutionReportSettings2>,
      public ISupportErrorInfoImpl<&ITestSetExecutionReportSettings::kIid> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTestSetExecutionReportSettings)
    QV_INTERFACE_AS(ITestSetExecutionReportSettings, IDispatchImpl<ITestSetExecutionReportSettings2>)
    QV_INTERFACE_AS(IDispatch, IDispatchImpl<ITestSetExecutionReportSettings2>)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(ITestSetExecutionReportSettings2)
  QV_INTERFACE_MAP_END()

  static constexpr const OLECHAR* kDefaultRunFields =
      u"RN_RUN_NAME,RN_TEST_ID,RN_STATUS,RN_TESTER_NAME,RN_EXECUTION_DATE,RN_EXECUTION_TIME";

  static HRESULT Create(LONG testSetId, const CBstr& stored, const CRemApiLinkXPtr& link, IDispatch** settings);

  HRESULT get_EMailTo(BSTR* pVal) override;
  HRESULT put_EMailTo(BSTR newVal) override;
  HRESULT get_CCTo(BSTR* pVal) override;
  HRESULT put_CCTo(BSTR newVal) override;
  HRESULT get_RunFields(BSTR* pVal) override;
  HRESULT put_RunFields(BSTR newVal) override;
  HRESULT get_Enabled(VARIANT_BOOL* pVal) override;
  HRESULT put_Enabled(VARIANT_BOOL newVal) override;
  HRESULT Save(VARIANT_BOOL AutoPost) override;

 private:
  CBstr to_, cc_, fields_;
  VARIANT_BOOL enabled_ = VARIANT_FALSE;
  LONG testSetId_ = 0;
  CRemApiLinkXPtr link_;
};
