#pragma once
// CDesignStep: the automation object of a design step over its entity
// (CQvBaseDesignStep). Late-bound clients know its faces in this order:
// IDesignStep (0), IBaseField2, IBaseField3, IBaseField4,
// ISupportParameterValues. Its lock members are the step's, which are its
// test's. Hidden as its entity is, whose kept parameter collections are.
#include "client/entities/test_plan/design_steps/design_step.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/design_steps.h"
#include "client/idl/test_plan.h"

inline constexpr CLSID kDesignStepClsid = EntityClasses::DesignStep.clsid;

class [[gnu::visibility("hidden")]] CDesignStep : public CQvSimpleKeyField<CDesignStep, CQvBaseDesignStep, IDesignStep, &kDesignStepClsid>,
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
  // A test object or its id (VT_I4); VT_NULL calls none; anything else,
  // or an object that is no test, is E_INVALIDARG.
  HRESULT put_LinkTest(VARIANT newVal) override;
  HRESULT get_LinkTestID(LONG* pVal) override;
  // The owning test; S_FALSE and none for a step without one.
  HRESULT get_ParentTest(IDispatch** pVal) override;
  // The called test's parameters as the step gives them; 6000 for a step
  // that calls none.
  HRESULT get_LinkedParams(IDispatch** pVal) override;
  HRESULT get_EvaluatedStepDescription(BSTR* pVal) override;
  HRESULT get_EvaluatedStepExpectedResult(BSTR* pVal) override;
  // ---- ISupportParameterValues --------------------------------------------------
  // A new parameter value factory bound to the step at every request.
  HRESULT get_ParameterValueFactory(IDispatch** pVal) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  HRESULT Evaluated(BSTR* pVal, const char16_t* column);
};
