#pragma once
// A graph of one module, asked of the connection's graph builder
// ("CGraphBuilder") by name: the builder makes a definition of the module's
// graph kind, the factory sets its properties, full-path marks and filter,
// and the builder builds it. Factories set their properties in the order
// the builder reads them, so each keeps that order itself.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"

class CProjectData;

namespace qv::graphs {

class GraphDefinitionRequest {
 public:
  // Makes the builder and its definition of `kind` for `module`;
  // REGDB_E_CLASSNOTREG while no graph builder is installed.
  HRESULT Create(const CRemApiLinkXPtr& link, LONG module, LONG kind);

  HRESULT SetProperty(LONG property, const VARIANT& value);
  // A null text is sent as the empty text.
  HRESULT SetText(LONG property, BSTR text);
  HRESULT SetFlag(LONG property, VARIANT_BOOL value);
  // The full-path marks of the x-axis and group-by fields shown by code;
  // `markType` is how the module's definition takes them (VT_BOOL, or VT_I2).
  HRESULT MarkFullPaths(CProjectData& project, const CBstr& xAxis, const CBstr& groupBy, VARTYPE markType = VT_BOOL);
  // A null filter sets none.
  HRESULT SetFilter(IDispatch* filter);
  HRESULT Build(IDispatch** graph);

 private:
  CRemApiLinkXPtr link_;
  CComPtr<IDispatch> builder_;
  CComPtr<IDispatch> definition_;
};

}  // namespace qv::graphs
