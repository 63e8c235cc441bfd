/*
 * Forwards the automation members of a run to the CQvBaseRun entity behind it, adding tracing,
 * argument checks and conversion between automation types and the entity's own. Plain columns go
 * through the base's text and number property helpers; members that need the entity go through
 * WithEntity when they hand out one result, or Run when they hand out none. The entity has to be
 * attached first, as both answer kNotAttached without it, and attaching also binds the wrapper
 * extensions. ISupportResults is decided at query time: the nested gate asks SupportsResults,
 * which reads the run's subtype, and then hands out the run's own face.
 */
#include "client/entities/test_lab/runs/run.h"

#include "client/core/factories/table_names.h"
#include "client/idl/entity_subtypes.h"

// The checks run in a fixed order: a null out pointer gives E_POINTER, then *out is cleared, then
// a missing entity gives kNotAttached. A caller with a valid pointer therefore finds null or zero
// there after kNotAttached, and a callback that fails without writing leaves it so.
template <class Out, class Call>
HRESULT CRun::WithEntity(const char* member, Out* out, Call call) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!out) return E_POINTER;
  *out = Out{};
  if (!InnerEntity()) return kNotAttached;
  return call(*InnerEntity());
}

// The counterpart of WithEntity for members without a result. The callback gets a reference, so it
// needs no null check of its own.
template <class Call>
HRESULT CRun::Run(const char* member, Call call) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!InnerEntity()) return kNotAttached;
  return call(*InnerEntity());
}

// The order of these calls sets the positions late-bound clients rely on, so a new face belongs at
// the end. ISupportResults is registered here whatever the subtype says; the subtype decides only
// what QueryInterface answers. The kind is just stored, because the extensions cannot be bound
// before there is an entity.
CRun::CRun(LONG kind) : Base(Base::FacesInOwnOrder{}), CWrapperExtensions<CRun>(*this), kind_(kind) {
  RegisterDualFace(static_cast<IDispatchImpl<IRun5>*>(this));
  RegisterDualFace(static_cast<CLinkableEntityFace<CRun>*>(this));
  RegisterDualFace(static_cast<CAuditableEntityFace<CRun>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField2>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField4>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IMailableEntity>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportParameterValues>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISubtypedEntity>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportResults>*>(this));
}

// The text is built on the first call and lives until the program ends, so callers may keep the
// reference.
const CBstr& CRun::HasLinkageColumn() {
  static const CBstr column(RUN_HAS_LINKAGE);
  return column;
}

// The base goes first because the binding below passes on the link and the entity of this attach.
// When the base fails, no extensions are bound and its error is returned as it is.
HRESULT CRun::AttachEntity(VARIANT vLink, VARIANT vEntity) {
  const HRESULT hr = Base::AttachEntity(vLink, vEntity);
  if (FAILED(hr)) return hr;
  BindWrapperExtensions(ServerLink(), kind_, InnerEntityRef());
  return hr;
}

// Says yes for whatever interface is asked about, so clients may fetch the rich error text after a
// failure on any face of the run.
HRESULT CRun::InterfaceSupportsErrorInfo(REFIID) { return S_OK; }

HRESULT CRun::get_Name(BSTR* pVal) { return GetTextProperty("get_Name", CBstr(RUN_RUN_NAME), pVal); }
HRESULT CRun::put_Name(BSTR newVal) { return PutTextProperty("put_Name", CBstr(RUN_RUN_NAME), newVal); }
HRESULT CRun::get_Status(BSTR* pVal) { return GetTextProperty("get_Status", CBstr(RUN_STATUS), pVal); }
HRESULT CRun::put_Status(BSTR newVal) { return PutTextProperty("put_Status", CBstr(RUN_STATUS), newVal); }
HRESULT CRun::get_TestInstance(LONG* pVal) {
  return GetNumberProperty("get_TestInstance", CBstr(RUN_TEST_INSTANCE), pVal);
}
HRESULT CRun::get_RunIterationsParamsValues(BSTR* pVal) {
  return GetTextProperty("get_RunIterationsParamsValues", CBstr(RUN_ITERS_PARAMS_VALUES), pVal);
}
HRESULT CRun::put_RunIterationsParamsValues(BSTR newVal) {
  return PutTextProperty("put_RunIterationsParamsValues", CBstr(RUN_ITERS_PARAMS_VALUES), newVal);
}
HRESULT CRun::get_TestId(LONG* pVal) { return GetNumberProperty("get_TestId", CBstr(RUN_TEST_ID), pVal); }
// The test set's id is kept in the RUN_CYCLE column. The trace spells the member get_TestSetId,
// which matters when searching a log.
HRESULT CRun::get_TestSetID(LONG* pVal) { return GetNumberProperty("get_TestSetId", CBstr(RUN_CYCLE), pVal); }
// Reads the unique id of the test instance, a different column from the RUN_TEST_INSTANCE that
// get_TestInstance reads. The trace records it as get_UniqueTestInstanceID.
HRESULT CRun::get_TestInstanceID(LONG* pVal) {
  return GetNumberProperty("get_UniqueTestInstanceID", CBstr(RUN_TEST_INSTANCE_UNIQUE_ID), pVal);
}

HRESULT CRun::get_ResultLocation(BSTR* pVal) {
  return WithEntity("get_ResultLocation", pVal, [&](CQvBaseRun& run) {
    CBstr location;
    const HRESULT hr = run.GetResultLocation(location);
    // The caller receives a newly allocated string and must free it. On failure nothing is
    // allocated and *pVal stays null.
    if (SUCCEEDED(hr)) *pVal = location.AllocSysString();
    return hr;
  });
}

HRESULT CRun::get_StepFactory(IDispatch** pVal) {
  return WithEntity("get_StepFactory", pVal,
                    [&](CQvBaseRun& run) { return run.GetStepFactory(pVal, ServerLink()); });
}
HRESULT CRun::get_ExtendedStorage(IDispatch** pVal) {
  return WithEntity("get_ExtendedStorage", pVal,
                    [&](CQvBaseRun& run) { return run.GetExtendedStorage(pVal, ServerLink()); });
}
HRESULT CRun::get_ExtendedStorageEx(IDispatch** pVal) {
  return WithEntity("get_ExtendedStorageEx", pVal,
                    [&](CQvBaseRun& run) { return run.GetExtendedStorageEx(pVal, ServerLink()); });
}
HRESULT CRun::CopyDesignSteps() {
  return Run("CopyDesignSteps", [&](CQvBaseRun& run) { return run.CopyDesignSteps(ServerLink()); });
}
HRESULT CRun::CopyStepsToTest() {
  return Run("CopyStepsToTest", [&](CQvBaseRun& run) { return run.CopyStepsToTest(ServerLink()); });
}
HRESULT CRun::get_Params(LONG SourceMode, IDispatch** pVal) {
  return WithEntity("get_Params", pVal,
                    [&](CQvBaseRun& run) { return run.GetParams(SourceMode, pVal, ServerLink()); });
}
// The automation flag is compared with VARIANT_FALSE, so any nonzero value counts as true, not
// just VARIANT_TRUE (-1). The entity takes it as returnSteps.
HRESULT CRun::ResolveStepsParameters(VARIANT_BOOL UpdateLocalCache) {
  return Run("ResolveStepsParameters", [&](CQvBaseRun& run) {
    return run.ResolveStepsParameters(UpdateLocalCache != VARIANT_FALSE, ServerLink());
  });
}
HRESULT CRun::CancelRun() {
  return Run("CancelRun", [&](CQvBaseRun& run) { return run.CancelRun(ServerLink()); });
}
HRESULT CRun::get_BPStepParamFactory(IDispatch** pVal) {
  return WithEntity("get_BPStepParamFactory", pVal,
                    [&](CQvBaseRun& run) { return run.GetBPStepParamFactory(pVal, ServerLink()); });
}
HRESULT CRun::get_RunCriterionFactory(IDispatch** pVal) {
  return WithEntity("get_RunCriterionFactory", pVal,
                    [&](CQvBaseRun& run) { return run.GetRunCriterionFactory(pVal, ServerLink()); });
}
HRESULT CRun::get_RunIterationFactory(IDispatch** pVal) {
  return WithEntity("get_RunIterationFactory", pVal,
                    [&](CQvBaseRun& run) { return run.GetRunIterationFactory(pVal, ServerLink()); });
}
HRESULT CRun::CreateBptRunSteps(VARIANT_BOOL shouldCreateComponentDesignSteps) {
  return Run("CreateBptRunSteps", [&](CQvBaseRun& run) {
    // The entity's name for this operation differs from the automation member's: CreateBptRunSteps
    // ends in CreateFlcRunSteps.
    return run.CreateFlcRunSteps(shouldCreateComponentDesignSteps != VARIANT_FALSE, ServerLink());
  });
}
HRESULT CRun::get_ParameterValueFactory(IDispatch** pVal) {
  return WithEntity("get_ParameterValueFactory", pVal,
                    [&](CQvBaseRun& run) { return run.GetParameterValueFactory(pVal, ServerLink()); });
}
HRESULT CRun::get_ResultFactory(IDispatch** pVal) {
  return WithEntity("get_ResultFactory", pVal,
                    [&](CQvBaseRun& run) { return run.GetResultFactory(pVal, ServerLink()); });
}

HRESULT CRun::PrepareCopyDesignStepsRequest(CFrec& record) {
  return Run("PrepareCopyDesignStepsRequest",
             [&](CQvBaseRun& run) { return run.PrepareCopyDesignStepsRequest(record); });
}

// ---- follow-ups ---------------------------------------------------------------

HRESULT CRun::GetFollowUp(DATE* FollowUpDate, BSTR* Description) {
  // WithEntity handles a single out pointer, so its sequence is written out here for two: both
  // pointers are checked before either is cleared, and both are cleared before the entity is
  // looked for.
  const CLogRecord trace = WrapperTrace("GetFollowUp", this);
  if (!FollowUpDate || !Description) return E_POINTER;
  *FollowUpDate = 0;
  *Description = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // The manager fills locals, so a failure halfway leaves the caller with the date 0 and a null
  // string, and no string to free.
  DATE date = 0;
  CBstr text;
  // The qualified name calls the follow-up manager's own function directly, without virtual
  // dispatch. The other follow-up members do the same.
  const HRESULT hr = InnerEntity()->qv::alerts::CBaseAlertAndFollowUpManager::GetFollowUp(&date, text, ServerLink());
  if (FAILED(hr)) return hr;
  *FollowUpDate = date;
  *Description = text.AllocSysString();
  return hr;
}
HRESULT CRun::SetFollowUp(DATE FollowUpDate, BSTR Description) {
  return Run("SetFollowUp", [&](CQvBaseRun& run) {
    return run.qv::alerts::CBaseAlertAndFollowUpManager::SetFollowUp(FollowUpDate, CBstr(Description), ServerLink());
  });
}
HRESULT CRun::CancelFollowUp() {
  return Run("CancelFollowUp", [&](CQvBaseRun& run) {
    return run.qv::alerts::CBaseAlertAndFollowUpManager::CancelFollowUp(ServerLink());
  });
}
HRESULT CRun::HasFollowUp(BOOL* pResult) {
  return WithEntity("HasFollowUp", pResult, [&](CQvBaseRun& run) {
    bool has = false;
    const HRESULT hr = run.qv::alerts::CBaseAlertAndFollowUpManager::HasFollowUp(&has, ServerLink());
    // Turns the C++ bool into a BOOL, where true is 1 and not the -1 of VARIANT_TRUE. On failure
    // the FALSE set by WithEntity stands.
    if (SUCCEEDED(hr)) *pResult = has ? TRUE : FALSE;
    return hr;
  });
}
HRESULT CRun::IsFollowUpOverdue(BOOL* pResult) {
  return WithEntity("IsFollowUpOverdue", pResult, [&](CQvBaseRun& run) {
    bool overdue = false;
    const HRESULT hr = run.qv::alerts::CBaseAlertAndFollowUpManager::IsFollowUpOverdue(&overdue, ServerLink());
    if (SUCCEEDED(hr)) *pResult = overdue ? TRUE : FALSE;
    return hr;
  });
}

// ---- results ---------------------------------------------------------------------

HRESULT CRun::SupportsResults(bool& supported) {
  // The answer starts as false, so each early return leaves a definite value. Callers must still
  // check the HRESULT to tell "no results" from "subtype could not be read".
  supported = false;
  if (!InnerEntity()) return kNotAttached;
  CComPtr<IDispatch> subtypeObject;
  HRESULT hr = InnerEntity()->get_EntitySubtype(&subtypeObject);
  if (FAILED(hr)) return hr;
  CComPtr<IEntitySubtype> subtype;
  // A run without a subtype, or with one that lacks IEntitySubtype, simply does not support
  // results; that is an answer and not an error.
  if (!subtypeObject ||
      FAILED(subtypeObject->QueryInterface(IEntitySubtype::kIid, reinterpret_cast<void**>(&subtype))) || !subtype) {
    return S_OK;
  }
  static const CBstr attribute(u"ks.nb.run.support-results");
  // GetAttributeValue takes a raw BSTR, so a copy is allocated for the call and freed right after
  // it, whether the call succeeds or not.
  BSTR name = attribute.AllocSysString();
  VARIANT value;
  VariantInit(&value);
  hr = subtype->GetAttributeValue(name, &value);
  SysFreeString(name);
  // The type is tested before bstrVal is read, since the union holds a string only for VT_BSTR. A
  // failed read, another type or a null string all count as no, and the method still returns S_OK.
  // The comparison must come before VariantClear, which frees the string.
  supported = SUCCEEDED(hr) && value.vt == VT_BSTR && value.bstrVal && CBstr(value.bstrVal) == CBstr(u"Y");
  VariantClear(&value);
  return S_OK;
}

// Nothing is remembered between queries: each one for ISupportResults reads the subtype again. A
// failed read is returned as its own error, while a plain no becomes E_NOINTERFACE. In both cases
// *ppv is null.
HRESULT CRun::CResultsGate::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid != ISupportResults::kIid) return E_NOINTERFACE;
  bool supported = false;
  const HRESULT hr = owner_.SupportsResults(supported);
  if (FAILED(hr)) return hr;
  if (!supported) return E_NOINTERFACE;
  // The pointer handed out is the run's own face, not the gate, and the reference is taken on that
  // face. The gate is a member of CRun, so its AddRef and Release return constants and do not
  // control its lifetime.
  ISupportResults* face = static_cast<IDispatchImpl<ISupportResults>*>(&owner_);
  face->AddRef();
  *ppv = face;
  return S_OK;
}
