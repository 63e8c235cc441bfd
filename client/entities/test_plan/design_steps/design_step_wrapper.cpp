/*
 * Turns automation calls on a design step into calls on its CQvBaseDesignStep entity. Plain
 * columns go through the base's property helpers, while called tests, parameters and evaluated
 * texts have bodies of their own. Those getters check the out pointer, clear it, and answer
 * kNotAttached when there is no entity behind the object. Test objects are looked up by id through
 * the test factory, without holding the step's lock.
 */
#include "client/entities/test_plan/design_steps/design_step_wrapper.h"

#include "client/core/factories/table_names.h"
#include "client/entities/test_plan/parameters/parameter_factories.h"
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/framework/factory_template/factory_object.h"

CDesignStep::CDesignStep() : Base(Base::FacesInOwnOrder{}) {
  // A face's position follows from the order of these calls, so inserting or swapping one would
  // shift the positions late-bound clients rely on.
  RegisterDualFace(static_cast<IDispatchImpl<IDesignStep>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField2>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField4>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportParameterValues>*>(this));
}

HRESULT CDesignStep::InterfaceSupportsErrorInfo(REFIID riid) {
  // Kept by hand beside the interface map: an interface missing here is answered with S_FALSE, and
  // clients then do not ask for its error details.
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
  // Held just for reading the step's own field; no other object is asked under it.
  const qv::sys::CriticalSectionLock guard(InnerEntity()->EntityLock());
  return InnerEntity()->GetFieldLong(CBstr(DESSTEPS_LINK_TEST), pVal);
}

HRESULT CDesignStep::get_LinkTest(VARIANT* pVal) {
  const CLogRecord trace = WrapperTrace("get_Test_", this);
  if (!pVal) return E_POINTER;
  // Leaves VT_EMPTY in place for each early return below, so the caller can clear the variant
  // whatever the result.
  VariantInit(pVal);
  if (!InnerEntity()) return kNotAttached;
  LONG id = 0;
  HRESULT hr = InnerEntity()->GetFieldLong(CBstr(DESSTEPS_LINK_TEST), &id);
  if (FAILED(hr)) return hr;
  // An id of 0 or less means no called test. S_FALSE is a success code, so clients that test for
  // failure alone must look at the variant too.
  if (id <= 0) return S_FALSE;
  // The test factory's lock comes before the step's: asked with it let go.
  CComPtr<IDispatch> test;
  if (FAILED(hr = GetFactoryItemById(id, &test, ServerLink()))) return hr;
  pVal->vt = VT_DISPATCH;
  // Detach passes the reference on to the variant, and the caller's VariantClear releases it.
  pVal->pdispVal = test.Detach();
  return S_OK;
}

HRESULT CDesignStep::put_LinkTest(VARIANT newVal) {
  const CLogRecord trace = WrapperTrace("put_LinkTest", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutLinkTest(newVal, AutomationObject());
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
  return InnerEntity()->GetLinkedParams(pVal);
}

// Shared by both evaluated texts, which differ in the column alone. The string is allocated on
// success only, so a failure leaves the caller a null.
HRESULT CDesignStep::Evaluated(BSTR* pVal, const char16_t* column) {
  const CLogRecord trace = WrapperTrace("get_EvaluatedField", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr text;
  const HRESULT hr = InnerEntity()->GetEvaluatedText(CBstr(column), text);
  if (SUCCEEDED(hr)) *pVal = text.AllocSysString();
  return hr;
}

HRESULT CDesignStep::get_EvaluatedStepDescription(BSTR* pVal) { return Evaluated(pVal, u"DS_DESCRIPTION"); }

HRESULT CDesignStep::get_EvaluatedStepExpectedResult(BSTR* pVal) { return Evaluated(pVal, DESSTEPS_EXPECTED); }

// Creates the factory from its class row, gives it the test's id, and then initializes it with the
// step as owner. Nothing is kept here, so two calls give two separate factories.
HRESULT CDesignStep::get_ParameterValueFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ParameterValueFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CQvBaseDesignStep* step = InnerEntity();
  if (!step) return kNotAttached;
  const FactoryClass* row = FindFactoryClass(u"CParameterValueFactory");
  if (!row) return E_INVALIDARG;
  CComPtr<IUnknown> made;
  HRESULT hr = CreateFactoryObjectOfClass(*row, &made);
  if (FAILED(hr)) return hr;
  CComPtr<IFactoryTemplate> bindable;
  if (FAILED(hr = made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&bindable)))) return hr;
  // SetOwnerKeys belongs to the C++ class, so the object behind the interface is needed. A row
  // that makes another class ends in E_NOINTERFACE.
  auto* values = dynamic_cast<CParameterValueFactory*>(&bindable->Core());
  if (!values) return E_NOINTERFACE;
  // The step's values are those of its test's parameters; no third key.
  values->SetOwnerKeys(step->TestId(), -1);
  VARIANT owner;
  VariantInit(&owner);
  // The owner is named by the step's key text. The variant owns that copy and is cleared before
  // the result is checked, so it is freed on failure as well.
  step->GetKeyText().CopyToVariant(&owner);
  hr = values->InitializeFactory(CQvBaseDesignStep::kTypeCode, owner, step->IsNewEntity(), ServerLink());
  VariantClear(&owner);
  if (FAILED(hr)) return hr;
  // The caller gets a reference of its own; the local pointers release theirs on return.
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}
