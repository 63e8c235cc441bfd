// The component factory's graphs: a definition of the components module
// made by the connection's graph builder, its fields, full-path marks,
// projects and filter set, then built.
#include "client/core/project/project_data.h"
#include "client/entities/business_components/components/component_factory.h"

namespace {

constexpr LONG kComponentsModule = 6;

}  // namespace

// Common end of the three graph methods: it checks and clears their output pointer, so they pass
// pGraph on unchecked.
HRESULT CComponentFactory::BuildGraph(const qv::graphs::ModuleGraph& graph, IDispatch** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    // The project is looked up only when full paths are wanted; otherwise the builder gets a null
    // project. The RefPtr keeps it alive while the builder uses the raw pointer.
    const RefPtr<CProjectData> project = graph.showFullPath ? Project() : RefPtr<CProjectData>();
    return qv::graphs::BuildModuleGraph(Link(), project.get(), graph, made);
  });
}

HRESULT CComponentFactory::BuildMultiProjectSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG,
                                                         VARIANT Filter, VARIANT_BOOL, VARIANT_BOOL ShowFullPath,
                                                         BSTR SelectedProjects, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectSummaryGraph", this);
  // The values are matched by position, and several neighbours are BSTRs, so a swapped pair would
  // still compile. Filter is passed by address and lives only until this method returns. A summary
  // has an x-axis field and no date, hence the nullptr after SumOfField.
  return BuildGraph({kComponentsModule, qv::graphs::kSummaryGraph, XAxisField, GroupByField, SumOfField, nullptr,
                     &Filter, ShowFullPath != VARIANT_FALSE, SelectedProjects},
                    pGraph);
}

HRESULT CComponentFactory::BuildMultiProjectTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG, VARIANT Filter,
                                                       VARIANT FRDate, VARIANT_BOOL, VARIANT_BOOL ShowFullPath,
                                                       BSTR SelectedProjects, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectTrendGraph", this);
  // A trend has no x-axis field, so nullptr stands in its place, and FRDate fills the slot that a
  // summary leaves null.
  return BuildGraph({kComponentsModule, qv::graphs::kTrendGraph, nullptr, GroupByField, SumOfField, &FRDate, &Filter,
                     ShowFullPath != VARIANT_FALSE, SelectedProjects},
                    pGraph);
}

HRESULT CComponentFactory::BuildMultiProjectProgressGraph(BSTR GroupByField, BSTR SumOfField, VARIANT_BOOL, LONG,
                                                          LONG, LONG, VARIANT Filter, VARIANT FRDate, VARIANT_BOOL,
                                                          VARIANT_BOOL ShowFullPath, BSTR SelectedProjects,
                                                          IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectProgressGraph", this);
  // Only the graph kind differs from the trend's values: ByHistory and both skips are accepted
  // from the caller and not passed on.
  return BuildGraph({kComponentsModule, qv::graphs::kProgressGraph, nullptr, GroupByField, SumOfField, &FRDate,
                     &Filter, ShowFullPath != VARIANT_FALSE, SelectedProjects},
                    pGraph);
}
