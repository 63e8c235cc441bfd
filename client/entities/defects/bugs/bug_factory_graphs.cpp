// The defect factory's graphs: a definition of the defect module made by
// the connection's graph builder ("CGraphBuilder"), given its properties,
// the full paths of fields shown by code, the projects and the filter, then
// built. The single-project members hand on to the multi-project ones.
#include <memory>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/defects/bugs/bug_factory.h"
#include "client/framework/graph_requests/graph_definition_request.h"
#include "client/framework/graph_requests/module_graph.h"

namespace qv::defects {
namespace {

constexpr LONG kDefectModule = 0;
// The value goes to `GraphDefinitionRequest::Create` and also picks the branch in `BuildGraph`.
// Progress and trend share the default branch there, so a new kind would get their properties
// unless it has a case of its own.
enum GraphKind : LONG { kSummary = 0, kAge = 1, kProgress = 2, kTrend = 3 };
// Numbers under which `BuildGraph` stores each value in the graph definition. They are not
// consecutive (3 is followed by 12), so give a new entry its number explicitly.
enum GraphProperty : LONG { kXAxis = 0, kGroupBy = 1, kSumOf = 2, kStartDate = 3, kProjects = 12 };

// An empty text that lives for one call.
class EmptyText {
 public:
  // If the allocation fails, `text_` is null. By the BSTR convention a null also reads as an empty
  // text, and `SysFreeString` accepts it.
  EmptyText() : text_(SysAllocString(u"")) {}
  ~EmptyText() { SysFreeString(text_); }
  // A copy would hold the same BSTR, and both destructors would free it.
  EmptyText(const EmptyText&) = delete;
  EmptyText& operator=(const EmptyText&) = delete;
  // The text is lent, not handed over: the receiver must not free it or use it after this object
  // has gone.
  operator BSTR() const { return text_; }  // NOLINT: handed straight on

 private:
  BSTR text_;
};

}  // namespace

// The common path of the summary, age, progress and trend graphs. It creates a definition for the
// kind, fills in that kind's properties, marks full paths if asked, adds the projects and the
// filter, and builds last. The first step that fails ends the work with no graph built.
// `XAxisField` is read for the summary alone and `FRDate` in the default branch alone, so the
// other kinds may pass null for them.
HRESULT CBugFactory::BuildGraph(LONG kind, BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, const VARIANT& Filter,
                                const VARIANT* FRDate, VARIANT_BOOL ShowFullPath, BSTR SelectedProjects,
                                IDispatch** pGraph) {
  // A null slot is refused before anything is created. Any other slot is cleared first, so a later
  // failure does not leave the caller with an old pointer.
  if (!pGraph) return E_POINTER;
  *pGraph = nullptr;
  // The lambda can leave early with an HRESULT, while `FailOnThrow` deals with whatever the calls
  // inside it throw.
  return FailOnThrow([&]() -> HRESULT {
    const CRemApiLinkXPtr link = Link();
    qv::graphs::GraphDefinitionRequest def;
    HRESULT hr = def.Create(link, kDefectModule, kind);
    if (FAILED(hr)) return hr;
    // An empty VARIANT takes the place of a missing date. It is declared outside the conditional
    // because `date` is a reference and needs its target until the properties are set.
    VARIANT noDate;
    VariantInit(&noDate);
    const VARIANT& date = FRDate ? *FRDate : noDate;

    // Each branch sets just the properties its kind has. For example, kind 1 (age) gets the
    // group-by and sum-of fields but no x-axis and no start date.
    switch (kind) {
      case kSummary:
        if (FAILED(hr = def.SetText(kXAxis, XAxisField))) return hr;
        if (FAILED(hr = def.SetText(kGroupBy, GroupByField))) return hr;
        if (FAILED(hr = def.SetText(kSumOf, SumOfField))) return hr;
        // The summary names its projects before the full paths.
        if (FAILED(hr = def.SetText(kProjects, SelectedProjects))) return hr;
        break;
      case kAge:
        if (FAILED(hr = def.SetText(kGroupBy, GroupByField))) return hr;
        if (FAILED(hr = def.SetText(kSumOf, SumOfField))) return hr;
        break;
      // Progress (2) and trend (3) both come here. Their definitions differ in the kind given to
      // `Create`, not in the properties set.
      default:
        if (FAILED(hr = def.SetText(kGroupBy, GroupByField))) return hr;
        // The start date is handed on as the caller's VARIANT, so it goes through `SetProperty`
        // rather than `SetText`.
        if (FAILED(hr = def.SetProperty(kStartDate, date))) return hr;
        if (FAILED(hr = def.SetText(kSumOf, SumOfField))) return hr;
        break;
    }
    // The test is for exactly `VARIANT_TRUE`, which is -1. Any other value, 1 included, leaves the
    // full paths unmarked.
    if (ShowFullPath == VARIANT_TRUE) {
      RefPtr<CProjectData> project;
      if (FAILED(hr = FindProjectDataOfSession(link, project))) return hr;
      // The lookup can succeed and still yield no project, and `MarkFullPaths` needs one to
      // dereference.
      if (!project) return E_UNEXPECTED;
      // Only the summary has an x-axis field of its own.
      const CBstr xAxis = kind == kSummary ? CBstr(XAxisField) : CBstr();
      if (FAILED(hr = def.MarkFullPaths(*project, xAxis, CBstr(GroupByField)))) return hr;
    }
    // The other kinds name their projects here, after the full paths. The summary did so in its
    // branch, and the first half of the condition keeps it from being set twice.
    if (kind != kSummary && FAILED(hr = def.SetText(kProjects, SelectedProjects))) return hr;
    CComPtr<IDispatch> filter;
    // Whatever code `FilterObject` fails with, the caller sees `E_INVALIDARG`. A failure of
    // `SetFilter` below keeps its own code.
    if (FAILED(qv::graphs::FilterObject(Filter, &filter, /*required=*/true))) return E_INVALIDARG;
    if (FAILED(hr = def.SetFilter(filter.get()))) return hr;
    // The build comes last because it works from the properties, projects and filter set above.
    // Its result is the result of the whole call.
    return def.Build(pGraph);
  });
}

// Passes an empty project text to the multi-project member, so both forms share one path and one
// trace record, which that member writes.
HRESULT CBugFactory::BuildSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols,
                                       VARIANT Filter, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                       IDispatch** pGraph) {
  // A named local rather than a temporary BSTR: it is freed when the function returns, after the
  // call that borrows it has finished.
  const EmptyText projects;
  return BuildMultiProjectSummaryGraph(XAxisField, GroupByField, SumOfField, projects, MaxCols, Filter, ForceRefresh,
                                       ShowFullPath, pGraph);
}

// Same hand-over as the summary, but there is no x-axis field to pass on.
HRESULT CBugFactory::BuildAgeGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxAge, LONG MaxCols, VARIANT Filter,
                                   VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  const EmptyText projects;
  return BuildMultiProjectAgeGraph(GroupByField, SumOfField, projects, MaxAge, MaxCols, Filter, ForceRefresh,
                                   ShowFullPath, pGraph);
}

// The project text is inserted as the third argument, ahead of `ByHistory`. The skip values are
// both LONG, so the compiler would not notice if they were swapped.
HRESULT CBugFactory::BuildProgressGraph(BSTR GroupByField, BSTR SumOfField, VARIANT_BOOL ByHistory, LONG MajorSkip,
                                        LONG MinorSkip, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                                        VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  const EmptyText projects;
  return BuildMultiProjectProgressGraph(GroupByField, SumOfField, projects, ByHistory, MajorSkip, MinorSkip, MaxCols,
                                        Filter, FRDate, ForceRefresh, ShowFullPath, pGraph);
}

// The trend also takes a start date, which travels by value through the multi-project member
// before `BuildGraph` reads it.
HRESULT CBugFactory::BuildTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                                     VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  const EmptyText projects;
  return BuildMultiProjectTrendGraph(GroupByField, SumOfField, projects, MaxCols, Filter, FRDate, ForceRefresh,
                                     ShowFullPath, pGraph);
}

HRESULT CBugFactory::BuildPerfGraph(BSTR, BSTR, LONG, VARIANT, VARIANT, VARIANT_BOOL, VARIANT_BOOL, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildPerfGraph", this);
  // No graph is built; the caller's slot says so rather than keeping what
  // it held.
  if (pGraph) *pGraph = nullptr;
  // A null slot is accepted here, whereas `BuildGraph` answers it with `E_POINTER`.
  return S_OK;
}

HRESULT CBugFactory::BuildMultiProjectSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField,
                                                   BSTR SelectedProjects, LONG, VARIANT Filter, VARIANT_BOOL,
                                                   VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectSummaryGraph", this);
  // The null stands for the start date, which the summary branch does not read.
  return BuildGraph(kSummary, XAxisField, GroupByField, SumOfField, Filter, nullptr, ShowFullPath, SelectedProjects,
                    pGraph);
}

HRESULT CBugFactory::BuildMultiProjectAgeGraph(BSTR GroupByField, BSTR SumOfField, BSTR SelectedProjects, LONG, LONG,
                                               VARIANT Filter, VARIANT_BOOL, VARIANT_BOOL ShowFullPath,
                                               IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectAgeGraph", this);
  // The first null is the x-axis field and the second the start date. The age branch reads
  // neither, and `MarkFullPaths` gets an empty x-axis name for this kind.
  return BuildGraph(kAge, nullptr, GroupByField, SumOfField, Filter, nullptr, ShowFullPath, SelectedProjects, pGraph);
}

HRESULT CBugFactory::BuildMultiProjectProgressGraph(BSTR GroupByField, BSTR SumOfField, BSTR SelectedProjects,
                                                    VARIANT_BOOL, LONG, LONG, LONG, VARIANT Filter, VARIANT FRDate,
                                                    VARIANT_BOOL, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectProgressGraph", this);
  // `FRDate` is this call's own parameter. Its address stays valid because `BuildGraph` finishes
  // before the function returns.
  return BuildGraph(kProgress, nullptr, GroupByField, SumOfField, Filter, &FRDate, ShowFullPath, SelectedProjects,
                    pGraph);
}

HRESULT CBugFactory::BuildMultiProjectTrendGraph(BSTR GroupByField, BSTR SumOfField, BSTR SelectedProjects, LONG,
                                                 VARIANT Filter, VARIANT FRDate, VARIANT_BOOL,
                                                 VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectTrendGraph", this);
  // Differs from the progress call in the kind alone, so a change to the default branch of
  // `BuildGraph` affects both graphs.
  return BuildGraph(kTrend, nullptr, GroupByField, SumOfField, Filter, &FRDate, ShowFullPath, SelectedProjects,
                    pGraph);
}

}  // namespace qv::defects
