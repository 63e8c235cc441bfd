#pragma once
// CVersionItem: one version of a test, or its current check-out, as the
// test's version control describes it (IVersionItem2). Filled once from a
// server record before it is handed out and never changed afterwards, so
// it needs no lock.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/versions.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CFrec;

class CVersionItem : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CVersionItem, &CLSID_VersionItem>,
                     public IDispatchImpl<IVersionItem2>,
                     public ISupportErrorInfoImpl<&IID_IVersionItem> {
 public:
  QV_INTERFACE_MAP_BEGIN(CVersionItem)
    QV_INTERFACE(IVersionItem2)
    QV_INTERFACE_AS(IVersionItem, IVersionItem2)
    QV_INTERFACE_AS(IDispatch, IVersionItem2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // version, desc, DATE, TIME and owner of the record; the baselines that
  // BASELINES_IDS names, listed through the baseline factory (an empty
  // list when it names none).
  HRESULT Initialize(const CFrec& record, const CRemApiLinkXPtr& link);
  // Asks the server about a version (isVersion) or the current check-out
  // and fills the item from the answer. A failure leaves the item holding
  // only the version asked about.
  HRESULT LoadInfo(bool isVersion, LONG entityType, const CBstr& version, const CRemApiLinkXPtr& link,
                   const CFrec& request);

  HRESULT get_Comments(BSTR* pVal) override { return Text(comments_, pVal); }
  HRESULT get_Version(BSTR* pVal) override { return Text(version_, pVal); }
  HRESULT get_IsLocked(VARIANT_BOOL* pVal) override;
  HRESULT get_Date(BSTR* pVal) override { return Text(date_, pVal); }
  HRESULT get_User(BSTR* pVal) override { return Text(user_, pVal); }
  HRESULT get_Time(BSTR* pVal) override { return Text(time_, pVal); }
  HRESULT get_DateEx(VARIANT* pVal) override;
  HRESULT get_Baselines(IList** pVal) override;

 private:
  static HRESULT Text(const CBstr& text, BSTR* out);

  CRemApiLinkXPtr link_;
  CBstr version_;
  CBstr comments_;
  CBstr date_;
  CBstr time_;
  CBstr user_;
  CComPtr<IList> baselines_;
};
