#pragma once
// CGraphBuilder: the connection's graph builder ("CGraphBuilder", a new
// one on every GraphBuilder request, with the connection's server link).
// It makes graph definitions, sends them to the server (BuildGraph, one
// request for several with BuildMultipleGraphs, StartBuildGraph) and
// wraps the answers into graphs. It keeps nothing but the link, so it
// takes no lock; no member opens a trace record.
#include "client/core/link/server_link.h"
#include "client/idl/graphs.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class [[gnu::visibility("hidden")]] CGraphBuilder : public CComObjectRootEx<CComMultiThreadModel>,
                                                    public CComCoClass<CGraphBuilder, &CLSID_GraphBuilder>,
                                                    public ISupportErrorInfo,
                                                    public IDispatchImpl<IGraphBuilder2> {
 public:
  QV_INTERFACE_MAP_BEGIN(CGraphBuilder)
    QV_INTERFACE(IGraphBuilder2)
    QV_INTERFACE_AS(IGraphBuilder, IGraphBuilder2)
    QV_INTERFACE_AS(IDispatch, IGraphBuilder2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  void Initialize(const CRemApiLinkXPtr& link) { link_ = link; }

  HRESULT CreateGraphDefinition(LONG Module, LONG GraphType, IDispatch** pVal) override;
  HRESULT BuildGraph(IDispatch* pGraphDef, IDispatch** pVal) override;
  // A null definition is an empty entry; the answer's records go to the
  // others in order, and adding stops where the records end. A graph that
  // cannot be read from its record is reported as the failure (no list is
  // handed out), so that no caller charts half a graph.
  HRESULT BuildMultipleGraphs(VARIANT GraphDefs, IList** pVal) override;
  HRESULT CreateGraphDefinitionByTableName(BSTR TableName, LONG GraphType, IDispatch** pVal) override;
  HRESULT StartBuildGraph(IGraphDefinition* pGraphDef, BSTR* pVal) override;
  HRESULT GetGraphResultFromString(BSTR Input, IGraphDefinition* pGraphDef, IGraph** pVal) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IID_IGraphBuilder || riid == IID_IGraphBuilder2 ? S_OK : S_FALSE;
  }

 private:
  HRESULT NewDefinition(LONG module, const CBstr& table, LONG graphType, IDispatch** definition);
  // The graph of one answer record for the definition.
  HRESULT MakeGraph(const CFrec& record, IGraphDefinition* definition, IDispatch** graph);
  // The server's BuildGraph of the request text.
  HRESULT SendBuildGraph(const CBstr& spec, CBstr& answer);
  HRESULT FailCaught();

  CRemApiLinkXPtr link_;
};

// Installs the connection's creator of the class ("CGraphBuilder");
// RemoveGraphBuilder takes it away again.
void InstallGraphBuilder();
void RemoveGraphBuilder();
