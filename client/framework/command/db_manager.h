#pragma once
// CDBManager (coclass DBManager): the older database administration
// object. It connects as the site administrator the first time a password
// is set and changes that password on later sets.
//
// The password is kept only to pass it on to the server; its getter never
// hands it back, and it is never written to the trace.
#include <mutex>

#include "client/core/link/server_link.h"
#include "client/idl/command.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class CDBManager : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CDBManager, &CLSID_DBManager>,
                   public IDispatchImpl<IDBManager>,
                   public ISupportErrorInfoImpl<&IID_IDBManager> {
 public:
  QV_INTERFACE_MAP_BEGIN(CDBManager)
    QV_INTERFACE(IDBManager)
    QV_INTERFACE_AS(IDispatch, IDBManager)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  static HRESULT Create(const CRemApiLinkXPtr& link, IDispatch** made);

  HRESULT CreateDatabase(INT DBType, BSTR DBName, BSTR ConnectionString) override;
  HRESULT RemoveDatabase(BSTR DBName) override;
  HRESULT get_AdminUserName(BSTR* pVal) override;
  HRESULT put_AdminUserName(BSTR newVal) override;
  HRESULT get_Domain(BSTR* pVal) override;
  HRESULT put_Domain(BSTR newVal) override;
  // Empty while no password is set; a fixed mask once one is.
  HRESULT get_AdminUserPassword(BSTR* pVal) override;
  HRESULT put_AdminUserPassword(BSTR newVal) override;

 private:
  using Guard = std::lock_guard<qv::locks::RecursiveMutex>;

  CRemApiLinkXPtr link_;
  CBstr adminUserName_;
  CBstr domain_;
  CBstr adminUserPassword_;
  bool connectedAsAdmin_ = false;
};
