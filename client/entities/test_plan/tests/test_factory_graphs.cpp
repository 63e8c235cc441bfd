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
#include "client/framework/graph_requests/module_graph.h"

namespace {

constexpr LONG kTestPlanningModule = 1;
using qv::graphs::kProgressGraph;
using qv::graphs::kSummaryGraph;
using qv::graphs::kTrendGraph;

}  // namespace

// The graph members all end here. The request only borrows its strings and VARIANT pointers from
// the calling member's parameters, so it must not be kept after the call returns.
HRESULT CTestFactory::BuildGraph(const GraphRequest& request, IDispatch** graph) {
  if (!graph) return E_POINTER;
  *graph = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    // The project data is fetched only when full paths are asked for; otherwise the builder gets a
    // null project. The local reference keeps the data alive while its raw pointer is in use.
    const RefPtr<CProjectData> project = request.showFullPath ? Project() : RefPtr<CProjectData>();
    // These values are matched by position, and several neighbours share a type, so a swapped pair
    // would still compile.
    return qv::graphs::BuildModuleGraph(Link(), project.get(),
                                        {kTestPlanningModule, request.type, request.xAxis, request.groupBy,
                                         request.sumOf, request.fromDate, request.filter, request.showFullPath,
                                         request.projects},
                                        graph);
  });
}

// The null passed as the project list is what makes this a single-project graph. The call leaves
// two trace records, one here and one in the multi-project member.
HRESULT CTestFactory::BuildSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols,
                                        VARIANT Filter, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                        IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildSummaryGraph", this);
  return BuildMultiProjectSummaryGraph(XAxisField, GroupByField, SumOfField, MaxCols, Filter, ForceRefresh,
                                       ShowFullPath, nullptr, pGraph);
}

// The by-history argument is fixed to VARIANT_TRUE, but the graph is the same as with
// VARIANT_FALSE, since BuildMultiProjectProgressGraph does not read it. The call passes through
// three members, each with its own trace record.
HRESULT CTestFactory::BuildProgressGraph(BSTR GroupByField, BSTR SumOfField, LONG MajorSkip, LONG MinorSkip,
                                         LONG MaxCols, VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                                         VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildProgressGraph", this);
  return BuildProgressGraphEx(GroupByField, SumOfField, VARIANT_TRUE, MajorSkip, MinorSkip, MaxCols, Filter, FRDate,
                              ForceRefresh, ShowFullPath, pGraph);
}

// ByHistory, the skips and MaxCols are handed on only to fit the next signature; the null after
// ShowFullPath stands for no selected projects.
HRESULT CTestFactory::BuildProgressGraphEx(BSTR GroupByField, BSTR SumOfField, VARIANT_BOOL ByHistory,
                                           LONG MajorSkip, LONG MinorSkip, LONG MaxCols, VARIANT Filter,
                                           VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                           IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildProgressGraphEx", this);
  return BuildMultiProjectProgressGraph(GroupByField, SumOfField, ByHistory, MajorSkip, MinorSkip, MaxCols, Filter,
                                        FRDate, ForceRefresh, ShowFullPath, nullptr, pGraph);
}

// A summary is the one type that passes an x-axis field, and it passes a null start date. The
// nameless parameters keep the interface's signature and cannot reach BuildGraph.
HRESULT CTestFactory::BuildMultiProjectSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG,
                                                    VARIANT Filter, VARIANT_BOOL, VARIANT_BOOL ShowFullPath,
                                                    BSTR SelectedProjects, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectSummaryGraph", this);
  // Any value other than VARIANT_FALSE asks for full paths, so a plain 1 counts as true here,
  // unlike in put_IgnoreDataHiding. The address of Filter holds because the parameter lives until
  // this member returns.
  return BuildGraph({kSummaryGraph, XAxisField, GroupByField, SumOfField, nullptr, &Filter,
                     ShowFullPath != VARIANT_FALSE, SelectedProjects},
                    pGraph);
}

// A progress graph has no x-axis field, so null goes in its place, while the caller's start date
// is passed on. Nothing checks the date or the filter here; both go to the builder as they came.
HRESULT CTestFactory::BuildMultiProjectProgressGraph(BSTR GroupByField, BSTR SumOfField, VARIANT_BOOL, LONG, LONG,
                                                     LONG, VARIANT Filter, VARIANT FRDate, VARIANT_BOOL,
                                                     VARIANT_BOOL ShowFullPath, BSTR SelectedProjects,
                                                     IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectProgressGraph", this);
  return BuildGraph({kProgressGraph, nullptr, GroupByField, SumOfField, &FRDate, &Filter,
                     ShowFullPath != VARIANT_FALSE, SelectedProjects},
                    pGraph);
}

// This differs from the progress graph only in the type it asks for and in taking no by-history or
// skip arguments. No single-project member leads here, so a caller wanting one project passes a
// null project list itself.
HRESULT CTestFactory::BuildMultiProjectTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG, VARIANT Filter,
                                                  VARIANT FRDate, VARIANT_BOOL, VARIANT_BOOL ShowFullPath,
                                                  BSTR SelectedProjects, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectTrendGraph", this);
  // The start date comes before the filter, as GraphRequest declares them. Both are VARIANT
  // pointers, so the compiler would accept them the wrong way round, and the date would then be
  // used as the filter.
  return BuildGraph({kTrendGraph, nullptr, GroupByField, SumOfField, &FRDate, &Filter,
                     ShowFullPath != VARIANT_FALSE, SelectedProjects},
                    pGraph);
}
