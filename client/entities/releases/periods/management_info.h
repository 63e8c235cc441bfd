#pragma once
// CReleaseManagementInfo: the figures of a release's or cycle's period as
// the server and the clock gave them when it was asked (duration, days
// left, whether it started, all and unexecuted test instances). Made only
// by releases and cycles, filled once before it is handed out and then
// only read, so its getters take no lock.
#include "client/idl/releases.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

class CReleaseManagementInfo : public CComObjectRootEx<CComMultiThreadModel>,
                               public IDispatchImpl<IReleaseManagementInfo> {
 public:
  QV_INTERFACE_MAP_BEGIN(CReleaseManagementInfo)
    QV_INTERFACE(IReleaseManagementInfo)
    QV_INTERFACE_AS(IDispatch, IReleaseManagementInfo)
  QV_INTERFACE_MAP_END()

  struct Values {
    LONG duration = 0;
    LONG daysLeft = 0;
    LONG totalTestInstances = 0;
    LONG unexecutedTestInstances = 0;
    bool started = false;
  };

  // A new object with the values, as IDispatch; E_OUTOFMEMORY (and no
  // object) when it cannot be made.
  static HRESULT Create(const Values& values, IDispatch** info);

  // A null out pointer is E_POINTER: the values are the caller's to read,
  // never written through nothing.
  HRESULT get_Duration(LONG* pVal) override;
  HRESULT get_DaysLeft(LONG* pVal) override;
  HRESULT get_TotalTestInstances(LONG* pVal) override;
  HRESULT get_UnexecutedTestInstances(LONG* pVal) override;
  HRESULT get_Started(VARIANT_BOOL* pVal) override;

 private:
  Values values_;
};
