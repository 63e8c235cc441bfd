#include "client/entities/test_lab/test_sets/test_set_graphs.h"

#include <array>
#include <memory>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/graph_options.h"
#include "client/core/project/project_data.h"
#include "client/core/values/variant_helpers.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_driver.h"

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

VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// A text borrowed by a VARIANT for one call.
class TextArgument {
 public:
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

HRESULT SetProperty(IDispatch* definition, LONG property, const VARIANT& value) {
  const std::array<VARIANT, 1> index{Long(property)};
  return qv::com::PutProperty(definition, u"Property", value, index);
}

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

// The properties in the order the graph builder reads them.
HRESULT SetProperties(IDispatch* definition, const TestSetGraphRequest& request) {
  const TextArgument xAxis(request.xAxis), groupBy(request.groupBy), sumOf(request.sumOf);
  HRESULT hr = S_OK;
  if (request.kind == TestSetGraphKind::kSummary) {
    if (FAILED(hr = SetProperty(definition, kXAxis, xAxis.Get()))) return hr;
    if (FAILED(hr = SetProperty(definition, kGroupBy, groupBy.Get()))) return hr;
    if (FAILED(hr = SetProperty(definition, kSumOf, sumOf.Get()))) return hr;
    return SetProperty(definition, kTestSetId, request.testSetId);
  }
  VARIANT noDate;
  VariantInit(&noDate);
  if (FAILED(hr = SetProperty(definition, kGroupBy, groupBy.Get()))) return hr;
  if (FAILED(hr = SetProperty(definition, kTestSetId, request.testSetId))) return hr;
  if (FAILED(hr = SetProperty(definition, kStartDate, request.startDate ? *request.startDate : noDate))) return hr;
  return SetProperty(definition, kSumOf, sumOf.Get());
}

HRESULT MarkFullPaths(IDispatch* definition, const CRemApiLinkXPtr& link, const TestSetGraphRequest& request) {
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(link, project);
  if (FAILED(hr)) return hr;
  if (!project) return E_UNEXPECTED;
  const std::shared_ptr<ISystemFields> fields = project->SystemFields(link);
  DefinitionOptions options(definition);
  const CBstr xAxis = request.kind == TestSetGraphKind::kSummary ? request.xAxis : CBstr();
  return MarkGroupByCodeFields(fields.get(), xAxis, request.groupBy, VARIANT_TRUE, options);
}

}  // namespace

HRESULT BuildTestSetGraph(const CRemApiLinkXPtr& link, const TestSetGraphRequest& request, IDispatch** graph) {
  if (!graph) return E_POINTER;
  *graph = nullptr;
  CComPtr<IDispatch> builder;
  HRESULT hr = CreateConnectionObject(u"CGraphBuilder", CConnectionObjectArgs{link, nullptr, {}, false}, &builder);
  if (FAILED(hr)) return hr;
  if (!builder) return E_UNEXPECTED;
  const std::array<VARIANT, 2> kind{Long(kTestExecutionModule), Long(static_cast<LONG>(request.kind))};
  VARIANT made;
  VariantInit(&made);
  if (FAILED(hr = qv::com::CallMethod(builder.get(), u"CreateGraphDefinition", kind, &made))) return hr;
  CComPtr<IDispatch> definition;
  hr = VariantToDispatch(made, &definition);
  VariantClear(&made);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = SetProperties(definition.get(), request))) return hr;
  if (request.showFullPath && FAILED(hr = MarkFullPaths(definition.get(), link, request))) return hr;
  if (request.projects && FAILED(hr = SetProperty(definition.get(), kProjects, *request.projects))) return hr;
  CComPtr<IDispatch> filter;
  VARIANT none;
  VariantInit(&none);
  if (FAILED(VariantToDispatch(request.filter ? *request.filter : none, &filter)) || !filter) return E_INVALIDARG;
  VARIANT filterValue;
  VariantInit(&filterValue);
  filterValue.vt = VT_DISPATCH;
  filterValue.pdispVal = filter.get();
  if (FAILED(hr = qv::com::PutPropertyRef(definition.get(), u"Filter", filterValue))) return hr;
  VARIANT definitionValue;
  VariantInit(&definitionValue);
  definitionValue.vt = VT_DISPATCH;
  definitionValue.pdispVal = definition.get();
  const std::array<VARIANT, 1> built{definitionValue};
  VARIANT result;
  VariantInit(&result);
  if (FAILED(hr = qv::com::CallMethod(builder.get(), u"BuildGraph", built, &result))) return hr;
  hr = VariantToDispatch(result, graph);
  VariantClear(&result);
  return hr;
}
