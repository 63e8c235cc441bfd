#pragma once
// CBPStepParam: the automation object of a step parameter of a
// business-process run (IBPStepParam over CQvBaseBPStepParam). Its faces
// for late binding: IBPStepParam, IBaseField2, IBaseField3, IBaseField4.
#include "client/entities/business_components/bp_step_params/bp_step_param_entity.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/bp_step_params.h"

inline constexpr CLSID kBPStepParamClsid = EntityClasses::BPStepParam.clsid;

class CBPStepParam : public CQvSimpleKeyField<CBPStepParam, CQvBaseBPStepParam, IBPStepParam, &kBPStepParamClsid> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"BPSP_NAME"), pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"BPSP_NAME"), newVal); }
  HRESULT get_Value(BSTR* pVal) override { return GetTextProperty("get_Value", CBstr(u"BPSP_VALUE"), pVal); }
  HRESULT put_Value(BSTR newVal) override { return PutTextProperty("put_Value", CBstr(u"BPSP_VALUE"), newVal); }
  HRESULT get_Type(LONG* pVal) override;
  HRESULT put_Type(LONG newVal) override;
  HRESULT get_ReferencedParamID(LONG* pVal) override {
    return GetNumberProperty("get_ReferencedParamID", CBstr(u"BPSP_REF_ID"), pVal);
  }
  HRESULT put_ReferencedParamID(LONG newVal) override;
  // The step's id the parameter was made or told with; else BPSP_STEP_ID.
  HRESULT get_StepID(LONG* pVal) override;
};
