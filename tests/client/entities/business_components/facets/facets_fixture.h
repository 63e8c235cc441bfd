#pragma once
// Facets and their steps at the loopback gateway, over the components'
// set-up: component 7 "Login" has the manual facet 50
// ("ks.nb.facet.MANUAL") with the steps 61 "Open", 62 "Type" and 63
// "Submit" (positions 1 to 3); component 8 "Logout" has no facet. The
// facet and step factory classes are installed.
#include <string>
#include <vector>

#include "client/entities/business_components/component_steps/component_step_factory.h"
#include "client/entities/business_components/facets/facet_factory.h"
#include "client/idl/facets.h"
#include "tests/client/entities/business_components/components/components_fixture.h"

namespace qv::testing {

class FacetsAtTheGateway : public ComponentsAtTheGateway {
 protected:
  void BeforeOpeningProject() override {
    ComponentsAtTheGateway::BeforeOpeningProject();
    const Properties plain{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                           {u"SF_IS_CANFILTER", u"Y"}};
    for (const char16_t* column : {u"FCT_ID", u"FCT_COMPONENT_ID", u"FCT_SUBTYPE_ID", u"FCT_STATUS",
                                   u"FCT_SYNCED_FROM", u"FCT_VER_STAMP"}) {
      customization_->rows.push_back(Field(column, u"FACETS", plain));
    }
    for (const char16_t* column : {u"CS_STEP_ID", u"CS_FACET_ID", u"CS_COMPONENT_ID", u"CS_STEP_NAME",
                                   u"CS_DESCRIPTION", u"CS_EXPECTED", u"CS_STEP_ORDER"}) {
      customization_->rows.push_back(Field(column, u"COMPONENT_STEP", plain));
    }
    // The step table a component keeps of its manual steps.
    customization_->rows.push_back(Field(u"CO_STEPS_DATA", u"COMPONENT", plain));
    store_.Insert(u"FACETS", 50,
                  {{u"FCT_COMPONENT_ID", u"7"}, {u"FCT_SUBTYPE_ID", u"ks.nb.facet.MANUAL"}, {u"FCT_VER_STAMP", u"1"}});
    const std::pair<long long, const char16_t*> steps[] = {{61, u"Open"}, {62, u"Type"}, {63, u"Submit"}};
    int order = 0;
    for (const auto& [id, name] : steps) {
      store_.Insert(u"COMPONENT_STEP", id,
                    {{u"CS_FACET_ID", u"50"}, {u"CS_COMPONENT_ID", u"7"}, {u"CS_STEP_NAME", name},
                     {u"CS_DESCRIPTION", name}, {u"CS_STEP_ORDER", Decimal(++order)}});
    }
    // Facets carry their kind as their subtype.
    customization_->subtypes[u"FACETS"] = {{u"ks.nb.facet.MANUAL", CComPtr<IDispatch>(manualFacet_.get())}};
    customization_->defaultSubtypes[u"FACETS"] = u"ks.nb.facet.MANUAL";
    RegisterFacetFactory();
    RegisterComponentStepFactory();
  }
  void TearDown() override {
    ComponentsAtTheGateway::TearDown();
    UnregisterComponentStepFactory();
    UnregisterFacetFactory();
  }

  CComPtr<IDispatch> manualFacet_{new ComponentKind(u"ks.nb.facet.MANUAL")};

  static std::u16string Decimal(long long n) { return CBstr(static_cast<LONG>(n)).Str(); }

  template <class I>
  static CComPtr<I> As(IUnknown* object) {
    CComPtr<I> typed;
    if (object) object->QueryInterface(I::kIid, reinterpret_cast<void**>(&typed));
    return typed;
  }
  // The facet factory a component hands out.
  CComPtr<IBaseFactory> FacetsOf(LONG component) {
    CComPtr<IComponent5> owner = ItemOf<IComponent5>(Components().get(), component);
    CComPtr<IDispatch> made;
    if (!owner || FAILED(owner->get_FacetFactory(&made))) return {};
    return As<IBaseFactory>(made.get());
  }
  // The step factory a component hands out (its manual facet's).
  CComPtr<IBaseFactory> StepsOfComponent(LONG component) {
    CComPtr<IComponent5> owner = ItemOf<IComponent5>(Components().get(), component);
    CComPtr<IDispatch> made;
    if (!owner || FAILED(owner->get_ComponentStepFactory(&made))) return {};
    return As<IBaseFactory>(made.get());
  }
  // The step factory of facet 50 of component 7.
  CComPtr<IBaseFactory> StepsOfManualFacet(bool fromComponent = false) {
    CComPtr<IFacet> facet = ItemOf<IFacet>(FacetsOf(7).get(), 50);
    CComPtr<IDispatch> made;
    if (!facet || FAILED(facet->GetStepsFactory(fromComponent ? VARIANT_TRUE : VARIANT_FALSE, &made))) return {};
    return As<IBaseFactory>(made.get());
  }
  // An array of variants of the elements, which it takes (their texts are
  // freed).
  static VARIANT ArrayOf(const std::vector<VARIANT>& elements) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(elements.size()), 0};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    for (LONG at = 0; at < static_cast<LONG>(elements.size()); ++at) {
      VARIANT element = elements[at];
      SafeArrayPutElement(array, &at, &element);
      VariantClear(&element);
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array;
    return value;
  }
  static VARIANT Number(LONG number) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    return value;
  }
  static VARIANT NullValue() {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_NULL;
    return value;
  }
};

}  // namespace qv::testing
