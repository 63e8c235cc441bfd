#pragma once
// CQvUtils: small utilities for scripts: the current time stamp and the
// time-seeded scrambler of texts sent to the server.
#include "client/idl/zeph.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

class CQvUtils : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CQvUtils, &CLSID_QvUtils>,
                 public IDispatchImpl<IQvUtils> {
 public:
  QV_INTERFACE_MAP_BEGIN(CQvUtils)
    QV_INTERFACE(IQvUtils)
    QV_INTERFACE_AS(IDispatch, IQvUtils)
  QV_INTERFACE_MAP_END()

  // The local time as "Www Mmm dd hh:mm:ss yyyy".
  HRESULT CurrentTimeStamp(BSTR* stamp) override;
  // The UTF-8 form of the text through ScramblePassword; E_FAIL when that
  // gives nothing.
  HRESULT Encrypt(BSTR text, BSTR* scrambled) override;
};
