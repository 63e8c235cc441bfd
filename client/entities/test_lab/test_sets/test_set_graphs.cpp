/*
 * Builds one test-set graph from a TestSetGraphRequest: a definition is created for the link,
 * filled with the properties its kind needs, then given the full-path marks, the projects and the
 * filter, and only then built. A failing step ends the work at once, so no graph is built from a
 * half-filled definition. The texts are lent to the definition in VARIANTs that free themselves
 * once the properties are set.
 */
#include "client/entities/test_lab/test_sets/test_set_graphs.h"

#include <memory>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/values/variant_helpers.h"
#include "client/framework/graph_requests/graph_definition_request.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr LONG kTestExecutionModule = 2;
enum GraphProperty : LONG {
  kXAxis = 0,
  kGroupBy = 1,
  kSumOf = 2,
  kStartDate = 3,
  kTestSetId = 5,
  kProjects = 12,
};

// A text borrowed by a VARIANT for one call.
class TextArgument {
 public:
  // Holds its own copy of the text, which the destructor frees; copying is deleted because two
  // holders would free the same string.
  explicit TextArgument(const CBstr& text) {
    VariantInit(&value_);
    value_.vt = VT_BSTR;
    value_.bstrVal = text.AllocSysString();
  }
  ~TextArgument() { VariantClear(&value_); }
  TextArgument(const TextArgument&) = delete;
  TextArgument& operator=(const TextArgument&) = delete;
  const VARIANT& Get() const { return value_; }

 private:
  VARIANT value_;
};

// The properties in the order the graph builder reads them.
HRESULT SetProperties(qv::graphs::GraphDefinitionRequest& definition, const TestSetGraphRequest& request) {
  const TextArgument xAxis(request.xAxis), groupBy(request.groupBy), sumOf(request.sumOf);
  HRESULT hr = S_OK;
  if (request.kind == TestSetGraphKind::kSummary) {
    if (FAILED(hr = definition.SetProperty(kXAxis, xAxis.Get()))) return hr;
    if (FAILED(hr = definition.SetProperty(kGroupBy, groupBy.Get()))) return hr;
    if (FAILED(hr = definition.SetProperty(kSumOf, sumOf.Get()))) return hr;
    return definition.SetProperty(kTestSetId, request.testSetId);
  }
  // Stands in when the request has no start date, so that the property is set either way.
  VARIANT noDate;
  VariantInit(&noDate);
  if (FAILED(hr = definition.SetProperty(kGroupBy, groupBy.Get()))) return hr;
  if (FAILED(hr = definition.SetProperty(kTestSetId, request.testSetId))) return hr;
  if (FAILED(hr = definition.SetProperty(kStartDate, request.startDate ? *request.startDate : noDate))) return hr;
  return definition.SetProperty(kSumOf, sumOf.Get());
}

}  // namespace

HRESULT BuildTestSetGraph(const CRemApiLinkXPtr& link, const TestSetGraphRequest& request, IDispatch** graph) {
  if (!graph) return E_POINTER;
  *graph = nullptr;
  qv::graphs::GraphDefinitionRequest definition;
  HRESULT hr = definition.Create(link, kTestExecutionModule, static_cast<LONG>(request.kind));
  if (FAILED(hr)) return hr;
  if (FAILED(hr = SetProperties(definition, request))) return hr;
  if (request.showFullPath) {
    RefPtr<CProjectData> project;
    if (FAILED(hr = FindProjectDataOfSession(link, project))) return hr;
    if (!project) return E_UNEXPECTED;
    // Only a summary has an X axis: for the other kinds an empty name is passed, even if the
    // caller filled xAxis in.
    const CBstr xAxis = request.kind == TestSetGraphKind::kSummary ? request.xAxis : CBstr();
    if (FAILED(hr = definition.MarkFullPaths(*project, xAxis, request.groupBy))) return hr;
  }
  if (request.projects && FAILED(hr = definition.SetProperty(kProjects, *request.projects))) return hr;
  CComPtr<IDispatch> filter;
  VARIANT none;
  VariantInit(&none);
  // A missing filter becomes an empty VARIANT here and is refused like one that holds no object.
  if (FAILED(VariantToDispatch(request.filter ? *request.filter : none, &filter)) || !filter) return E_INVALIDARG;
  if (FAILED(hr = definition.SetFilter(filter.get()))) return hr;
  return definition.Build(graph);
}
