#pragma once
// CQvReqCoverageStatus and CQvReqSummaryStatus: the automation objects of
// a status count (CQvSummary). Plain objects, no entity behind them: the
// factory fills one and hands it out, and every member reads under the
// object's own lock. A null out slot is refused with E_POINTER.
#include "client/entities/requirements/summary/summary.h"
#include "client/idl/requirements.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

// The members both classes share, over the object's lock.
template <class Derived, class Face>
class CQvStatusCounts : public IDispatchImpl<Face>, public CQvSummary {
 public:
  HRESULT get_PossibleStatuses(IList** pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    Derived& self = static_cast<Derived&>(*this);
    self.Lock();
    const HRESULT hr = ReadPossibleStatuses(pVal);
    self.Unlock();
    return hr;
  }
  HRESULT get_SummaryStatus(BSTR StatusName, LONG* pVal) override {
    return Read(pVal, [&] { return StatusCount(CBstr(StatusName)); });
  }
  HRESULT get_TotalSummaryNodes(LONG* pVal) override {
    return Read(pVal, [&] { return TotalSummaryNodes(); });
  }

 protected:
  template <class Getter>
  HRESULT Read(LONG* out, Getter getter) {
    if (!out) return E_POINTER;
    Derived& self = static_cast<Derived&>(*this);
    self.Lock();
    *out = getter();
    self.Unlock();
    return S_OK;
  }
};

class [[gnu::visibility("hidden")]] CQvReqCoverageStatus
    : public CQvStatusCounts<CQvReqCoverageStatus, IReqCoverageStatus>,
      public ISupportErrorInfoImpl<&IID_IReqCoverageStatus>,
      public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQvReqCoverageStatus, &CLSID_ReqCoverageStatus> {
 public:
  QV_INTERFACE_MAP_BEGIN(CQvReqCoverageStatus)
    QV_INTERFACE(IReqCoverageStatus)
    QV_INTERFACE_AS(IDispatch, IReqCoverageStatus)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()
};

class [[gnu::visibility("hidden")]] CQvReqSummaryStatus
    : public CQvStatusCounts<CQvReqSummaryStatus, IReqSummaryStatus>,
      public ISupportErrorInfoImpl<&IID_IReqSummaryStatus>,
      public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQvReqSummaryStatus, &CLSID_ReqSummaryStatus> {
 public:
  QV_INTERFACE_MAP_BEGIN(CQvReqSummaryStatus)
    QV_INTERFACE(IReqSummaryStatus)
    QV_INTERFACE_AS(IDispatch, IReqSummaryStatus)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  HRESULT get_ReqID(LONG* pVal) override {
    return Read(pVal, [&] { return ReqId(); });
  }
};
