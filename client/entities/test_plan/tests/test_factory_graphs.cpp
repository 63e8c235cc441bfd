// The test factory's graphs: each a definition of the test-planning module
// made by the connection's graph builder ("CGraphBuilder", late-bound, as
// the other factories' graphs are), its fields, start date, full-path
// options, selected projects and filter set, then built. The
// single-project members are the multi-project ones with no project
// selected.
#include <array>
#include <memory>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/project/graph_options.h"
#include "client/core/project/project_data.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/test_plan/tests/test_factory.h"
#include "platform/com/dispatch_driver.h"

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

VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// A text borrowed by a VARIANT for one call (a null BSTR is the empty text).
VARIANT Borrowed(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

HRESULT SetProperty(IDispatch* definition, LONG property, const VARIANT& value) {
  const std::array<VARIANT, 1> index{Long(property)};
  return qv::com::PutProperty(definition, u"Property", value, index);
}

// The core's full-path marks, put on the definition by name.
class DefinitionOptions final : public IGraphPropertySetter {
 public:
  explicit DefinitionOptions(IDispatch* definition) : definition_(definition) {}
  HRESULT SetGraphProperty(tagGRAPH_PROPERTIES property, VARIANT_BOOL value) override {
    VARIANT flag;
    VariantInit(&flag);
    flag.vt = VT_BOOL;
    flag.boolVal = value;
    return SetProperty(definition_, property, flag);
  }

 private:
  IDispatch* const definition_;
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
    const CRemApiLinkXPtr link = Link();
    CComPtr<IDispatch> builder;
    HRESULT hr = CreateConnectionObject(u"CGraphBuilder", CConnectionObjectArgs{link, nullptr, {}, false}, &builder);
    if (FAILED(hr)) return hr;
    if (!builder) return E_UNEXPECTED;
    const std::array<VARIANT, 2> kind{Long(kTestPlanningModule), Long(request.type)};
    VARIANT result;
    VariantInit(&result);
    if (FAILED(hr = qv::com::CallMethod(builder.get(), u"CreateGraphDefinition", kind, &result))) return hr;
    CComPtr<IDispatch> definition;
    hr = VariantToDispatch(result, &definition);
    VariantClear(&result);
    if (FAILED(hr)) return hr;
    IDispatch* const def = definition.get();
    if (request.type == kSummary) {
      if (FAILED(hr = SetProperty(def, kXAxis, Borrowed(request.xAxis)))) return hr;
      if (FAILED(hr = SetProperty(def, kGroupBy, Borrowed(request.groupBy)))) return hr;
      if (FAILED(hr = SetProperty(def, kSumOf, Borrowed(request.sumOf)))) return hr;
    } else {
      VARIANT noDate;
      VariantInit(&noDate);
      if (FAILED(hr = SetProperty(def, kGroupBy, Borrowed(request.groupBy)))) return hr;
      if (FAILED(hr = SetProperty(def, kStartDate, request.fromDate ? *request.fromDate : noDate))) return hr;
      if (FAILED(hr = SetProperty(def, kSumOf, Borrowed(request.sumOf)))) return hr;
    }
    if (request.showFullPath) {
      const RefPtr<CProjectData> project = Project();
      if (!project) return E_UNEXPECTED;
      DefinitionOptions options(def);
      const CBstr xAxis = request.type == kSummary ? CBstr(request.xAxis) : CBstr();
      if (FAILED(hr = MarkGroupByCodeFields(project->SystemFields(link).get(), xAxis, CBstr(request.groupBy),
                                            VARIANT_TRUE, options))) {
        return hr;
      }
    }
    if (FAILED(hr = SetProperty(def, kProjects, Borrowed(request.projects)))) return hr;
    CComPtr<IDispatch> filter;
    if (FAILED(hr = FilterObject(*request.filter, &filter))) return hr;
    if (filter) {
      VARIANT filterValue;
      VariantInit(&filterValue);
      filterValue.vt = VT_DISPATCH;
      filterValue.pdispVal = filter.get();
      if (FAILED(hr = qv::com::PutPropertyRef(def, u"Filter", filterValue))) return hr;
    }
    VARIANT definitionValue;
    VariantInit(&definitionValue);
    definitionValue.vt = VT_DISPATCH;
    definitionValue.pdispVal = def;
    const std::array<VARIANT, 1> built{definitionValue};
    if (FAILED(hr = qv::com::CallMethod(builder.get(), u"BuildGraph", built, &result))) return hr;
    hr = VariantToDispatch(result, graph);
    VariantClear(&result);
    return hr;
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
