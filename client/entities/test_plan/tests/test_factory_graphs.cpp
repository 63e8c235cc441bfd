// The test factory's graphs: each a definition of the test-planning module
// made by the graph builder, its fields, start date, filter and selected
// projects set, then built. The single-project members are the
// multi-project ones with no project selected.
#include "client/entities/test_plan/tests/graph_builder.h"
#include "client/entities/test_plan/tests/test_factory.h"

namespace {

VARIANT TextValue(BSTR text) {
  VARIANT value;
  VariantInit(&value);
  CBstr(text).CopyToVariant(&value);
  return value;
}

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
  return FailOnThrow([&] {
    std::shared_ptr<ITestGraphBuilder> builder;
    HRESULT hr = MakeGraphBuilder(Link(), builder);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> definition;
    if (FAILED(hr = builder->CreateGraphDefinition(graphs::kModuleTestPlanning, request.type, &definition))) {
      return hr;
    }
    const auto set = [&](LONG property, const VARIANT& value) {
      return builder->SetProperty(definition.get(), property, value);
    };
    const auto setText = [&](LONG property, BSTR text) {
      VARIANT value = TextValue(text);
      const HRESULT result = set(property, value);
      VariantClear(&value);
      return result;
    };
    if (request.type == graphs::kSummary) {
      if (FAILED(hr = setText(graphs::kXAxis, request.xAxis))) return hr;
      if (FAILED(hr = setText(graphs::kGroupBy, request.groupBy))) return hr;
      if (FAILED(hr = setText(graphs::kSumOf, request.sumOf))) return hr;
    } else {
      if (FAILED(hr = setText(graphs::kGroupBy, request.groupBy))) return hr;
      if (FAILED(hr = set(graphs::kStartDate, *request.fromDate))) return hr;
      if (FAILED(hr = setText(graphs::kSumOf, request.sumOf))) return hr;
    }
    if (request.showFullPath && FAILED(hr = builder->MarkGroupByCodeFields(definition.get()))) return hr;
    if (FAILED(hr = setText(graphs::kProjects, request.projects))) return hr;
    CComPtr<IDispatch> filter;
    if (FAILED(hr = FilterObject(*request.filter, &filter))) return hr;
    if (filter && FAILED(hr = builder->SetFilter(definition.get(), filter.get()))) return hr;
    return builder->BuildGraph(definition.get(), graph);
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
  return BuildGraph({graphs::kSummary, XAxisField, GroupByField, SumOfField, nullptr, &Filter,
                     ShowFullPath != VARIANT_FALSE, SelectedProjects},
                    pGraph);
}

HRESULT CTestFactory::BuildMultiProjectProgressGraph(BSTR GroupByField, BSTR SumOfField, VARIANT_BOOL, LONG, LONG,
                                                     LONG, VARIANT Filter, VARIANT FRDate, VARIANT_BOOL,
                                                     VARIANT_BOOL ShowFullPath, BSTR SelectedProjects,
                                                     IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectProgressGraph", this);
  return BuildGraph({graphs::kProgress, nullptr, GroupByField, SumOfField, &FRDate, &Filter,
                     ShowFullPath != VARIANT_FALSE, SelectedProjects},
                    pGraph);
}

HRESULT CTestFactory::BuildMultiProjectTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG, VARIANT Filter,
                                                  VARIANT FRDate, VARIANT_BOOL, VARIANT_BOOL ShowFullPath,
                                                  BSTR SelectedProjects, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectTrendGraph", this);
  return BuildGraph({graphs::kTrend, nullptr, GroupByField, SumOfField, &FRDate, &Filter,
                     ShowFullPath != VARIANT_FALSE, SelectedProjects},
                    pGraph);
}
