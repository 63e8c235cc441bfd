/*
 * Drives a late-bound graph builder through the steps of making one graph. Create has to come
 * first, as it obtains the builder and the definition; the setters then fill that definition, and
 * Build hands it back to the builder. Without a definition, setting a property or filter and
 * building answer E_UNEXPECTED.
 */
#include "client/framework/graph_requests/graph_definition_request.h"

#include <array>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/project/graph_options.h"
#include "client/core/project/project_data.h"
#include "client/core/values/variant_helpers.h"
#include "platform/com/dispatch_driver.h"

namespace qv::graphs {
namespace {

VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT Object(IDispatch* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  // The pointer is borrowed without an AddRef, so this variant must not be cleared: VariantClear
  // would release a reference it does not own.
  v.pdispVal = object;
  return v;
}

// The core's full-path marks, in the type the module's definition takes.
class DefinitionMarks final : public IGraphPropertySetter {
 public:
  DefinitionMarks(GraphDefinitionRequest& request, VARTYPE type) : request_(request), type_(type) {}
  HRESULT SetGraphProperty(tagGRAPH_PROPERTIES property, VARIANT_BOOL value) override {
    VARIANT mark;
    VariantInit(&mark);
    mark.vt = type_;
    // VARIANT_TRUE is -1, so a set mark travels as the number -1 in a VT_I2 definition.
    if (type_ == VT_I2) mark.iVal = value;
    else mark.boolVal = value;
    return request_.SetProperty(property, mark);
  }

 private:
  GraphDefinitionRequest& request_;
  const VARTYPE type_;
};

}  // namespace

HRESULT GraphDefinitionRequest::Create(const CRemApiLinkXPtr& link, LONG module, LONG kind) {
  // Kept because MarkFullPaths needs the link again to get at the project's fields.
  link_ = link;
  HRESULT hr = CreateConnectionObject(u"CGraphBuilder", CConnectionObjectArgs{link, nullptr, {}, false}, &builder_);
  if (FAILED(hr)) return hr;
  // A success without an object is turned into an error here, since the next call uses the
  // builder.
  if (!builder_) return E_UNEXPECTED;
  const std::array<VARIANT, 2> made{Long(module), Long(kind)};
  VARIANT result;
  VariantInit(&result);
  if (FAILED(hr = qv::com::CallMethod(builder_.get(), u"CreateGraphDefinition", made, &result))) return hr;
  hr = VariantToDispatch(result, &definition_);
  // Cleared before the result is tested, so the returned variant is released on failure too.
  VariantClear(&result);
  if (FAILED(hr)) return hr;
  return definition_ ? S_OK : E_UNEXPECTED;
}

HRESULT GraphDefinitionRequest::SetProperty(LONG property, const VARIANT& value) {
  if (!definition_) return E_UNEXPECTED;
  // "Property" is an indexed property: the number selects the entry, and the value travels
  // separately.
  const std::array<VARIANT, 1> index{Long(property)};
  return qv::com::PutProperty(definition_.get(), u"Property", value, index);
}

HRESULT GraphDefinitionRequest::SetText(LONG property, BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;  // borrowed for the call
  // The variant is not cleared afterwards, as that would free the caller's string.
  return SetProperty(property, v);
}

HRESULT GraphDefinitionRequest::SetFlag(LONG property, VARIANT_BOOL value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value;
  return SetProperty(property, v);
}

HRESULT GraphDefinitionRequest::MarkFullPaths(CProjectData& project, const CBstr& xAxis, const CBstr& groupBy,
                                              VARTYPE markType) {
  DefinitionMarks marks(*this, markType);
  // The marks come back through DefinitionMarks, which gives each the wanted variant type and
  // sends it through SetProperty like any other property.
  return MarkGroupByCodeFields(project.SystemFields(link_).get(), xAxis, groupBy, VARIANT_TRUE, marks);
}

HRESULT GraphDefinitionRequest::SetFilter(IDispatch* filter) {
  // Tested before the filter, so a forgotten Create shows up even when there is no filter to set.
  if (!definition_) return E_UNEXPECTED;
  if (!filter) return S_OK;
  return qv::com::PutPropertyRef(definition_.get(), u"Filter", Object(filter));
}

HRESULT GraphDefinitionRequest::Build(IDispatch** graph) {
  if (!graph) return E_POINTER;
  *graph = nullptr;
  // This covers the builder as well, because Create asks for a definition only once it has a
  // builder.
  if (!definition_) return E_UNEXPECTED;
  const std::array<VARIANT, 1> built{Object(definition_.get())};
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = qv::com::CallMethod(builder_.get(), u"BuildGraph", built, &result);
  if (FAILED(hr)) return hr;
  hr = VariantToDispatch(result, graph);
  VariantClear(&result);
  return hr;
}

}  // namespace qv::graphs
