#include "client/entities/test_plan/design_steps/design_step_wrapper.h"

#include "client/core/factories/table_names.h"
#include "client/entities/test_plan/design_steps/design_step_parts.h"
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/framework/factory_template/owned_child_factory.h"

CDesignStep::CDesignStep() : Base(Base::FacesInOwnOrder{}) {
  RegisterDualFace(static_cast<IDispatchImpl<IDesignStep>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField2>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField4>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportParameterValues>*>(this));
}

HRESULT CDesignStep::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const kFaces[] = {&IDesignStep::kIid,  &IBaseField::kIid,  &IBaseFieldEx::kIid,
                                      &IBaseField2::kIid,  &IBaseField3::kIid, &IBaseField4::kIid,
                                      &_IBaseField::kIid,  &ISupportParameterValues::kIid};
  for (const IID* face : kFaces) {
    if (riid == *face) return S_OK;
  }
  return S_FALSE;
}

HRESULT CDesignStep::get_StepName(BSTR* pVal) { return GetTextProperty("get_StepName", CBstr(DESSTEPS_STEP_NAME), pVal); }
HRESULT CDesignStep::put_StepName(BSTR newVal) {
  return PutTextProperty("put_StepName", CBstr(DESSTEPS_STEP_NAME), newVal);
}
HRESULT CDesignStep::get_StepDescription(BSTR* pVal) {
  return GetTextProperty("get_StepDescription", CBstr(u"DS_DESCRIPTION"), pVal);
}
HRESULT CDesignStep::put_StepDescription(BSTR newVal) {
  return PutTextProperty("put_StepDescription", CBstr(u"DS_DESCRIPTION"), newVal);
}
HRESULT CDesignStep::get_StepExpectedResult(BSTR* pVal) {
  return GetTextProperty("get_StepExpectedResult", CBstr(DESSTEPS_EXPECTED), pVal);
}
HRESULT CDesignStep::put_StepExpectedResult(BSTR newVal) {
  return PutTextProperty("put_StepExpectedResult", CBstr(DESSTEPS_EXPECTED), newVal);
}
HRESULT CDesignStep::get_Order(LONG* pVal) { return GetNumberProperty("get_Order", CBstr(DESSTEPS_STEP_ORDER), pVal); }

HRESULT CDesignStep::put_Order(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_Order", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(CBstr(DESSTEPS_STEP_ORDER), newVal);
}

HRESULT CDesignStep::get_LinkTestID(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_LinkTestID", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  const qv::sys::CriticalSectionLock guard(InnerEntity()->EntityLock());
  return InnerEntity()->GetFieldLong(CBstr(DESSTEPS_LINK_TEST), pVal);
}

HRESULT CDesignStep::get_LinkTest(VARIANT* pVal) {
  const CLogRecord trace = WrapperTrace("get_Test_", this);
  if (!pVal) return E_POINTER;
  VariantInit(pVal);
  if (!InnerEntity()) return kNotAttached;
  LONG id = 0;
  HRESULT hr = InnerEntity()->GetFieldLong(CBstr(DESSTEPS_LINK_TEST), &id);
  if (FAILED(hr) || id <= 0) return hr;
  // The test factory's lock comes before the step's: asked with it let go.
  CComPtr<IDispatch> test;
  if (FAILED(hr = GetFactoryItemById(id, &test, ServerLink()))) return hr;
  pVal->vt = VT_DISPATCH;
  pVal->pdispVal = test.Detach();
  return S_OK;
}

HRESULT CDesignStep::put_LinkTest(VARIANT newVal) {
  const CLogRecord trace = WrapperTrace("put_LinkTest", this);
  if (!InnerEntity()) return kNotAttached;
  const VARIANT& value = newVal.vt == (VT_BYREF | VT_VARIANT) && newVal.pvarVal ? *newVal.pvarVal : newVal;
  LONG id = 0;
  if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
    IUnknown* object = value.vt == VT_DISPATCH ? value.pdispVal : value.punkVal;
    CComPtr<IBaseField> field;
    if (!object || FAILED(object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field))) || !field) {
      return E_INVALIDARG;
    }
    VARIANT testId;
    VariantInit(&testId);
    HRESULT hr = field->get_ID(&testId);
    VARIANT number;
    VariantInit(&number);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&number, &testId, 0, VT_I4);
    VariantClear(&testId);
    if (FAILED(hr)) return hr;
    id = number.lVal;
  } else if (value.vt != VT_EMPTY && value.vt != VT_NULL) {
    VARIANT number;
    VariantInit(&number);
    const HRESULT hr = VariantChangeType(&number, &value, 0, VT_I4);
    if (FAILED(hr)) return hr;
    id = number.lVal;
  }
  if (id < 0) return E_INVALIDARG;
  return InnerEntity()->PutFieldLong(CBstr(DESSTEPS_LINK_TEST), id);
}

HRESULT CDesignStep::get_ParentTest(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Test", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // The id is read under the step's lock; the test is looked up with it
  // let go, since the test factory's lock comes before an entity's.
  const LONG test = InnerEntity()->TestId();
  if (test <= 0) return S_FALSE;
  return GetFactoryItemById(test, pVal, ServerLink());
}

HRESULT CDesignStep::get_LinkedParams(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_LinkedParams", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IDesignStepParameterPart> part = DesignStepParameterPart();
  if (!part) return REGDB_E_CLASSNOTREG;
  return part->LinkedParams(*InnerEntity(), ServerLink(), pVal);
}

HRESULT CDesignStep::Evaluated(BSTR* pVal, const char16_t* column) {
  const CLogRecord trace = WrapperTrace("get_EvaluatedField", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IDesignStepParameterPart> part = DesignStepParameterPart();
  if (!part) return REGDB_E_CLASSNOTREG;
  CBstr text;
  const HRESULT hr = part->EvaluatedText(*InnerEntity(), CBstr(column), ServerLink(), text);
  if (SUCCEEDED(hr)) *pVal = text.AllocSysString();
  return hr;
}

HRESULT CDesignStep::get_EvaluatedStepDescription(BSTR* pVal) { return Evaluated(pVal, u"DS_DESCRIPTION"); }

HRESULT CDesignStep::get_EvaluatedStepExpectedResult(BSTR* pVal) { return Evaluated(pVal, DESSTEPS_EXPECTED); }

HRESULT CDesignStep::get_ParameterValueFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ParameterValueFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return CreateOwnedChildFactory(u"CParameterValueFactory", CQvBaseDesignStep::kTypeCode, InnerEntity()->GetKeyText(),
                                 InnerEntity()->IsNewEntity(), ServerLink(), pVal);
}
