#pragma once
// CImport ("QvClient.Import"): reads a CSV file into a table document. The
// file named to GetColumnNames is the one ImportData reads.
#include "client/core/csv/base_import.h"
#include "client/idl/csv.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CImport : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CImport, &CLSID_Import>,
                public IDispatchImpl<IImport>,
                public ISupportErrorInfoImpl<&IID_IImport> {
 public:
  QV_INTERFACE_MAP_BEGIN(CImport)
    QV_INTERFACE(IImport)
    QV_INTERFACE_AS(IDispatch, IImport)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // Fails with product error 7100 (message 125) when the file cannot be read.
  HRESULT GetColumnNames(BSTR* columns, BSTR resourceName) override;
  HRESULT ImportData(BSTR columnNames, BSTR* data) override;

 private:
  CQvBaseImport worker_;
};
