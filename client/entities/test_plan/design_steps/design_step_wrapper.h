#pragma once
// CDesignStep: the automation object of a design step over its entity
// (CQvBaseDesignStep). Late-bound clients know its faces in this order:
// IDesignStep (0), IBaseField2, IBaseField3, IBaseField4,
// ISupportParameterValues. Its parameter members are the test
// parameters' (design_step_parts.h).
#include "client/entities/test_plan/design_steps/design_step.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/design_steps.h"
#include "client/idl/test_plan.h"

inline constexpr CLSID kDesignStepClsid = EntityClasses::DesignStep.clsid;

class CDesignStep : public CQvSimpleKeyField<CDesignStep, CQvBaseDesignStep, IDesignStep, &kDesignStepClsid>,
                    public IDispatchImpl<ISupportParameterValues> {
  using Base = CQvSimpleKeyField<CDesignStep, CQvBaseDesignStep, IDesignStep, &kDesignStepClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CDesignStep)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE(ISupportParameterValues)
  QV_INTERFACE_MAP_END()

  CDesignStep();

  // ---- IDesignStep ------------------------------------------------------------
  HRESULT get_StepName(BSTR* pVal) override;
  HRESULT put_StepName(BSTR newVal) override;
  HRESULT get_StepDescription(BSTR* pVal) override;
  HRESULT put_StepDescription(BSTR newVal) override;
  HRESULT get_StepExpectedResult(BSTR* pVal) override;
  HRESULT put_StepExpectedResult(BSTR newVal) override;
  HRESULT get_Order(LONG* pVal) override;
  HRESULT put_Order(LONG newVal) override;
  // The called test's object; empty when the step calls none.
  HRESULT get_LinkTest(VARIANT* pVal) override;
  // A test object or id; 0 or an empty value calls none.
  HRESULT put_LinkTest(VARIANT newVal) override;
  HRESULT get_LinkTestID(LONG* pVal) override;
  // The owning test; S_FALSE and none for a step without one.
  HRESULT get_ParentTest(IDispatch** pVal) override;
  HRESULT get_LinkedParams(IDispatch** pVal) override;
  HRESULT get_EvaluatedStepDescription(BSTR* pVal) override;
  HRESULT get_EvaluatedStepExpectedResult(BSTR* pVal) override;
  // ---- ISupportParameterValues --------------------------------------------------
  HRESULT get_ParameterValueFactory(IDispatch** pVal) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  HRESULT Evaluated(BSTR* pVal, const char16_t* column);
};
