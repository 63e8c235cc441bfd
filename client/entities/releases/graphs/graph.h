#pragma once
// CGraph: a graph result as scripts see it (IGraph3, IGraph2, IGraph),
// over a shared, read-only CQvBaseGraph; several objects may share one.
// Every member but DrillDown opens a trace record named after itself.
// Indexes are bounded by the names they count (columns, rows) and by the
// rows' width, which the parse made equal; reads of an empty graph give
// "Empty graph data." (1700).
//
// Drill-down asks the server which entities stand behind chosen cells
// (MultiDrillDown: the module's kept factory's list of the ids; the cross
// forms: the ids by project) or brings a table's entities by their ids
// (DrillDownData, for a table the object model knows only).
#include "client/core/link/server_link.h"
#include "client/core/values/ref_ptr.h"
#include "client/entities/releases/graphs/graph_result.h"
#include "client/idl/graphs.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"

class [[gnu::visibility("hidden")]] CGraph : public CComObjectRootEx<CComMultiThreadModel>,
                                             public CComCoClass<CGraph, &CLSID_Graph>,
                                             public ISupportErrorInfo,
                                             public IDispatchImpl<IGraph3> {
 public:
  QV_INTERFACE_MAP_BEGIN(CGraph)
    QV_INTERFACE_AS(IGraph, IGraph3)
    QV_INTERFACE_AS(IGraph2, IGraph3)
    QV_INTERFACE(IGraph3)
    QV_INTERFACE_AS(IDispatch, IGraph3)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  void Initialize(const RefPtr<CQvBaseGraph>& graph) {
    graph_ = graph;
    link_ = graph->Link();
  }

  // A new object over the graph, as IDispatch.
  static HRESULT Create(const RefPtr<CQvBaseGraph>& graph, IDispatch** object);

  HRESULT get_ColName(LONG Col, BSTR* pVal) override;
  HRESULT get_RowName(LONG Row, BSTR* pVal) override;
  HRESULT get_ColType(LONG Col, short* pVal) override;
  HRESULT get_Data(LONG Col, LONG Row, LONG* pVal) override;
  HRESULT get_ColCount(LONG* pVal) override;
  HRESULT get_RowCount(LONG* pVal) override;
  HRESULT DrillDown(VARIANT pAreas, VARIANT mAreas, IList** pVal) override;
  HRESULT get_MaxValue(LONG* pVal) override;
  HRESULT get_GraphTotal(LONG* pVal) override;
  HRESULT get_RowTotal(LONG Row, LONG* pVal) override;
  HRESULT get_ColTotal(LONG Col, LONG* pVal) override;
  HRESULT MultiDrillDown(VARIANT Areas, IList** pVal) override;
  HRESULT get_StartDate(DATE* pVal) override;
  HRESULT get_Warnings(IList** pVal) override;
  HRESULT CrossDrillDown(VARIANT Areas, IList** pVal) override;
  HRESULT get_MetadataAttribute(BSTR AttrName, BSTR* pVal) override;
  HRESULT DrillDownData(BSTR EntityType, BSTR IdList, IList** pVal) override;
  HRESULT CrossDrillDownEx(VARIANT Areas, IBSTRMap* parameterMap, IList** pVal) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IID_IGraph || riid == IID_IGraph2 || riid == IID_IGraph3 ? S_OK : S_FALSE;
  }

 private:
  // The drill-down request of the cells Areas names; E_INVALIDARG for a
  // malformed Areas or a cell outside the graph.
  HRESULT DrillDownRequest(const VARIANT& areas, IBSTRMap* parameters, CBstr& request);
  HRESULT CrossDrillDownOf(const VARIANT& areas, IBSTRMap* parameters, IList** result);
  HRESULT FailCaught();
  // True when there is no row or row 0 has no value.
  bool IsEmpty() const;
  long long Width() const;

  RefPtr<CQvBaseGraph> graph_;
  CRemApiLinkXPtr link_;
};
