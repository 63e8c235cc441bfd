/*
 * Passes the property calls of a run step's automation object on to the entity behind it. Plain
 * columns go through the base's text and number helpers, while status, creation mode, parameter
 * factory and run go to the entity's own methods, which hold the rules. Those forwards answer
 * kNotAttached when no entity is attached.
 */
#include "client/entities/test_lab/run_steps/step.h"

// Moving or inserting a call shifts the position of the faces after it: ILinkable, registered
// second, is found at 1.
CStep::CStep() : Base(Base::FacesInOwnOrder{}) {
  RegisterDualFace(static_cast<IDispatchImpl<IStep2>*>(this));
  RegisterDualFace(static_cast<CLinkableEntityFace<CStep>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField2>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField4>*>(this));
}

const CBstr& CStep::HasLinkageColumn() {
  static const CBstr column(u"ST_HAS_LINKAGE");
  return column;
}

// The list is kept apart from the interface map: IBaseField4, though offered by the map, gets
// S_FALSE here.
HRESULT CStep::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const kFaces[] = {&IStep::kIid,        &IStep2::kIid,   &IBaseField3::kIid,
                                      &IBaseField2::kIid,  &IBaseField::kIid, &_IBaseField::kIid,
                                      &IObjectLockingSupport::kIid, &ILinkable::kIid, &IBaseFieldEx::kIid};
  for (const IID* face : kFaces) {
    if (riid == *face) return S_OK;
  }
  return S_FALSE;
}

HRESULT CStep::get_Name(BSTR* pVal) { return GetTextProperty("get_Name", CBstr(u"ST_STEP_NAME"), pVal); }
HRESULT CStep::put_Name(BSTR newVal) { return PutTextProperty("put_Name", CBstr(u"ST_STEP_NAME"), newVal); }
HRESULT CStep::get_Status(BSTR* pVal) { return GetTextProperty("get_Status", CBstr(u"ST_STATUS"), pVal); }
HRESULT CStep::get_TestSource(LONG* pVal) { return GetNumberProperty("get_TestSource", CBstr(u"ST_TEST_ID"), pVal); }
HRESULT CStep::get_DesignStepSource(LONG* pVal) {
  return GetNumberProperty("get_DesignStepSource", CBstr(u"ST_DESIGN_ID"), pVal);
}

// The VARIANT holding the text belongs to this method and is cleared whether or not the entity
// accepts the status.
HRESULT CStep::put_Status(BSTR newVal) {
  const CLogRecord trace = WrapperTrace("put_Status", this);
  if (!InnerEntity()) return kNotAttached;
  VARIANT value;
  VariantInit(&value);
  CBstr(newVal).CopyToVariant(&value);
  const HRESULT hr = InnerEntity()->PutStatus(value, AutomationObject());
  VariantClear(&value);
  return hr;
}

// The entity's S_FALSE for a posted step is passed on, so a caller testing only for failure takes
// it for success.
HRESULT CStep::put_CreationMode(SHORT newVal) {
  const CLogRecord trace = WrapperTrace("put_CreationMode", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutCreationMode(newVal);
}

HRESULT CStep::get_BPStepParamFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_BPStepParamFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetBPStepParamFactory(pVal);
}

HRESULT CStep::get_Run(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Run", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetRun(pVal);
}
