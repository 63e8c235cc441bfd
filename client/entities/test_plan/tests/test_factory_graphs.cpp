// The test factory's graphs: each a definition of the test-planning module
// made by the connection's graph builder ("CGraphBuilder", late-bound, as
// the other factories' graphs are), its fields, start date, full-path
// options, selected projects and filter set, then built. The
// single-project members are the multi-project ones with no project
// selected.
#include <memory>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/project/project_data.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/test_plan/tests/test_factory.h"
#include "client/framework/graph_requests/graph_definition_request.h"

namespace {

constexpr LONG kTestPlanningModule = 1;
constexpr LONG kSummary = 0;
constexpr LONG kProgress = 2;
constexpr LONG kTrend = 3;
enum GraphProperty : LONG {
  kXAxis = 0,
  kGroupBy = 1,
  kSumOf = 2,
  kStartDate = 3,
  kProjects = 12,
};

// The object a filter argument holds (also by reference); null for none.
HRESULT FilterObject(const VARIANT& given, IDispatch** filter) {
  *filter = nullptr;
  const VARIANT& value = given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal ? *given.pvarVal : given;
  if (value.vt == VT_EMPTY || value.vt == VT_ERROR) return S_FALSE;
  IUnknown* object = nullptr;
  if (value.vt == VT_DISPATCH) object = value.pdispVal;
  else if (value.vt == VT_UNKNOWN) object = value.punkVal;
  else if (value.vt == (VT_BYREF | VT_DISPATCH) && value.ppdispVal) object = *value.ppdispVal;
  else if (value.vt == (VT_BYREF | VT_UNKNOWN) && value.ppunkVal) object = *value.ppunkVal;
  else return E_INVALIDARG;
  if (!object) return S_FALSE;
  return object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(filter)) == S_OK ? S_OK : E_INVALIDARG;
}

}  // namespace

HRESULT CTestFactory::BuildGraph(const GraphRequest& request, IDispatch** graph) {
  if (!graph) return E_POINTER;
  *graph = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    qv::graphs::GraphDefinitionRequest def;
    HRESULT hr = def.Create(Link(), kTestPlanningModule, request.type);
    if (FAILED(hr)) return hr;
    if (request.type == kSummary) {
      if (FAILED(hr = def.SetText(kXAxis, request.xAxis))) return hr;
      if (FAILED(hr = def.SetText(kGroupBy, request.groupBy))) return hr;
      if (FAILED(hr = def.SetText(kSumOf, request.sumOf))) return hr;
    } else {
      VARIANT noDate;
      VariantInit(&noDate);
      if (FAILED(hr = def.SetText(kGroupBy, request.groupBy))) return hr;
      if (FAILED(hr = def.SetProperty(kStartDate, request.fromDate ? *request.fromDate : noDate))) return hr;
      if (FAILED(hr = def.SetText(kSumOf, request.sumOf))) return hr;
    }
    if (request.showFullPath) {
      const RefPtr<CProjectData> project = Project();
      if (!project) return E_UNEXPECTED;
      const CBstr xAxis = request.type == kSummary ? CBstr(request.xAxis) : CBstr();
      if (FAILED(hr = def.MarkFullPaths(*project, xAxis, CBstr(request.groupBy)))) return hr;
    }
    if (FAILED(hr = def.SetText(kProjects, request.projects))) return hr;
    CComPtr<IDispatch> filter;
    if (FAILED(hr = FilterObject(*request.filter, &filter))) return hr;
    if (FAILED(hr = def.SetFilter(filter.get()))) return hr;
    return def.Build(graph);
  });
}

HRESULT CTestFactory::BuildSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols,
                                        VARIANT Filter, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                        IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildSummaryGraph", this);
  return BuildMultiProjectSummaryGraph(XAxisField, GroupByField, SumOfField, MaxCols, Filter, ForceRefresh,
                                       ShowFullPath, nullptr, pGraph);
}

HRESULT CTestFactory::BuildProgressGraph(BSTR GroupByField, BSTR SumOfField, LONG MajorSkip, LONG MinorSkip,
                                         LONG MaxCols, VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                                         VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildProgressGraph", this);
  return BuildProgressGraphEx(GroupByField, SumOfField, VARIANT_TRUE, MajorSkip, MinorSkip, MaxCols, Filter, FRDate,
                              ForceRefresh, ShowFullPath, pGraph);
}

HRESULT CTestFactory::BuildProgressGraphEx(BSTR GroupByField, BSTR SumOfField, VARIANT_BOOL ByHistory,
                                           LONG MajorSkip, LONG MinorSkip, LONG MaxCols, VARIANT Filter,
                                           VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                           IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildProgressGraphEx", this);
  return BuildMultiProjectProgressGraph(GroupByField, SumOfField, ByHistory, MajorSkip, MinorSkip, MaxCols, Filter,
                                        FRDate, ForceRefresh, ShowFullPath, nullptr, pGraph);
}

HRESULT CTestFactory::BuildMultiProjectSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG,
                                                    VARIANT Filter, VARIANT_BOOL, VARIANT_BOOL ShowFullPath,
                                                    BSTR SelectedProjects, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectSummaryGraph", this);
  return BuildGraph({kSummary, XAxisField, GroupByField, SumOfField, nullptr, &Filter,
                     ShowFullPath != VARIANT_FALSE, SelectedProjects},
                    pGraph);
}

HRESULT CTestFactory::BuildMultiProjectProgressGraph(BSTR GroupByField, BSTR SumOfField, VARIANT_BOOL, LONG, LONG,
                                                     LONG, VARIANT Filter, VARIANT FRDate, VARIANT_BOOL,
                                                     VARIANT_BOOL ShowFullPath, BSTR SelectedProjects,
                                                     IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectProgressGraph", this);
  return BuildGraph({kProgress, nullptr, GroupByField, SumOfField, &FRDate, &Filter,
                     ShowFullPath != VARIANT_FALSE, SelectedProjects},
                    pGraph);
}

HRESULT CTestFactory::BuildMultiProjectTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG, VARIANT Filter,
                                                  VARIANT FRDate, VARIANT_BOOL, VARIANT_BOOL ShowFullPath,
                                                  BSTR SelectedProjects, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectTrendGraph", this);
  return BuildGraph({kTrend, nullptr, GroupByField, SumOfField, &FRDate, &Filter,
                     ShowFullPath != VARIANT_FALSE, SelectedProjects},
                    pGraph);
}
