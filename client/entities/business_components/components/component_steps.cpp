// The component's manual steps: they are the steps of its manual facet,
// reached through the facet's own step factory; facets, their step
// factories and steps through their own faces.
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/link/server_call_text.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/business_components/components/component_entity.h"
#include "client/idl/facets.h"
#include "client/idl/factory_base.h"
#include "client/idl/filter.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

namespace {

constexpr char16_t kManualFacet[] = u"ks.nb.facet.MANUAL";
// Opens the document, body and table that SetStepsData fills with one row per step and closes
// again after its loop.
constexpr char16_t kStepsHeader[] =
    u"<html><body><table border=\"1\" width=\"100%\" height=\"10\"><td valign=\"top\" width=\"7%\" height=\"19\">"
    u"<h5><b><i><font face=\"Arial\" color=\"#000000\" size=\"2\">Step</font></i></b></h5></td>    "
    u"<td valign=\"top\" width=\"93%\" height=\"19\"><b><i><font face=\"Arial\" color=\"#000000\" "
    u"size=\"2\">Description</font></i></b></td>\r\n";

// The object's face I; E_FAIL for no object.
template <class I>
HRESULT FaceOf(IUnknown* object, CComPtr<I>& face) {
  if (!object) return E_FAIL;
  return object->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
}

// A factory's filter as a filter.
HRESULT FilterOf(IBaseFactory* factory, CComPtr<IQvFilter>& filter) {
  CComPtr<IDispatch> object;
  const HRESULT hr = factory->get_Filter(&object);
  if (FAILED(hr)) return hr;
  return FaceOf(object.get(), filter);
}

// A list's item of a 1-based index, when it is an object.
HRESULT ItemOfList(IList* list, LONG index, CComPtr<IDispatch>& item) {
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = list->get_Item(index, &value);
  if (SUCCEEDED(hr)) hr = VariantToDispatch(value, &item);
  // The value is cleared on the failing path too, so whatever get_Item put into it is not leaked.
  VariantClear(&value);
  if (SUCCEEDED(hr) && !item) hr = E_FAIL;
  return hr;
}

// A count that cannot be read is taken as 0. GetStepFactory then goes on to add a manual facet,
// and SetStepsData writes a table without step rows.
LONG CountOfList(IList* list) {
  LONG count = 0;
  return SUCCEEDED(list->get_Count(&count)) ? count : 0;
}

}  // namespace

// Starts over on each call: the kept facet and step factories are dropped, a facet factory is
// fetched, and the manual facet is looked up through its filter or added when the list is empty.
// That facet then supplies the step factory, which is kept and handed out. If a call on the way
// fails, stepFactory_ stays empty unless another caller has filled it meanwhile.
HRESULT CQvBaseComponent::GetStepFactory(IDispatch** factory) {
  // Only running out of memory for a call's text throws here.
  try {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    CComPtr<IDispatch> droppedSteps, droppedFacets;
    {
      // Moving the pointers out empties both members in one locked step, so no other holder of
      // keptLock_ sees one dropped and the other still kept.
      const std::lock_guard guard(keptLock_);
      droppedSteps = std::move(stepFactory_);
      droppedFacets = std::move(facetFactory_);
    }
    // Let go outside the lock: the factories may go with them.
    droppedSteps.Release();
    droppedFacets.Release();
    CComPtr<IDispatch> made;
    HRESULT hr = GetFacetFactory(&made);
    if (FAILED(hr)) return hr;
    CComPtr<IFacetFactory> facets;
    CComPtr<IQvFilter> filter;
    CComPtr<IList> list;
    if (FAILED(hr = FaceOf(made.get(), facets)) || FAILED(hr = FilterOf(facets.get(), filter))) return hr;
    const qv::core::InText column{CBstr(u"FCT_SUBTYPE_ID")};
    const qv::core::InText manual{CBstr(kManualFacet)};
    // The filter has to be set before NewList, because the list made here decides between reusing
    // a facet and adding one.
    if (FAILED(hr = filter->put_Filter(column, manual)) || FAILED(hr = filter->NewList(&list))) return hr;
    if (!list) return E_FAIL;
    CComPtr<IDispatch> item;
    if (CountOfList(list.get()) > 0) {
      // List indexes start at 1, so this takes the first manual facet and ignores others.
      if (FAILED(hr = ItemOfList(list.get(), 1, item))) return hr;
    } else {
      VARIANT none;
      VariantInit(&none);
      // VT_NULL asks CFacetFactory::AddItem for an unsaved facet; VT_EMPTY, which VariantInit
      // leaves, would be refused with E_INVALIDARG.
      none.vt = VT_NULL;
      if (FAILED(hr = facets->AddItem(none, &item))) return hr;
    }
    CComPtr<IFacet> facet;
    if (FAILED(hr = FaceOf(item.get(), facet))) return hr;
    // Only a facet just added needs its subtype set; one found by the filter has it already.
    if (CountOfList(list.get()) == 0) {
      VARIANT subtype;
      VariantInit(&subtype);
      CBstr(kManualFacet).CopyToVariant(&subtype);
      hr = facet->put_Field(column, subtype);
      VariantClear(&subtype);
      if (FAILED(hr)) return hr;
    }
    CComPtr<IDispatch> steps;
    // VARIANT_TRUE tells the facet that its steps are reached through the component, which it
    // passes on to its step factory.
    if (FAILED(hr = facet->GetStepsFactory(VARIANT_TRUE, &steps))) return hr;
    if (!steps) return E_FAIL;
    const std::lock_guard guard(keptLock_);
    stepFactory_ = steps;
    return steps.CopyTo(factory);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
}

// Renders the steps as one HTML table and stores the text in CO_STEPS_DATA through put_Field; it
// does not post the component. Since it goes through GetStepFactory, it also replaces the kept
// factories.
HRESULT CQvBaseComponent::SetStepsData(IDispatch* wrapper) {
  // Only running out of memory for a call's text throws here.
  try {
    CComPtr<IDispatch> made;
    HRESULT hr = GetStepFactory(&made);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> steps;
    CComPtr<IQvFilter> filter;
    CComPtr<IList> list;
    if (FAILED(hr = FaceOf(made.get(), steps)) || FAILED(hr = FilterOf(steps.get(), filter))) return hr;
    const qv::core::InText column{CBstr(u"CS_STEP_ORDER")};
    // Rows are numbered by list position, so the order has to be on the filter before the list is
    // made.
    if (FAILED(hr = filter->put_Order(column, 1)) || FAILED(hr = filter->put_OrderDirection(column, 0)) ||
        FAILED(hr = filter->NewList(&list))) {
      return hr;
    }
    if (!list) return E_FAIL;
    std::u16string html = kStepsHeader;
    const LONG count = CountOfList(list.get());
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IDispatch> item;
      // An unreadable item is skipped but keeps its number: with three items and the second
      // unreadable, the rows are 1 and 3. Failures after this point end the whole call, leaving
      // the field unwritten.
      if (FAILED(ItemOfList(list.get(), i, item))) continue;
      CComPtr<IComponentStep> step;
      if (FAILED(hr = FaceOf(item.get(), step))) return hr;
      BSTR text = nullptr;
      if (FAILED(hr = step->get_StepDescription(&text))) return hr;
      std::u16string description = CBstr(text, false).Str();
      const CBstr head(std::u16string_view(description).substr(0, 12));
      // The opening tags take 12 characters and the closing "</body></html>" 14, hence 26. For
      // "<html><body>Open</body></html>", 30 characters long, substr(12, 4) leaves "Open". Without
      // this, whole documents would be nested in table cells.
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
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
}
