#pragma once
// CFacet: the automation object of a facet: the dependent entity faces
// with IFacet as its own face (its step factory and its component).
#include "client/entities/business_components/facets/facet_entity.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/facets.h"

inline constexpr CLSID kFacetClsid = EntityClasses::Facet.clsid;

class CFacet : public CQvDependentField<CFacet, CQvBaseFacet, IFacet, &kFacetClsid> {
 public:
  HRESULT get_StepsFactory(IDispatch** pVal) override;
  HRESULT GetStepsFactory(VARIANT_BOOL bIsCreatedDirectlyFromComponent, IDispatch** pVal) override;
  HRESULT get_Parent(IDispatch** pVal) override;
};
