// The requirement factory's graphs: a definition of the requirements
// module made by the connection's graph builder ("CGraphBuilder"), given
// its properties, the full-path options of fields shown by code, the
// projects and the filter, then built. The single-project and Ex forms
// hand on to the multi-project one.
#include <array>
#include <memory>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/project/graph_options.h"
#include "client/core/project/project_data.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "platform/com/dispatch_driver.h"

namespace qv::requirements {
namespace {

constexpr LONG kRequirementModule = 3;
constexpr LONG kSummary = 0;
constexpr LONG kProgress = 2;
constexpr LONG kTrend = 3;
enum GraphProperty : LONG {
  kXAxis = 0,
  kGroupBy = 1,
  kSumOf = 2,
  kStartDate = 3,
  kShowNotCoveredParents = 4,
  kProjects = 12,
};

VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT Borrowed(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

VARIANT Flag(VARIANT_BOOL value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value;
  return v;
}

HRESULT SetProperty(IDispatch* definition, LONG property, const VARIANT& value) {
  const std::array<VARIANT, 1> index{Long(property)};
  return qv::com::PutProperty(definition, u"Property", value, index);
}

// The full-path marks as 2-byte integers of -1.
class DefinitionOptions final : public IGraphPropertySetter {
 public:
  explicit DefinitionOptions(IDispatch* definition) : definition_(definition) {}
  HRESULT SetGraphProperty(tagGRAPH_PROPERTIES property, VARIANT_BOOL value) override {
    VARIANT mark;
    VariantInit(&mark);
    mark.vt = VT_I2;
    mark.iVal = value;
    return SetProperty(definition_, property, mark);
  }

 private:
  IDispatch* const definition_;
};

// The object a filter VARIANT holds: directly, by reference, or in a
// VARIANT it refers to.
HRESULT FilterObject(const VARIANT& filter, IDispatch** object) {
  *object = nullptr;
  if (filter.vt == (VT_BYREF | VT_VARIANT)) {
    if (!filter.pvarVal) return E_INVALIDARG;
    return FilterObject(*filter.pvarVal, object);
  }
  if (FAILED(VariantToDispatch(filter, object)) || !*object) return E_INVALIDARG;
  return S_OK;
}

}  // namespace

HRESULT CReqFactory::BuildGraph(LONG kind, BSTR XAxisField, BSTR GroupByField, BSTR SumOfField,
                                const VARIANT& Filter, const VARIANT* FRDate, VARIANT_BOOL ShowFullPath,
                                VARIANT_BOOL ShowNullParents, BSTR SelectedProjects, IDispatch** pGraph) {
  if (!pGraph) return E_POINTER;
  *pGraph = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    const CRemApiLinkXPtr link = Link();
    CComPtr<IDispatch> builder;
    HRESULT hr = CreateConnectionObject(u"CGraphBuilder", CConnectionObjectArgs{link, nullptr, {}, false}, &builder);
    if (FAILED(hr)) return hr;
    if (!builder) return E_UNEXPECTED;
    const std::array<VARIANT, 2> made{Long(kRequirementModule), Long(kind)};
    VARIANT result;
    VariantInit(&result);
    if (FAILED(hr = qv::com::CallMethod(builder.get(), u"CreateGraphDefinition", made, &result))) return hr;
    CComPtr<IDispatch> definition;
    hr = VariantToDispatch(result, &definition);
    VariantClear(&result);
    if (FAILED(hr)) return hr;
    IDispatch* const def = definition.get();

    if (kind == kSummary) {
      if (FAILED(hr = SetProperty(def, kXAxis, Borrowed(XAxisField)))) return hr;
      if (FAILED(hr = SetProperty(def, kGroupBy, Borrowed(GroupByField)))) return hr;
      if (FAILED(hr = SetProperty(def, kSumOf, Borrowed(SumOfField)))) return hr;
      if (FAILED(hr = SetProperty(def, kShowNotCoveredParents, Flag(ShowNullParents)))) return hr;
    } else {
      VARIANT noDate;
      VariantInit(&noDate);
      if (FAILED(hr = SetProperty(def, kGroupBy, Borrowed(GroupByField)))) return hr;
      if (FAILED(hr = SetProperty(def, kShowNotCoveredParents, Flag(ShowNullParents)))) return hr;
      if (FAILED(hr = SetProperty(def, kStartDate, FRDate ? *FRDate : noDate))) return hr;
      if (FAILED(hr = SetProperty(def, kSumOf, Borrowed(SumOfField)))) return hr;
    }
    if (ShowFullPath == VARIANT_TRUE) {
      const RefPtr<CProjectData> project = Project();
      if (!project) return E_UNEXPECTED;
      DefinitionOptions options(def);
      const CBstr xAxis = kind == kSummary ? CBstr(XAxisField) : CBstr();
      if (FAILED(hr = MarkGroupByCodeFields(project->SystemFields(link).get(), xAxis, CBstr(GroupByField),
                                            VARIANT_TRUE, options))) {
        return hr;
      }
    }
    if (FAILED(hr = SetProperty(def, kProjects, Borrowed(SelectedProjects)))) return hr;
    CComPtr<IDispatch> filter;
    if (FAILED(FilterObject(Filter, &filter))) return E_INVALIDARG;
    VARIANT filterValue;
    VariantInit(&filterValue);
    filterValue.vt = VT_DISPATCH;
    filterValue.pdispVal = filter.get();
    if (FAILED(hr = qv::com::PutPropertyRef(def, u"Filter", filterValue))) return hr;
    VARIANT definitionValue;
    VariantInit(&definitionValue);
    definitionValue.vt = VT_DISPATCH;
    definitionValue.pdispVal = def;
    const std::array<VARIANT, 1> built{definitionValue};
    if (FAILED(hr = qv::com::CallMethod(builder.get(), u"BuildGraph", built, &result))) return hr;
    hr = VariantToDispatch(result, pGraph);
    VariantClear(&result);
    return hr;
  });
}

HRESULT CReqFactory::BuildSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols,
                                       VARIANT Filter, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                       IDispatch** pGraph) {
  return BuildSummaryGraphEx(XAxisField, GroupByField, SumOfField, MaxCols, Filter, ForceRefresh, ShowFullPath,
                             VARIANT_FALSE, pGraph);
}

HRESULT CReqFactory::BuildProgressGraph(BSTR GroupByField, BSTR SumOfField, LONG MajorSkip, LONG MinorSkip,
                                        LONG MaxCols, VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                                        VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  return BuildProgressGraphEx(GroupByField, SumOfField, MajorSkip, MinorSkip, MaxCols, Filter, FRDate, ForceRefresh,
                              ShowFullPath, VARIANT_FALSE, pGraph);
}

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
  BSTR projects = CBstr(u"").AllocSysString();
  const HRESULT hr = BuildMultiProjectSummaryGraph(XAxisField, GroupByField, SumOfField, MaxCols, Filter,
                                                   ForceRefresh, ShowFullPath, ShowNullParents, projects, pGraph);
  SysFreeString(projects);
  return hr;
}

HRESULT CReqFactory::BuildProgressGraphEx(BSTR GroupByField, BSTR SumOfField, LONG, LONG, LONG MaxCols,
                                          VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                                          VARIANT_BOOL ShowFullPath, VARIANT_BOOL ShowNullParents,
                                          IDispatch** pGraph) {
  BSTR projects = CBstr(u"").AllocSysString();
  const HRESULT hr = BuildMultiProjectProgressGraph(GroupByField, SumOfField, 0, 0, MaxCols, Filter, FRDate,
                                                    ForceRefresh, ShowFullPath, ShowNullParents, projects, pGraph);
  SysFreeString(projects);
  return hr;
}

HRESULT CReqFactory::BuildTrendGraphEx(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter,
                                       VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                                       VARIANT_BOOL ShowNullParents, IDispatch** pGraph) {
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
  return BuildGraph(kSummary, XAxisField, GroupByField, SumOfField, Filter, nullptr, ShowFullPath, ShowNullParents,
                    SelectedProjects, pGraph);
}

HRESULT CReqFactory::BuildMultiProjectProgressGraph(BSTR GroupByField, BSTR SumOfField, LONG, LONG, LONG,
                                                    VARIANT Filter, VARIANT FRDate, VARIANT_BOOL,
                                                    VARIANT_BOOL ShowFullPath, VARIANT_BOOL ShowNullParents,
                                                    BSTR SelectedProjects, IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectProgressGraph", this);
  return BuildGraph(kProgress, nullptr, GroupByField, SumOfField, Filter, &FRDate, ShowFullPath, ShowNullParents,
                    SelectedProjects, pGraph);
}

HRESULT CReqFactory::BuildMultiProjectTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG, VARIANT Filter,
                                                 VARIANT FRDate, VARIANT_BOOL, VARIANT_BOOL ShowFullPath,
                                                 VARIANT_BOOL ShowNullParents, BSTR SelectedProjects,
                                                 IDispatch** pGraph) {
  const CLogRecord trace = WrapperTrace("BuildMultiProjectTrendGraph", this);
  return BuildGraph(kTrend, nullptr, GroupByField, SumOfField, Filter, &FRDate, ShowFullPath, ShowNullParents,
                    SelectedProjects, pGraph);
}

}  // namespace qv::requirements
