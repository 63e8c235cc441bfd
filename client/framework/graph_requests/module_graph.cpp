/*
 * Builds a module's graph from a ModuleGraph description. FilterObject gets a dispatch pointer out
 * of the forms an automation caller may use for the filter. BuildModuleGraph then creates the
 * definition, sets texts and dates, marks, projects and filter in that order and builds; the first
 * failure ends the run, with the result pointer still null if it came before Build.
 */
#include "client/framework/graph_requests/module_graph.h"

#include "client/core/project/project_data.h"
#include "client/core/text/cbstr.h"
#include "client/framework/graph_requests/graph_definition_request.h"

namespace qv::graphs {
namespace {

enum GraphProperty : LONG { kXAxis = 0, kGroupBy = 1, kSumOf = 2, kStartDate = 3, kProjects = 12 };

}  // namespace

HRESULT FilterObject(const VARIANT& given, IDispatch** filter, bool required) {
  *filter = nullptr;
  if (given.vt == (VT_BYREF | VT_VARIANT)) {
    if (!given.pvarVal) return E_INVALIDARG;
    // A variant inside a variant is unwrapped by recursion, with the same rule for a missing
    // filter.
    return FilterObject(*given.pvarVal, filter, required);
  }
  // VT_ERROR is how automation passes an omitted optional argument, so it counts as no filter,
  // like VT_EMPTY and a null object.
  if (given.vt == VT_EMPTY || given.vt == VT_ERROR) return required ? E_INVALIDARG : S_FALSE;
  IUnknown* object = nullptr;
  if (given.vt == VT_DISPATCH) object = given.pdispVal;
  else if (given.vt == VT_UNKNOWN) object = given.punkVal;
  else if (given.vt == (VT_BYREF | VT_DISPATCH) && given.ppdispVal) object = *given.ppdispVal;
  else if (given.vt == (VT_BYREF | VT_UNKNOWN) && given.ppunkVal) object = *given.ppunkVal;
  else return E_INVALIDARG;
  if (!object) return required ? E_INVALIDARG : S_FALSE;
  // The object was only borrowed so far; QueryInterface adds the reference the caller has to
  // release. Any other result becomes E_INVALIDARG.
  return object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(filter)) == S_OK ? S_OK : E_INVALIDARG;
}

HRESULT BuildModuleGraph(const CRemApiLinkXPtr& link, CProjectData* project, const ModuleGraph& graph,
                         IDispatch** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  // A bad filter is refused before the builder is asked for anything.
  CComPtr<IDispatch> filter;
  // S_FALSE for a missing filter is no failure: the pointer stays null, and SetFilter later skips
  // it.
  if (graph.filter && FAILED(FilterObject(*graph.filter, &filter))) return E_INVALIDARG;
  GraphDefinitionRequest def;
  HRESULT hr = def.Create(link, graph.module, graph.kind);
  if (FAILED(hr)) return hr;
  // Keep the order of the calls, as the builder reads the properties in it: 0, 1, 2 for the
  // summary and 1, 3, 2 for the other kinds.
  if (graph.kind == kSummaryGraph) {
    if (FAILED(hr = def.SetText(kXAxis, graph.xAxis))) return hr;
    if (FAILED(hr = def.SetText(kGroupBy, graph.groupBy))) return hr;
    if (FAILED(hr = def.SetText(kSumOf, graph.sumOf))) return hr;
  } else {
    VARIANT noDate;
    VariantInit(&noDate);
    if (FAILED(hr = def.SetText(kGroupBy, graph.groupBy))) return hr;
    // Without a start date an empty variant is sent; the property is not left out.
    if (FAILED(hr = def.SetProperty(kStartDate, graph.fromDate ? *graph.fromDate : noDate))) return hr;
    if (FAILED(hr = def.SetText(kSumOf, graph.sumOf))) return hr;
  }
  if (graph.showFullPath) {
    // The project is needed for the marks alone, so it may be null when full paths are not asked
    // for.
    if (!project) return E_UNEXPECTED;
    // Only the summary has an x-axis field of its own.
    const CBstr xAxis = graph.kind == kSummaryGraph ? CBstr(graph.xAxis) : CBstr();
    if (FAILED(hr = def.MarkFullPaths(*project, xAxis, CBstr(graph.groupBy)))) return hr;
  }
  if (FAILED(hr = def.SetText(kProjects, graph.projects))) return hr;
  if (FAILED(hr = def.SetFilter(filter.get()))) return hr;
  return def.Build(made);
}

}  // namespace qv::graphs
