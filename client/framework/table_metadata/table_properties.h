#pragma once
// CTableProperties: the name and user label of one database table, as the
// customization lists its tables. Filled once by its creator, read-only
// after that.
#include "client/core/text/cbstr.h"
#include "client/idl/subject_tree.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CTableProperties : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CTableProperties, &CLSID_TableProperties>,
                         public IDispatchImpl<ITableProperties>,
                         public ISupportErrorInfoImpl<&IID_ITableProperties> {
 public:
  QV_INTERFACE_MAP_BEGIN(CTableProperties)
    QV_INTERFACE(ITableProperties)
    QV_INTERFACE_AS(IDispatch, ITableProperties)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  static HRESULT Create(const CBstr& name, const CBstr& userLabel, ITableProperties** properties);

  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_UserLabel(BSTR* pVal) override;

 private:
  CBstr name_;
  CBstr userLabel_;
};
