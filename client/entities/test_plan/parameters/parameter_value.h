#pragma once
// The automation object of a parameter value: the entity faces with
// IParameterValue as its own face. Parameter values carry no extensions.
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/test_parameters.h"

inline constexpr CLSID kParameterValueClsid = EntityClasses::ParameterValue.clsid;

class CParameterValue
    : public CQvSimpleKeyField<CParameterValue, CQvBaseField, IParameterValue, &kParameterValueClsid> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"TP_NAME"), pVal); }
  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"TP_DESCRIPTION"), pVal);
  }
  // Traced as the field members they are.
  HRESULT get_DefaultValue(VARIANT* pVal) override { return get_Field(CBstr(u"TP_DEFAULT_VALUE"), pVal); }
  HRESULT get_ActualValue(VARIANT* pVal) override { return get_Field(CBstr(u"SP_PARAM_ACTUAL_VALUE"), pVal); }
  HRESULT put_ActualValue(VARIANT newVal) override { return put_Field(CBstr(u"SP_PARAM_ACTUAL_VALUE"), newVal); }
  // The entity of the owner's type and SP_OWNER_ID.
  HRESULT get_OwnerEntity(IDispatch** pVal) override;
  // TP_REF_COUNT is not 0.
  HRESULT get_IsUsed(VARIANT_BOOL* pVal) override;
};
