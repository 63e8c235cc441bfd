/*
 * Wraps the shared CSV worker in a COM object whose one operation is reached through IExport or
 * late-bound through IDispatch, both answered by the same interface.
 */
#pragma once
// CExport ("QvClient.Export"): writes a table document into a CSV file.
#include "client/core/csv/base_import.h"
#include "client/idl/csv.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CExport : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CExport, &CLSID_Export>,
                public IDispatchImpl<IExport>,
                public ISupportErrorInfoImpl<&IID_IExport> {
 public:
  QV_INTERFACE_MAP_BEGIN(CExport)
    QV_INTERFACE(IExport)
    QV_INTERFACE_AS(IDispatch, IExport)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  HRESULT ExportData(BSTR xmlData, BSTR resourceId) override;

 private:
  // ExportData uses it only while holding the object's lock.
  CQvBaseImport worker_;
};
