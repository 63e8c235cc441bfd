/*
 * Turns graph definitions into server requests and the answers into graph objects. A definition's
 * text travels as the Spec field of a request. The answer is read record by record, and MakeGraph
 * parses a record into a shared CQvBaseGraph that CGraph then wraps. Making a definition needs no
 * server call. The methods that send or parse catch what is thrown on the way and report it
 * through FailCaught, and result pointers are nulled before any work, so a failed call leaves no
 * stale object with the caller.
 */
#include "client/entities/releases/graphs/graph_builder.h"

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/releases/graphs/graph.h"
#include "client/entities/releases/graphs/graph_definition.h"
#include "platform/automation/safearray.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

// Rethrows the exception being handled to sort it by type, so it may be called only from inside a
// catch block; with no exception in flight the bare throw would end the process. A ComError keeps
// its own details, anything else becomes error 5000.
HRESULT CGraphBuilder::FailCaught() {
  try {
    throw;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_GraphBuilder, IID_IGraphBuilder);
  } catch (...) {
    return Global::MakeQvError(5000, u"Unknown error", CLSID_GraphBuilder, IID_IGraphBuilder);
  }
}

HRESULT CGraphBuilder::NewDefinition(LONG module, const CBstr& table, LONG graphType, IDispatch** definition) {
  CComObject<CGraphDefinition>* made = nullptr;
  const HRESULT hr = CComObject<CGraphDefinition>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // The hold keeps the new object alive through Initialize and QueryInterface. If the interface is
  // refused, leaving the function drops the object; otherwise the caller's reference is the one
  // that remains.
  CComPtr<CComObject<CGraphDefinition>> held(made);
  held->Initialize(link_, module, table, graphType);
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(definition));
}

HRESULT CGraphBuilder::CreateGraphDefinition(LONG Module, LONG GraphType, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // This check must come before ModuleTable, which gives null for an unknown module. Module 0 with
  // type 1 passes, for example, while module 3 with type 1 is refused.
  if (!qv::graphs::AcceptsModuleAndType(Module, GraphType)) return E_INVALIDARG;
  return NewDefinition(Module, CBstr(qv::graphs::ModuleTable(Module)), GraphType, pVal);
}

HRESULT CGraphBuilder::CreateGraphDefinitionByTableName(BSTR TableName, LONG GraphType, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Module -1 marks a definition known by its table alone. Neither the table name nor the graph
  // type is checked here.
  return NewDefinition(-1, CBstr(TableName), GraphType, pVal);
}

HRESULT CGraphBuilder::SendBuildGraph(const CBstr& spec, CBstr& answer) {
  CFrec request;
  request.Add(u"Spec", spec);
  IQvServerApi* server = link_.operator->();
  BSTR sent = request.WriteText().AllocSysString();
  BSTR data = nullptr;
  // The answer text is taken over and freed before the result is looked at, so a failing call that
  // still returned a string leaks nothing. SysFreeString accepts null.
  const HRESULT hr = server->BuildGraph(sent, &data);
  SysFreeString(sent);
  answer = CBstr(data);
  SysFreeString(data);
  return hr;
}

// Asks the definition through its interface for type, module and text, so it works for any
// IGraphDefinition. The record must already be positioned by a ReadRecord that returned 1, as the
// callers here see to.
HRESULT CGraphBuilder::MakeGraph(const CFrec& record, IGraphDefinition* definition, IDispatch** graph) {
  *graph = nullptr;
  LONG type = 0;
  LONG module = -1;
  BSTR text = nullptr;
  HRESULT hr = definition->get_Type(&type);
  if (SUCCEEDED(hr)) hr = definition->get_Module(&module);
  if (SUCCEEDED(hr)) hr = definition->get_Text(&text);
  // Copied and freed ahead of the failure check, so the string is released on both paths.
  const CBstr spec(text);
  SysFreeString(text);
  if (FAILED(hr)) return hr;
  const RefPtr<CQvBaseGraph> made(new CQvBaseGraph(link_, type, module, spec));
  // Parsing comes before wrapping: a record that cannot be parsed never reaches CGraph::Create,
  // and the result stays null.
  if (FAILED(hr = made->Parse(record))) return hr;
  return CGraph::Create(made, graph);
}

HRESULT CGraphBuilder::BuildGraph(IDispatch* pGraphDef, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CComPtr<IGraphDefinition> definition;
    if (!pGraphDef) return E_INVALIDARG;
    HRESULT hr = pGraphDef->QueryInterface(IID_IGraphDefinition, reinterpret_cast<void**>(&definition));
    if (FAILED(hr)) return hr;
    BSTR text = nullptr;
    if (FAILED(hr = definition->get_Text(&text))) return hr;
    const CBstr spec(text);
    SysFreeString(text);
    CBstr answerText;
    if (FAILED(hr = SendBuildGraph(spec, answerText))) return hr;
    CFrec answer(answerText);
    // An answer without a record is not an error: the caller gets S_FALSE and a null graph, so
    // testing with SUCCEEDED alone does not prove there is one.
    if (answer.ReadRecord() != 1) return S_FALSE;
    return MakeGraph(answer, definition.get(), pVal);
  } catch (...) {
    return FailCaught();
  }
}

// Works in two passes: the first joins the texts of all definitions into one Spec, the second
// deals the answer's records out in the same order. The definitions vector keeps a place for null
// elements, so list positions match array positions. An empty array still sends a request, with an
// empty Spec.
HRESULT CGraphBuilder::BuildMultipleGraphs(VARIANT GraphDefs, IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    // The type mask strips the array and by-reference bits, leaving the element type, which must
    // be exactly VT_DISPATCH. An array of variants is refused even if they hold objects.
    if (!(GraphDefs.vt & VT_ARRAY) || (GraphDefs.vt & VT_TYPEMASK) != VT_DISPATCH) return E_INVALIDARG;
    SAFEARRAY* array = (GraphDefs.vt & VT_BYREF) ? (GraphDefs.pparray ? *GraphDefs.pparray : nullptr) : GraphDefs.parray;
    if (!array) return E_INVALIDARG;
    // The starting values describe an empty range, so the loop does not run if the bounds cannot
    // be read.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    std::vector<CComPtr<IGraphDefinition>> definitions;
    CBstr specs;
    HRESULT hr = S_OK;
    for (LONG i = lower; i <= upper; ++i) {
      IDispatch* element = nullptr;
      if (FAILED(hr = SafeArrayGetElement(array, &i, &element))) return hr;
      CComPtr<IDispatch> held;
      // SafeArrayGetElement has already added a reference for the caller, so it is attached rather
      // than counted again.
      held.Attach(element);
      CComPtr<IGraphDefinition> definition;
      if (held) {
        if (FAILED(hr = held->QueryInterface(IID_IGraphDefinition, reinterpret_cast<void**>(&definition)))) return hr;
        BSTR text = nullptr;
        if (FAILED(hr = definition->get_Text(&text))) return hr;
        specs = CBstr(specs.Str() + CBstr(text).Str());
        SysFreeString(text);
      }
      definitions.push_back(definition);
    }
    CBstr answerText;
    if (FAILED(hr = SendBuildGraph(specs, answerText))) return hr;
    CComPtr<IList> list;
    if (FAILED(hr = CVariantList::CreateList(&list))) return hr;
    CFrec answer(answerText);
    for (const CComPtr<IGraphDefinition>& definition : definitions) {
      VARIANT item;
      VariantInit(&item);
      if (definition) {
        // A null definition put nothing into the Spec and so uses up no record. For definitions A,
        // null, B and two records, the list is graph 1, empty, graph 2; with one record it ends
        // after the empty entry.
        if (answer.ReadRecord() != 1) break;
        CComPtr<IDispatch> graph;
        if (FAILED(hr = MakeGraph(answer, definition.get(), &graph))) return hr;
        item.vt = VT_DISPATCH;
        // The item takes over the graph's reference, and the VariantClear below gives it back
        // whether or not Add succeeded.
        item.pdispVal = graph.Detach();
      }
      hr = list->Add(item);
      VariantClear(&item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// Sends the same Spec as BuildGraph but hands the server's reply back as plain text, with no graph
// made from it. The caller owns the returned string.
HRESULT CGraphBuilder::StartBuildGraph(IGraphDefinition* pGraphDef, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!pGraphDef) return E_INVALIDARG;
  try {
    BSTR text = nullptr;
    const HRESULT hr = pGraphDef->get_Text(&text);
    const CBstr spec(text);
    SysFreeString(text);
    if (FAILED(hr)) return hr;
    CFrec request;
    request.Add(u"Spec", spec);
    *pVal = NamedServerCall(link_, u"StartBuildGraph", request.WriteText()).AllocSysString();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// Builds a graph from an answer text the caller already holds, without a server call. The
// definition supplies type, module and spec, so it should be the one the text was built for. Only
// the first record is read.
HRESULT CGraphBuilder::GetGraphResultFromString(BSTR Input, IGraphDefinition* pGraphDef, IGraph** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!pGraphDef) return E_INVALIDARG;
  try {
    CFrec answer{CBstr(Input)};
    if (answer.ReadRecord() != 1) return S_FALSE;
    CComPtr<IDispatch> graph;
    const HRESULT hr = MakeGraph(answer, pGraphDef, &graph);
    if (FAILED(hr)) return hr;
    return graph->QueryInterface(IID_IGraph, reinterpret_cast<void**>(pVal));
  } catch (...) {
    return FailCaught();
  }
}

void InstallGraphBuilder() {
  // The creator runs for a request by this name and gives the new builder the link of the
  // connection that asked. Initialize must come before the object is handed out, since the sending
  // methods use the link.
  RegisterConnectionObjectCreator(u"CGraphBuilder", [](const CConnectionObjectArgs& args, IDispatch** object) {
    CComObject<CGraphBuilder>* made = nullptr;
    const HRESULT hr = CComObject<CGraphBuilder>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    CComPtr<CComObject<CGraphBuilder>> held(made);
    held->Initialize(args.link);
    return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
  });
}

// Registers an empty creator under the same name.
void RemoveGraphBuilder() { RegisterConnectionObjectCreator(u"CGraphBuilder", {}); }
