/*
 * Maps a step's automation properties to the columns that hold them. The text properties and the
 * reading of the order go through the base's property helpers, which take the method's name and
 * the column; setting the order, finding the parent and validating are defined in the source file
 * and call the entity directly.
 */
#pragma once
// CComponentStep: the automation object of a component step: the entity
// faces with IComponentStep as its own face.
#include "client/entities/business_components/component_steps/component_step_entity.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/facets.h"

// Being inline, the constant has one address in the whole program. The class below takes that
// address as a template argument, so every including file names the same base type.
inline constexpr CLSID kComponentStepClsid = EntityClasses::ComponentStep.clsid;

class CComponentStep
    : public CQvSimpleKeyField<CComponentStep, CQvBaseComponentStep, IComponentStep, &kComponentStepClsid> {
 public:
  HRESULT get_StepDescription(BSTR* pVal) override {
    return GetTextProperty("get_StepDescription", CBstr(u"CS_DESCRIPTION"), pVal);
  }
  HRESULT put_StepDescription(BSTR newVal) override {
    return PutTextProperty("put_StepDescription", CBstr(u"CS_DESCRIPTION"), newVal);
  }
  HRESULT get_Order(LONG* pVal) override { return GetNumberProperty("get_Order", CBstr(u"CS_STEP_ORDER"), pVal); }
  HRESULT put_Order(LONG newVal) override;
  HRESULT get_Parent(IDispatch** pVal) override;
  HRESULT get_StepName(BSTR* pVal) override { return GetTextProperty("get_StepName", CBstr(u"CS_STEP_NAME"), pVal); }
  HRESULT put_StepName(BSTR newVal) override {
    return PutTextProperty("put_StepName", CBstr(u"CS_STEP_NAME"), newVal);
  }
  HRESULT get_StepExpectedResult(BSTR* pVal) override {
    return GetTextProperty("get_StepExpectedResult", CBstr(u"CS_EXPECTED"), pVal);
  }
  HRESULT put_StepExpectedResult(BSTR newVal) override {
    return PutTextProperty("put_StepExpectedResult", CBstr(u"CS_EXPECTED"), newVal);
  }
  HRESULT Validate() override;
};
