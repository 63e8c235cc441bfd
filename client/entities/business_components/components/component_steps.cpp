// The component's manual steps: they are the steps of its manual facet,
// reached through the facet's own step factory.
#include <string>

#include "client/entities/business_components/components/component_dispatch.h"
#include "client/entities/business_components/components/component_entity.h"
#include "client/idl/factory_base.h"
#include "platform/com/dispatch_driver.h"

using namespace component_dispatch;

namespace {

constexpr char16_t kManualFacet[] = u"ks.nb.facet.MANUAL";
constexpr char16_t kStepsHeader[] =
    u"<html><body><table border=\"1\" width=\"100%\" height=\"10\"><td valign=\"top\" width=\"7%\" height=\"19\">"
    u"<h5><b><i><font face=\"Arial\" color=\"#000000\" size=\"2\">Step</font></i></b></h5></td>    "
    u"<td valign=\"top\" width=\"93%\" height=\"19\"><b><i><font face=\"Arial\" color=\"#000000\" "
    u"size=\"2\">Description</font></i></b></td>\r\n";

}  // namespace

HRESULT CQvBaseComponent::GetStepFactory(IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> droppedSteps, droppedFacets;
  {
    const std::lock_guard guard(keptLock_);
    droppedSteps = std::move(stepFactory_);
    droppedFacets = std::move(facetFactory_);
  }
  // Let go outside the lock: the factories may go with them.
  droppedSteps.Release();
  droppedFacets.Release();
  CComPtr<IDispatch> facets;
  HRESULT hr = GetFacetFactory(&facets);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> list;
  hr = FilteredList(
      facets.get(),
      [](IDispatch* filter) {
        VARIANT column = Text(u"FCT_SUBTYPE_ID");
        VARIANT subtype = Text(kManualFacet);
        const VARIANT index[] = {column};
        const HRESULT put = qv::com::PutProperty(filter, u"Filter", subtype, index);
        VariantClear(&column);
        VariantClear(&subtype);
        return put;
      },
      list);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> facet;
  if (CountOf(list.get()) > 0) {
    if (FAILED(hr = ItemAt(list.get(), 1, facet))) return hr;
  } else {
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    VARIANT value;
    VariantInit(&value);
    const VARIANT args[] = {none};
    if (FAILED(hr = ObjectOf(qv::com::CallMethod(facets.get(), u"AddItem", args, &value), value, facet))) return hr;
    VARIANT name = Text(u"FCT_SUBTYPE_ID");
    VARIANT subtype = Text(kManualFacet);
    const VARIANT index[] = {name};
    hr = qv::com::PutProperty(facet.get(), u"Field", subtype, index);
    VariantClear(&name);
    VariantClear(&subtype);
    if (FAILED(hr)) return hr;
  }
  VARIANT direct;
  VariantInit(&direct);
  direct.vt = VT_BOOL;
  direct.boolVal = VARIANT_TRUE;
  VARIANT value;
  VariantInit(&value);
  const VARIANT args[] = {direct};
  CComPtr<IDispatch> steps;
  if (FAILED(hr = ObjectOf(qv::com::CallMethod(facet.get(), u"GetStepsFactory", args, &value), value, steps))) {
    return hr;
  }
  const std::lock_guard guard(keptLock_);
  stepFactory_ = steps;
  return steps.CopyTo(factory);
}

HRESULT CQvBaseComponent::SetStepsData(IDispatch* wrapper) {
  CComPtr<IDispatch> steps;
  HRESULT hr = GetStepFactory(&steps);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> list;
  hr = FilteredList(
      steps.get(),
      [](IDispatch* filter) {
        VARIANT column = Text(u"CS_STEP_ORDER");
        const VARIANT index[] = {column};
        HRESULT put = qv::com::PutProperty(filter, u"Order", Number(1), index);
        if (SUCCEEDED(put)) put = qv::com::PutProperty(filter, u"OrderDirection", Number(0), index);
        VariantClear(&column);
        return put;
      },
      list);
  if (FAILED(hr)) return hr;
  std::u16string html = kStepsHeader;
  const LONG count = CountOf(list.get());
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IDispatch> step;
    if (FAILED(ItemAt(list.get(), i, step))) continue;
    VARIANT value;
    VariantInit(&value);
    if (FAILED(hr = qv::com::GetProperty(step.get(), u"StepDescription", &value))) return hr;
    std::u16string description = CBstr(value).Str();
    VariantClear(&value);
    const CBstr head(std::u16string_view(description).substr(0, 12));
    if (description.size() >= 26 && head.EqualsNoCase(CBstr(u"<html><body>"))) {
      description = description.substr(12, description.size() - 26);
    }
    html += u"<tr><td width=\"7%\" height=\"19\">" + CBstr(i).Str() + u"</td>    <td width=\"93%\" height=\"19\">" +
            description + u"</td></tr>\r\n";
  }
  html += u"</table></body></html>";
  VARIANT text;
  VariantInit(&text);
  CBstr(std::move(html)).CopyToVariant(&text);
  hr = put_Field(CBstr(u"CO_STEPS_DATA"), text, wrapper);
  VariantClear(&text);
  return hr;
}
