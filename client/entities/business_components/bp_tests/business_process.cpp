/*
 * Serves the automation object of a business-process test by passing its calls on to others. The
 * test's ordinary members go to an inner test object made in AttachEntity for the same entity,
 * while flow, parameter, picture and shadow-component members go to the functions of bp_tests with
 * the entity and the server link. AttachEntity must therefore succeed before nearly all members
 * work; until then they fail with kNotAttached. Out parameters are cleared before the work starts,
 * so a failing call leaves no stale value. At the end, a part object offers these faces and the
 * lock and post steps to the test code.
 */
#include "client/entities/business_components/bp_tests/business_process.h"

#include "client/entities/business_components/bp_tests/flow_walk.h"
#include "client/entities/business_components/bp_tests/picture_download.h"
#include "client/entities/business_components/bp_tests/runtime_params.h"
#include "client/entities/business_components/bp_tests/shadow_component.h"
#include "client/entities/business_components/flows/flow_factory.h"
#include "client/entities/test_plan/tests/test_parts.h"
#include "client/entities/test_plan/tests/test_wrapper.h"
#include "client/framework/automation_wrappers/attach_entity.h"
#include "client/framework/automation_wrappers/entity_records_service.h"
#include "client/idl/test_parameters.h"

// The base is built with a tag and the late-bound faces are registered here one by one. Each cast
// picks one of the object's several dispatch bases; a new dual face needs its own line to be
// registered.
CBusinessProcess::CBusinessProcess() : Base(Base::FacesInOwnOrder{}) {
  RegisterDualFace(static_cast<IDispatchImpl<IBusinessProcess6>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField2>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBaseField4>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IAlertable2Dispatch>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportParameterValues>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportTestParameters>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IMailableEntity>*>(this));
}

HRESULT CBusinessProcess::FinalConstruct() {
  // The free-threaded marshaler is aggregated under this object's controlling unknown. It lets
  // threads of other apartments in the same process call the object directly, without a proxy, so
  // members can run on several threads at once.
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &marshaler_);
}

// The base attaches first, because the inner test is made from the link and entity it stores. Both
// objects then work on one entity, so a field changed through one is seen through the other. A
// failure after the base's step leaves the entity attached but test_ unset by this call.
HRESULT CBusinessProcess::AttachEntity(VARIANT vLink, VARIANT vEntity) {
  HRESULT hr = Base::AttachEntity(vLink, vEntity);
  if (FAILED(hr)) return hr;
  // No wrapper extensions: the test object only answers the test's own
  // members here.
  CComPtr<IDispatch> made;
  if (FAILED(hr = MakeAttachedWrapper<CTest>(ServerLink(), InnerEntityRef(), &made, -1L))) return hr;
  return made->QueryInterface(ITest3::kIid, reinterpret_cast<void**>(&test_));
}

// Answers S_OK only for the listed faces. S_FALSE is also a success code, so callers must compare
// with S_OK and not use SUCCEEDED. An interface added to the class must be added here too, or
// clients will not look for its error details.
HRESULT CBusinessProcess::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const kFaces[] = {
      &IBusinessProcess::kIid,  &IBusinessProcess2::kIid, &IBusinessProcess3::kIid, &IBusinessProcess4::kIid,
      &IBusinessProcess5::kIid, &IBusinessProcess6::kIid, &ITest::kIid,             &IBaseField::kIid,
      &IBaseField2::kIid,       &IBaseField3::kIid,       &IBaseField4::kIid,       &IBaseFieldEx::kIid,
      &IAlertable::kIid,        &IFollowUpManager::kIid,  &IMailableEntity::kIid,   &ISupportTestParameters::kIid,
      &ISupportParameterValues::kIid};
  for (const IID* face : kFaces) {
    if (riid == *face) return S_OK;
  }
  return S_FALSE;
}

// Reports a result under the entity's class name and the member's name. Members that return a
// helper's result directly skip this step, so their errors arrive as the helper left them.
HRESULT CBusinessProcess::RaisedAs(std::u16string_view member, HRESULT hr) {
  return flows::RaiseForMember(hr, u"CQvBaseBusinessProcess", InnerEntity(), member);
}

// ---- the test's own members ----------------------------------------------------

HRESULT CBusinessProcess::Refresh() {
  const CLogRecord trace = WrapperTrace("RefreshEx", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->RefreshEx();
}

HRESULT CBusinessProcess::Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) {
  // The qualified name calls the base's version directly; a plain Mail call would be dispatched
  // back to this method without end.
  return CMailableEntityFace<CBusinessProcess>::Mail(SendTo, SendCc, Option, Subject, Comment);
}

// This and the next members forward to the inner test. The out value is cleared before test_ is
// checked, so it is defined even when nothing is attached; a null pVal is left for the test to
// judge.
HRESULT CBusinessProcess::get_Attachments(IDispatch** pVal) {
  if (pVal) *pVal = nullptr;
  if (!test_) return kNotAttached;
  return test_->get_Attachments(pVal);
}

HRESULT CBusinessProcess::get_TemplateTest(VARIANT_BOOL* pVal) {
  if (pVal) *pVal = VARIANT_FALSE;
  if (!test_) return kNotAttached;
  return test_->get_TemplateTest(pVal);
}

HRESULT CBusinessProcess::put_TemplateTest(VARIANT_BOOL newVal) {
  if (!test_) return kNotAttached;
  return test_->put_TemplateTest(newVal);
}

HRESULT CBusinessProcess::get_IgnoreDataHiding(VARIANT_BOOL* pVal) {
  if (pVal) *pVal = VARIANT_FALSE;
  if (!test_) return kNotAttached;
  return test_->get_IgnoreDataHiding(pVal);
}

HRESULT CBusinessProcess::put_IgnoreDataHiding(VARIANT_BOOL newVal) {
  if (!test_) return kNotAttached;
  return test_->put_IgnoreDataHiding(newVal);
}

HRESULT CBusinessProcess::CoverRequirement(VARIANT Req, LONG Order, VARIANT_BOOL Recursive, LONG* pOrder) {
  if (pOrder) *pOrder = 0;
  if (!test_) return kNotAttached;
  return test_->CoverRequirement(Req, Order, Recursive, pOrder);
}

HRESULT CBusinessProcess::get_TestParameterFactory(IDispatch** pVal) {
  if (pVal) *pVal = nullptr;
  CComPtr<ISupportTestParameters> face;
  if (!test_) return kNotAttached;
  // The factory belongs to a separate interface of the test, so it is asked for on each call. The
  // local pointer releases that interface on return, while the factory's own reference goes to the
  // caller.
  const HRESULT hr = test_->QueryInterface(ISupportTestParameters::kIid, reinterpret_cast<void**>(&face));
  if (FAILED(hr)) return hr;
  return face->get_TestParameterFactory(pVal);
}

HRESULT CBusinessProcess::get_ParameterValueFactory(IDispatch** pVal) {
  if (pVal) *pVal = nullptr;
  CComPtr<ISupportParameterValues> face;
  if (!test_) return kNotAttached;
  const HRESULT hr = test_->QueryInterface(ISupportParameterValues::kIid, reinterpret_cast<void**>(&face));
  if (FAILED(hr)) return hr;
  return face->get_ParameterValueFactory(pVal);
}

// A fixed answer for this kind of test, which is why it needs no attached entity.
HRESULT CBusinessProcess::IsTestParametersSupported(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("IsTestParametersSupported", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_TRUE;
  return S_OK;
}

// ---- the flow ------------------------------------------------------------------

HRESULT CBusinessProcess::get_BPComponents(IList** pVal) {
  const CLogRecord trace = WrapperTrace("BPComponents", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // The helpers take the entity by reference, so this null check must come before InnerEntity() is
  // dereferenced, here and in the members below.
  if (!InnerEntity()) return kNotAttached;
  return bp_tests::FlowComponents(*InnerEntity(), ServerLink(), pVal);
}

HRESULT CBusinessProcess::AddBPComponent(IDispatch* pComponent, IDispatch** pBPComponent) {
  const CLogRecord trace = WrapperTrace("AddBPComponent", this);
  if (!pBPComponent) return E_POINTER;
  *pBPComponent = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return RaisedAs(u"AddBPComponent", bp_tests::AddComponent(*InnerEntity(), ServerLink(), pComponent, pBPComponent));
}

// The row is passed on unchecked, so a null or foreign object is for the helper to refuse.
HRESULT CBusinessProcess::DeleteBPComponent(IDispatch* pBPComponent) {
  const CLogRecord trace = WrapperTrace("DeleteBPComponent", this);
  if (!InnerEntity()) return kNotAttached;
  return RaisedAs(u"DeleteBPComponent", bp_tests::DeleteComponent(*InnerEntity(), ServerLink(), pBPComponent));
}

HRESULT CBusinessProcess::AddGroup(IBPGroup** ppBPGroup) {
  const CLogRecord trace = WrapperTrace("AddGroup", this);
  if (!ppBPGroup) return E_POINTER;
  *ppBPGroup = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return RaisedAs(u"AddGroup", bp_tests::AddGroup(*InnerEntity(), ServerLink(), ppBPGroup));
}

HRESULT CBusinessProcess::DeleteGroup(IDispatch* pBPGroup) {
  const CLogRecord trace = WrapperTrace("DeleteGroup", this);
  if (!InnerEntity()) return kNotAttached;
  return RaisedAs(u"DeleteGroup", bp_tests::DeleteGroup(*InnerEntity(), ServerLink(), pBPGroup));
}

HRESULT CBusinessProcess::get_GroupByID(LONG nGroupID, IBPGroup** pVal) {
  const CLogRecord trace = WrapperTrace("get_GroupByID", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // A negative id is refused before the flow is looked at, and the plain E_INVALIDARG is returned
  // without RaisedAs. Zero still goes on to the lookup.
  if (nGroupID < 0) return E_INVALIDARG;
  return RaisedAs(u"get_GroupByID", bp_tests::GroupById(*InnerEntity(), ServerLink(), nGroupID, pVal));
}

HRESULT CBusinessProcess::get_FLCHistory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("FLCHistory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // The service is registered at run time and may be absent, which is reported as an unregistered
  // class. The shared pointer held here keeps it alive for the length of the call.
  const std::shared_ptr<IEntityRecordsService> service = EntityRecordsService();
  if (!service) return REGDB_E_CLASSNOTREG;
  return service->NewHistory(CBstr(u"BP_TEST"), InnerEntity()->GetKeyText(), ServerLink(), pVal);
}

HRESULT CBusinessProcess::get_BPComponentByID(LONG nCompID, IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("BPComponentByID", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return bp_tests::ComponentById(*InnerEntity(), ServerLink(), nCompID, pVal);
}

// ---- runtime parameters --------------------------------------------------------

HRESULT CBusinessProcess::ParameterFactory(CComPtr<IDispatch>& factory) {
  if (!InnerEntity()) return kNotAttached;
  return get_TestParameterFactory(&factory);
}

// Loads once: an existing cache counts as loaded, so a second call returns S_OK without asking for
// the factory and does not overwrite what the cache holds.
HRESULT CBusinessProcess::Load() {
  const CLogRecord trace = WrapperTrace("Load", this);
  if (!InnerEntity()) return kNotAttached;
  if (bp_tests::HasRTParamCache(InnerEntityRef())) return S_OK;
  CComPtr<IDispatch> factory;
  HRESULT hr = ParameterFactory(factory);
  if (SUCCEEDED(hr)) hr = bp_tests::LoadRTParams(InnerEntityRef(), factory.get(), ServerLink());
  // Turns success codes such as S_FALSE into plain S_OK; Save does the same.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CBusinessProcess::Save() {
  const CLogRecord trace = WrapperTrace("Save", this);
  if (!InnerEntity()) return kNotAttached;
  // With nothing cached there is nothing to write, so a Save without an earlier Load or added
  // parameter succeeds and does not even fetch the factory.
  if (bp_tests::CachedRTParamCount(InnerEntityRef()) < 1) return S_OK;
  CComPtr<IDispatch> factory;
  HRESULT hr = ParameterFactory(factory);
  if (SUCCEEDED(hr)) hr = bp_tests::SaveRTParams(InnerEntityRef(), factory.get(), ServerLink());
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CBusinessProcess::get_RTParameters(IList** pVal) {
  const CLogRecord trace = WrapperTrace("RTParameters", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // ParameterFactory makes the attachment check here, so a missing entity is reported through
  // RaisedAs along with the other failures, unlike in members that return kNotAttached at once.
  CComPtr<IDispatch> factory;
  HRESULT hr = ParameterFactory(factory);
  if (SUCCEEDED(hr)) hr = bp_tests::RTParameters(factory.get(), ServerLink(), pVal);
  return RaisedAs(u"get_RTParameters", hr);
}

HRESULT CBusinessProcess::AddRTParam(IRTParam** pVal) {
  const CLogRecord trace = WrapperTrace("AddRTParam", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IDispatch> factory;
  HRESULT hr = ParameterFactory(factory);
  // Works on the entity's parameter cache as well as the factory, whereas listing and deleting
  // need the factory only.
  if (SUCCEEDED(hr)) hr = bp_tests::AddRTParam(InnerEntityRef(), factory.get(), ServerLink(), pVal);
  return RaisedAs(u"AddRTParam", hr);
}

HRESULT CBusinessProcess::DeleteRTParam(IDispatch* pRTParam) {
  const CLogRecord trace = WrapperTrace("DeleteRTParam", this);
  CComPtr<IDispatch> factory;
  HRESULT hr = ParameterFactory(factory);
  if (SUCCEEDED(hr)) hr = bp_tests::DeleteRTParam(factory.get(), pRTParam);
  return RaisedAs(u"DeleteRTParam", hr);
}

HRESULT CBusinessProcess::GetRTParamOccurrences(IDispatch* pRTParam, IList** pVal) {
  const CLogRecord trace = WrapperTrace("GetRTParamOccurrences", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return bp_tests::RTParamOccurrences(*InnerEntity(), ServerLink(), pRTParam, pVal);
}

HRESULT CBusinessProcess::GetBPIterParamsUsingTestParameters(IList* testParamIdsList, IList** pVal) {
  const CLogRecord trace = WrapperTrace("GetBPIterParamsUsingTestParameters", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return bp_tests::IterParamsUsingTestParameters(*InnerEntity(), ServerLink(), testParamIdsList, pVal);
}

// ---- pictures ------------------------------------------------------------------

HRESULT CBusinessProcess::DownloadPictures() {
  const CLogRecord trace = WrapperTrace("DownloadPictures", this);
  if (!InnerEntity()) return kNotAttached;
  bool busy = false;
  const HRESULT hr = bp_tests::DownloadPictures(*InnerEntity(), ServerLink(), busy);
  // When the helper sets busy, its result is returned as it is; only other results are reported
  // under this member's name.
  return busy ? hr : RaisedAs(u"DownloadPictures", hr);
}

HRESULT CBusinessProcess::DownloadPicturesProgress(LONG* Total, LONG* Current) {
  const CLogRecord trace = WrapperTrace("DownloadPicturesProgress", this);
  // Each counter is cleared on its own before the null check, so a caller that passes just one
  // pointer still gets a zero there along with E_POINTER.
  if (Total) *Total = 0;
  if (Current) *Current = 0;
  if (!Total || !Current) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  return RaisedAs(u"DownloadPicturesProgress", bp_tests::DownloadPicturesProgress(*InnerEntity(), *Total, *Current));
}

HRESULT CBusinessProcess::CancelDownloadPictures() {
  const CLogRecord trace = WrapperTrace("CancelDownloadPictures", this);
  if (!InnerEntity()) return kNotAttached;
  return RaisedAs(u"CancelDownloadPictures", bp_tests::CancelDownloadPictures(*InnerEntity()));
}

// ---- shadow component and output parameters --------------------------------------

HRESULT CBusinessProcess::GetShadowComponent(IDispatch** ppShadowComponent) {
  const CLogRecord trace = WrapperTrace("GetShadowComponent", this);
  if (!ppShadowComponent) return E_POINTER;
  *ppShadowComponent = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // Held in a local pointer until success is certain; Detach then hands its reference to the
  // caller without a further AddRef.
  CComPtr<IComponent> shadow;
  const HRESULT hr = bp_tests::ShadowComponent(*InnerEntity(), ServerLink(), shadow);
  if (FAILED(hr)) return hr;
  *ppShadowComponent = shadow.Detach();
  return S_OK;
}

HRESULT CBusinessProcess::get_BPOutputParamFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("BPOutputParamFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return bp_tests::OutputParamFactory(*InnerEntity(), ServerLink(), pVal);
}

HRESULT CBusinessProcess::get_FlowOutputParameters(IList** pVal) {
  const CLogRecord trace = WrapperTrace("FlowOutputParameters", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return bp_tests::FlowOutputParameters(*InnerEntity(), ServerLink(), pVal);
}

HRESULT CBusinessProcess::AddFlowOutputParam(IDispatch* pSrcBPParam, LONG iteration, BSTR Name,
                                             IDispatch** ppFlowOutputParam) {
  const CLogRecord trace = WrapperTrace("AddFlowOutputParam", this);
  if (!ppFlowOutputParam) return E_POINTER;
  *ppFlowOutputParam = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return bp_tests::AddFlowOutputParam(*InnerEntity(), ServerLink(), pSrcBPParam, iteration, CBstr(Name),
                                      ppFlowOutputParam);
}

HRESULT CBusinessProcess::DeleteFlowOutputParam(IDispatch* pShadowCompParam) {
  const CLogRecord trace = WrapperTrace("DeleteFlowOutputParam", this);
  if (!InnerEntity()) return kNotAttached;
  return bp_tests::DeleteFlowOutputParam(*InnerEntity(), ServerLink(), pShadowCompParam);
}

// Shared body of the yes/no members: it does the trace, the pointer and entity checks and the
// conversion, and the function passed in does the reading. The result is written only on success,
// so a failed read leaves VARIANT_FALSE. A true flag is stored as VARIANT_TRUE, which is -1 and
// not 1.
HRESULT CBusinessProcess::Flag(const char* member, VARIANT_BOOL* out,
                               HRESULT (*read)(CQvBaseBusinessProcess&, const CRemApiLinkXPtr&, bool&)) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!out) return E_POINTER;
  *out = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  bool flag = false;
  const HRESULT hr = read(*InnerEntity(), ServerLink(), flag);
  if (SUCCEEDED(hr)) *out = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

// The same pattern for text members. On success the caller owns the new string and frees it with
// SysFreeString; on failure the pointer stays null.
HRESULT CBusinessProcess::Text(const char* member, BSTR* out,
                               HRESULT (*read)(CQvBaseBusinessProcess&, const CRemApiLinkXPtr&, CBstr&)) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr text;
  const HRESULT hr = read(*InnerEntity(), ServerLink(), text);
  if (SUCCEEDED(hr)) *out = text.AllocSysString();
  return hr;
}

HRESULT CBusinessProcess::get_IsWithFlows(VARIANT_BOOL* pVal) { return Flag("IsWithFlows", pVal, bp_tests::IsWithFlows); }

HRESULT CBusinessProcess::LockComponents(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("LockComponents", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  // The helper has no flag to return, so success itself is the answer: VARIANT_TRUE comes only
  // with a succeeding result, and a failure is told by both the HRESULT and VARIANT_FALSE.
  const HRESULT hr = bp_tests::LockComponents(*InnerEntity(), ServerLink());
  if (SUCCEEDED(hr)) *pVal = VARIANT_TRUE;
  return hr;
}

HRESULT CBusinessProcess::UnlockALLComponents() {
  const CLogRecord trace = WrapperTrace("UnlockALLComponents", this);
  if (!InnerEntity()) return kNotAttached;
  return bp_tests::UnlockAllComponents(*InnerEntity(), ServerLink());
}

HRESULT CBusinessProcess::AlertTestsOnChangeDetected() {
  const CLogRecord trace = WrapperTrace("AlertTestsOnChangeDetected", this);
  if (!InnerEntity()) return kNotAttached;
  return bp_tests::AlertOnChangeDetected(*InnerEntity(), ServerLink());
}

HRESULT CBusinessProcess::DeleteChangeDetectionAlert() {
  const CLogRecord trace = WrapperTrace("DeleteChangeDetectionAlert", this);
  if (!InnerEntity()) return kNotAttached;
  return bp_tests::DeleteChangeDetectionAlert(*InnerEntity(), ServerLink());
}

HRESULT CBusinessProcess::get_BPComponentFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("BPComponentFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CComPtr<IBaseFactory> rows;
  const HRESULT hr = bp_tests::OpenTestRows(*InnerEntity(), ServerLink(), false, &rows);
  if (FAILED(hr)) return hr;
  // The caller gets a reference of its own through the query, since the one in rows is dropped on
  // return.
  return rows->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

HRESULT CBusinessProcess::GetLastTimestamp(BSTR componentFieldName, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("GetLastTimestamp", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr stamp;
  const HRESULT hr = bp_tests::LastTimestamp(*InnerEntity(), ServerLink(), CBstr(componentFieldName), stamp);
  // An empty stamp still counts as success; only a failure is sure to leave the pointer null.
  if (SUCCEEDED(hr)) *pVal = stamp.AllocSysString();
  return hr;
}

HRESULT CBusinessProcess::get_AreAllComponentsInTestSupportBRPAutomation(VARIANT_BOOL* pVal) {
  return Flag("AreAllComponentsInTestSupportBRPAutomation", pVal, bp_tests::AllSupportAutomation);
}

HRESULT CBusinessProcess::ValidateBusinessProcess(BSTR* pVal) {
  return Text("ValidateBusinessProcess", pVal, bp_tests::Validate);
}

// Common to both XML members, which differ only in the traced name and in the instance.
HRESULT CBusinessProcess::XmlDescription(const char* member, VARIANT_BOOL showDesignSteps, LONG instance,
                                         BSTR* pVal) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr xml;
  const HRESULT hr =
      bp_tests::XmlDescription(*InnerEntity(), ServerLink(), showDesignSteps == VARIANT_TRUE, instance, xml);
  if (SUCCEEDED(hr)) *pVal = xml.AllocSysString();
  return hr;
}

HRESULT CBusinessProcess::GenerateXMLDescription(VARIANT_BOOL ShowDesignSteps, BSTR* pVal) {
  // The instance -1 stands for no particular one, so GenerateXMLDescriptionForInstance called with
  // -1 makes the same request.
  return XmlDescription("GenerateXMLDescription", ShowDesignSteps, -1, pVal);
}

HRESULT CBusinessProcess::GenerateXMLDescriptionForInstance(VARIANT_BOOL ShowDesignSteps, LONG testInstId,
                                                            BSTR* pVal) {
  return XmlDescription("GenerateXMLDescriptionForInstance", ShowDesignSteps, testInstId, pVal);
}

// Wraps a test entity and returns the one face asked for. The local reference is dropped on
// return, so the wrapper lives on through that face, or goes away if the query fails.
HRESULT MakeBusinessProcessFace(const std::shared_ptr<CQvBaseBusinessProcess>& test, const CRemApiLinkXPtr& link,
                                REFIID iid, void** face) {
  if (!face) return E_POINTER;
  *face = nullptr;
  CComPtr<IDispatch> made;
  const HRESULT hr = MakeAttachedWrapper<CBusinessProcess>(link, test, &made);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(iid, face);
}

namespace {

// The test code's way to this file: it works through the ITestBusinessProcessPart interface and so
// needs no knowledge of CBusinessProcess. The part keeps no state, and each call brings its own
// test and link, so one object can serve all tests.
class BusinessProcessPart final : public ITestBusinessProcessPart {
 public:
  bool IsBusinessProcessFace(REFIID iid) override {
    // Lists every version of the interface by hand. A new version must be added here and in
    // InterfaceSupportsErrorInfo.
    return iid == IBusinessProcess::kIid || iid == IBusinessProcess2::kIid || iid == IBusinessProcess3::kIid ||
           iid == IBusinessProcess4::kIid || iid == IBusinessProcess5::kIid || iid == IBusinessProcess6::kIid;
  }
  HRESULT QueryFace(const std::shared_ptr<CQvBaseBusinessProcess>& test, const CRemApiLinkXPtr& link, REFIID iid,
                    void** face) override {
    return MakeBusinessProcessFace(test, link, iid, face);
  }
  HRESULT ForwardLock(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link, bool lock) override {
    // Passes the test's lock or unlock on to its shadow component, with lock telling which of the
    // two it is.
    return bp_tests::ForwardLockToShadow(test, link, lock);
  }
  HRESULT AfterPost(CQvBaseBusinessProcess& test, const CRemApiLinkXPtr& link) override {
    return bp_tests::ClearShadowLockAfterPost(test, link);
  }
};

}  // namespace

// The setter shares ownership of the part. Until this runs, and again after the uninstall has put
// null in its place, the test code has no part from here to ask.
void InstallBusinessProcessPart() { SetTestBusinessProcessPart(std::make_shared<BusinessProcessPart>()); }

void UninstallBusinessProcessPart() { SetTestBusinessProcessPart(nullptr); }
