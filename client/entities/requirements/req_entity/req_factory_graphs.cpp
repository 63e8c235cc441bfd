// The requirement factory's graphs: a definition of the requirements
// module made by the connection's graph builder ("CGraphBuilder"), given
// its properties, the full-path options of fields shown by code, the
// projects and the filter, then built. The single-project and Ex forms
// hand on to the multi-project one.
#include <memory>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/project/project_data.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "client/framework/graph_requests/graph_definition_request.h"
#include "client/framework/graph_requests/module_graph.h"

namespace qv::requirements {
namespace {

// Funnels every summary, progress and trend call into one routine that fills a graph definition
// step by step. The short forms fix ShowNullParents to VARIANT_FALSE and call the Ex forms, which
// add an empty project text; the multi-project forms open the trace record and choose the kind.
// BuildGraph then creates the definition on the link, sets the properties that kind takes, and
// adds path marks, projects and the filter before it builds. A step that fails before the build
// ends the call with its error and leaves the caller's pointer null.
constexpr LONG kRequirementModule = 3;
// The kind goes to the definition as it stands and also picks the property branch in BuildGraph:
// kSummary takes the first, while kProgress and kTrend share the other.
constexpr LONG kSummary = 0;
constexpr LONG kProgress = 2;
constexpr LONG kTrend = 3;
// These numbers are the property keys handed to the definition's setters, so a changed value would
// send a text or flag to another property. The plain enum converts to LONG without a cast.
enum GraphProperty : LONG {
  kXAxis = 0,
  kGroupBy = 1,
  kSumOf = 2,
  kStartDate = 3,
  kShowNotCoveredParents = 4,
  kProjects = 12,
};

}  // namespace

// XAxisField matters only for kSummary and FRDate only for the other kinds, so callers pass null
// for the one their graph lacks. SelectedProjects and Filter are used for every kind.
HRESULT CReqFactory::BuildGraph(LONG kind, BSTR XAxisField, BSTR GroupByField, BSTR SumOfField,
                                const VARIANT& Filter, const VARIANT* FRDate, VARIANT_BOOL ShowFullPath,
                                VARIANT_BOOL ShowNullParents, BSTR SelectedProjects, IDispatch** pGraph) {
  // The check comes before the first write through pGraph; after it the result is null, so the
  // early returns below need no cleanup of the output.
  if (!pGraph) return E_POINTER;
  *pGraph = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    qv::graphs::GraphDefinitionRequest def;
    // Create must succeed before any setter runs, since it ties the definition to the link, the
    // module and the kind.
    HRESULT hr = def.Create(Link(), kRequirementModule, kind);
    if (FAILED(hr)) return hr;

    // The summary alone has a chosen X axis, and it gets no start date.
    if (kind == kSummary) {
      if (FAILED(hr = def.SetText(kXAxis, XAxisField))) return hr;
      if (FAILED(hr = def.SetText(kGroupBy, GroupByField))) return hr;
      if (FAILED(hr = def.SetText(kSumOf, SumOfField))) return hr;
      if (FAILED(hr = def.SetFlag(kShowNotCoveredParents, ShowNullParents))) return hr;
    } else {
      // An empty VARIANT stands in for the date when FRDate is null. It owns nothing, so it needs
      // no VariantClear.
      VARIANT noDate;
      VariantInit(&noDate);
      if (FAILED(hr = def.SetText(kGroupBy, GroupByField))) return hr;
      if (FAILED(hr = def.SetFlag(kShowNotCoveredParents, ShowNullParents))) return hr;
      if (FAILED(hr = def.SetProperty(kStartDate, FRDate ? *FRDate : noDate))) return hr;
      if (FAILED(hr = def.SetText(kSumOf, SumOfField))) return hr;
    }
    // Only the exact value VARIANT_TRUE, which is -1, turns the marks on; a caller passing 1 gets
    // the graph without them.
    if (ShowFullPath == VARIANT_TRUE) {
      // Marking needs the project's data, so a factory without a project fails here, though the
      // same call without full paths would go on.
      const RefPtr<CProjectData> project = Project();
      if (!project) return E_UNEXPECTED;
      // Only the summary names an axis to mark. For kProgress (2) or kTrend (3) this text is empty
      // and just the group-by field is named.
      const CBstr xAxis = kind == kSummary ? CBstr(XAxisField) : CBstr();
      // This module's definition takes its full-path marks as 2-byte integers.
      if (FAILED(hr = def.MarkFullPaths(*project, xAxis, CBstr(GroupByField), VT_I2))) return hr;
    }
    // Set for every kind; a call that came through an Ex form brings an empty text here.
    if (FAILED(hr = def.SetText(kProjects, SelectedProjects))) return hr;
    CComPtr<IDispatch> filter;
    // A filter is mandatory. Whatever code FilterObject fails with, the caller sees E_INVALIDARG.
    if (FAILED(qv::graphs::FilterObject(Filter, &filter, /*required=*/true))) return E_INVALIDARG;
    // The definition is lent the pointer; the local CComPtr gives up its own reference when the
    // lambda ends.
    if (FAILED(hr = def.SetFilter(filter.get()))) return hr;
    // Building comes last because the properties, marks and filter must be in the definition by
    // then; its result is the result of the whole call.
    return def.Build(pGraph);
  });
}

// Uncovered parents are not asked for: the Ex form receives VARIANT_FALSE as ShowNullParents.
// Callers who need them use that form directly.
HRESULT CReqFactory::BuildSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols,
                                       VARIANT Filter, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                       IDispatch** pGraph) {
  return BuildSummaryGraphEx(XAxisField, GroupByField, SumOfField, MaxCols, Filter, ForceRefresh, ShowFullPath,
                             VARIANT_FALSE, pGraph);
}

// Differs from the Ex form only in fixing ShowNullParents to VARIANT_FALSE; the date and filter go
// on unchanged.
HRESULT CReqFactory::BuildProgressGraph(BSTR GroupByField, BSTR SumOfField, LONG MajorSkip, LONG MinorSkip,
                                        LONG MaxCols, VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                                        VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  return BuildProgressGraphEx(GroupByField, SumOfField, MajorSkip, MinorSkip, MaxCols, Filter, FRDate, ForceRefresh,
                              ShowFullPath, VARIANT_FALSE, pGraph);
}

// The trend counterpart of BuildProgressGraph, again with ShowNullParents fixed to VARIANT_FALSE.
HRESULT CReqFactory::BuildTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter,
                                     VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                     IDispatch** pGraph) {
  return BuildTrendGraphEx(GroupByField, SumOfField, MaxCols, Filter, FRDate, ForceRefresh, ShowFullPath,
                           VARIANT_FALSE, pGraph);
}

HRESULT CReqFactory::BuildPerfGraph(BSTR, BSTR, LONG, VARIANT, VARIANT, VARIANT_BOOL, VARIANT_BOOL, IDispatch**) {
  const CLogRecord trace = WrapperTrace("BuildPerfGraph", this);
  return S_OK;
}

HRESULT CReqFactory::BuildSummaryGraphEx(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols,
                                         VARIANT Filter, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                         VARIANT_BOOL ShowNullParents, IDispatch** pGraph) {
  // The callee takes a BSTR, so a real one is allocated here. This method stays its owner, as an
  // input BSTR belongs to the caller.
  BSTR projects = CBstr(u"").AllocSysString();
  const HRESULT hr = BuildMultiProjectSummaryGraph(XAxisField, GroupByField, SumOfField, MaxCols, Filter,
                                                   ForceRefresh, ShowFullPath, ShowNullParents, projects, pGraph);
  // Freed only after the call has returned, and on success and failure alike, because hr is kept
  // first and returned afterwards.
  SysFreeString(projects);
  return hr;
}

HRESULT CReqFactory::BuildProgressGraphEx(BSTR GroupByField, BSTR SumOfField, LONG, LONG, LONG MaxCols,
                                          VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                                          VARIANT_BOOL ShowFullPath, VARIANT_BOOL ShowNullParents,
                                          IDispatch** pGraph) {
  // Same ownership as in the summary form: allocated here, lent to the call, freed below whatever
  // the result.
  BSTR projects = CBstr(u"").AllocSysString();
  const HRESULT hr = BuildMultiProjectProgressGraph(GroupByField, SumOfField, 0, 0, MaxCols, Filter, FRDate,
                                                    ForceRefresh, ShowFullPath, ShowNullParents, projects, pGraph);
  SysFreeString(projects);
  return hr;
}

HRESULT CReqFactory::BuildTrendGraphEx(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter,
                                       VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                       VARIANT_BOOL ShowNullParents, IDispatch** pGraph) {
  // The empty project text is lent to the multi-project form and freed once its result is stored.
  BSTR projects = CBstr(u"").AllocSysString();
  const HRESULT hr = BuildMultiProjectTrendGraph(GroupByField, SumOfField, MaxCols, Filter, FRDate, ForceRefresh,
                                                 ShowFullPath, ShowNullParents, projects, pGraph);
  SysFreeString(projects);
  return hr;
}

HRESULT CReqFactory::BuildPerfGraphEx(BSTR, BSTR, LONG, VARIANT, VARIANT, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL,
                                      IDispatch**) {
  const CLogRecord trace = WrapperTrace("BuildPerfGraphEx", this);
  return S_OK;
}

HRESULT CReqFactory::BuildMultiProjectSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG,
                                                   VARIANT Filter, VARIANT_BOOL, VARIANT_BOOL ShowFullPath,
                                                   VARIANT_BOOL ShowNullParents, BSTR SelectedProjects,
                                                   IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectSummaryGraph", this);
  // The null is the missing start date, which the summary branch never reads.
  return BuildGraph(kSummary, XAxisField, GroupByField, SumOfField, Filter, nullptr, ShowFullPath, ShowNullParents,
                    SelectedProjects, pGraph);
}

HRESULT CReqFactory::BuildMultiProjectProgressGraph(BSTR GroupByField, BSTR SumOfField, LONG, LONG, LONG,
                                                    VARIANT Filter, VARIANT FRDate, VARIANT_BOOL,
                                                    VARIANT_BOOL ShowFullPath, VARIANT_BOOL ShowNullParents,
                                                    BSTR SelectedProjects, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectProgressGraph", this);
  // The null is the X axis, which only a summary reads. FRDate is this method's own by-value
  // parameter, so its address stays valid until BuildGraph returns.
  return BuildGraph(kProgress, nullptr, GroupByField, SumOfField, Filter, &FRDate, ShowFullPath, ShowNullParents,
                    SelectedProjects, pGraph);
}

HRESULT CReqFactory::BuildMultiProjectTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG, VARIANT Filter,
                                                 VARIANT FRDate, VARIANT_BOOL, VARIANT_BOOL ShowFullPath,
                                                 VARIANT_BOOL ShowNullParents, BSTR SelectedProjects,
                                                 IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectTrendGraph", this);
  // Apart from the kind this matches the progress call, so both graphs get the same properties in
  // the same order.
  return BuildGraph(kTrend, nullptr, GroupByField, SumOfField, Filter, &FRDate, ShowFullPath, ShowNullParents,
                    SelectedProjects, pGraph);
}

}  // namespace qv::requirements
