#pragma once
// CTestExecStatus: the execution status of one test as the controller last
// reported it (class "TestExecStatus"), filled once from a status record
// and then only read, under the object's own lock.
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/idl/test_lab.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CTestExecStatus : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CTestExecStatus, &CLSID_TestExecStatus>,
                        public IDispatchImpl<ITestExecStatus>,
                        public ISupportErrorInfoImpl<&ITestExecStatus::kIid> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTestExecStatus)
    QV_INTERFACE(ITestExecStatus)
    QV_INTERFACE_AS(IDispatch, IDispatchImpl<ITestExecStatus>)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new object with one reference, filled from the status record when it
  // names both the planning test and the instance; otherwise its texts stay
  // empty and its numbers -1.
  static HRESULT Create(const CFrec& record, IDispatch** status);

  // ---- ITestExecStatus
  HRESULT get_TestId(LONG* pVal) override;
  HRESULT get_TSTestId(VARIANT* pVal) override;
  HRESULT get_Status(BSTR* pVal) override;
  HRESULT get_Message(BSTR* pVal) override;
  HRESULT get_TestInstance(LONG* pVal) override;

 private:
  void Fill(const CFrec& record);
  HRESULT TextOut(const CBstr& text, BSTR* out);

  LONG testId_ = -1;
  LONG testInstance_ = -1;
  CBstr tsTestId_;
  CBstr status_;
  CBstr message_;
};
