#pragma once
// CBusinessProcess: the automation object of a business-process test (a
// test of type "BUSINESS-PROCESS" or "FLOW") over the same test entity as
// the test's own object, so both see and change the same values. Its dual
// faces, in the order late-bound clients know them: IBusinessProcess6,
// IBaseField2, IBaseField3, IBaseField4, IAlertable2Dispatch,
// ISupportParameterValues, ISupportTestParameters, IMailableEntity.
//
// The test's own members (ITest, attachments, parameter factories) are
// answered by a test object over the same entity, so they behave exactly
// as the test's; the flow's members go to the flow operations
// (flow_walk.h), their failures raised under "CQvBaseBusinessProcess::<id>".
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/idl/business_process.h"
#include "client/idl/test_plan.h"
#include "platform/automation/guid.h"
#include "platform/com/marshal.h"

inline constexpr CLSID kBusinessProcessClsid = qv::GuidFrom("033DF9B3-F5CC-4810-84D8-F5FA0E020325");

class CBusinessProcess
    : public CQvSimpleKeyField<CBusinessProcess, CQvBaseBusinessProcess, IBusinessProcess6, &kBusinessProcessClsid>,
      public CAlertableEntityFaces<CBusinessProcess>,
      public IDispatchImpl<ISupportParameterValues>,
      public IDispatchImpl<ISupportTestParameters>,
      public CMailableEntityFace<CBusinessProcess> {
  using Base = CQvSimpleKeyField<CBusinessProcess, CQvBaseBusinessProcess, IBusinessProcess6, &kBusinessProcessClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CBusinessProcess)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IBusinessProcess5, IBusinessProcess6)
    QV_INTERFACE_AS(IBusinessProcess4, IBusinessProcess6)
    QV_INTERFACE_AS(IBusinessProcess3, IBusinessProcess6)
    QV_INTERFACE_AS(IBusinessProcess2, IBusinessProcess6)
    QV_INTERFACE_AS(IBusinessProcess, IBusinessProcess6)
    QV_INTERFACE_AS(ITest, IBusinessProcess6)
    QV_INTERFACE_AS(IBaseFieldExMail, IBusinessProcess6)
    QV_INTERFACE(IAlertable2Dispatch)
    QV_INTERFACE(ISupportParameterValues)
    QV_INTERFACE(ISupportTestParameters)
    QV_INTERFACE_AS(IMailableEntity, IDispatchImpl<IMailableEntity>)
    QV_INTERFACE_AS(IAlertable, IAlertable2)
    QV_INTERFACE(IAlertable2)
    QV_INTERFACE(IFollowUpManager)
    QV_INTERFACE_AGGREGATE(IMarshal, marshaler_)
  QV_INTERFACE_MAP_END()

  CBusinessProcess();
  // The object may be handed between threads as it is: it answers IMarshal
  // with the free-threaded marshaler made with it.
  HRESULT FinalConstruct();
  // The test object answering the test's own members is made with the
  // entity.
  HRESULT AttachEntity(VARIANT vLink, VARIANT vEntity) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- IBaseField / IBaseFieldEx / IBaseFieldExMail -------------------------
  HRESULT Refresh() override;
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override;
  HRESULT get_Attachments(IDispatch** pVal) override;
  // ---- ITest ----------------------------------------------------------------
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", u"TS_NAME", pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", u"TS_NAME", newVal); }
  HRESULT get_Type(BSTR* pVal) override { return GetTextProperty("get_Type", u"TS_TYPE", pVal); }
  HRESULT put_Type(BSTR newVal) override { return PutTextProperty("put_Type", u"TS_TYPE", newVal); }
  HRESULT get_ExecStatus(BSTR* pVal) override { return GetTextProperty("get_ExecStatus", u"TS_EXEC_STATUS", pVal); }
  HRESULT get_DesStepsNum(LONG* pVal) override { return GetNumberProperty("get_DesStepsNum", u"TS_STEPS", pVal); }
  HRESULT get_TemplateTest(VARIANT_BOOL* pVal) override;
  HRESULT put_TemplateTest(VARIANT_BOOL newVal) override;
  HRESULT get_IgnoreDataHiding(VARIANT_BOOL* pVal) override;
  HRESULT put_IgnoreDataHiding(VARIANT_BOOL newVal) override;
  HRESULT CoverRequirement(VARIANT Req, LONG Order, VARIANT_BOOL Recursive, LONG* pOrder) override;
  // ---- IBusinessProcess -------------------------------------------------------
  HRESULT get_BPComponents(IList** pVal) override;
  HRESULT AddBPComponent(IDispatch* pComponent, IDispatch** pBPComponent) override;
  HRESULT DeleteBPComponent(IDispatch* pBPComponent) override;
  HRESULT AddGroup(IBPGroup** ppBPGroup) override;
  HRESULT DeleteGroup(IDispatch* pBPGroup) override;
  HRESULT get_GroupByID(LONG nGroupID, IBPGroup** pVal) override;
  HRESULT get_HtmlScript(BSTR*) override { return E_NOTIMPL; }
  // The history of the test's rows under "BP_TEST".
  HRESULT get_FLCHistory(IDispatch** pVal) override;
  HRESULT get_BPComponentByID(LONG nCompID, IDispatch** pVal) override;
  // The runtime parameters (runtime_params.h): Load makes the test's cache
  // of the ones added from then on, Save stores them.
  HRESULT Load() override;
  HRESULT Save() override;
  HRESULT get_RTParameters(IList** pVal) override;
  HRESULT AddRTParam(IRTParam** pVal) override;
  HRESULT DeleteRTParam(IDispatch* pRTParam) override;
  // The pictures of the flow's components into the local cache, in the
  // background (picture_download.h).
  HRESULT DownloadPictures() override;
  HRESULT DownloadPicturesProgress(LONG* Total, LONG* Current) override;
  HRESULT CancelDownloadPictures() override;
  // ---- IBusinessProcess2 ------------------------------------------------------
  HRESULT get_IsWithFlows(VARIANT_BOOL* pVal) override;
  HRESULT HasDynamicDateParameterValue(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT GetParameterGroups(IList**) override { return E_NOTIMPL; }
  HRESULT LockComponents(VARIANT_BOOL* pVal) override;
  HRESULT UnlockALLComponents() override;
  HRESULT GetRTParamOccurrences(IDispatch* pRTParam, IList** pVal) override;
  // The flow's output parameters: its shadow component's
  // (shadow_component.h). The new one is handed back.
  HRESULT get_FlowOutputParameters(IList** pVal) override;
  HRESULT AddFlowOutputParam(IDispatch* pSrcBPParam, LONG iteration, BSTR Name, IDispatch** ppFlowOutputParam) override;
  HRESULT DeleteFlowOutputParam(IDispatch* pShadowCompParam) override;
  // ---- IBusinessProcess3 ------------------------------------------------------
  HRESULT AlertTestsOnChangeDetected() override;
  HRESULT DeleteChangeDetectionAlert() override;
  HRESULT Unload() override { return S_OK; }
  HRESULT GetShadowComponent(IDispatch** ppShadowComponent) override;
  // ---- IBusinessProcess4 ------------------------------------------------------
  // A new factory of the test's rows whose items post only when told.
  HRESULT get_BPComponentFactory(IDispatch** pVal) override;
  HRESULT GetLastTimestamp(BSTR componentFieldName, BSTR* pVal) override;
  HRESULT get_AreAllComponentsInTestSupportBRPAutomation(VARIANT_BOOL* pVal) override;
  HRESULT ValidateBusinessProcess(BSTR* pVal) override;
  HRESULT GetBPIterParamsUsingTestParameters(IList* testParamIdsList, IList** pVal) override;
  HRESULT get_BPOutputParamFactory(IDispatch** pVal) override;
  // ---- IBusinessProcess5 / IBusinessProcess6 ---------------------------------
  HRESULT GenerateXMLDescription(VARIANT_BOOL ShowDesignSteps, BSTR* pVal) override;
  HRESULT GenerateXMLDescriptionForInstance(VARIANT_BOOL ShowDesignSteps, LONG testInstId, BSTR* pVal) override;
  // ---- ISupportTestParameters / ISupportParameterValues ----------------------
  HRESULT get_TestParameterFactory(IDispatch** pVal) override;
  HRESULT IsTestParametersSupported(VARIANT_BOOL* pVal) override;
  HRESULT get_IsTestClass(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT put_IsTestClass(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT get_ParameterValueFactory(IDispatch** pVal) override;

 private:
  // A failure of a flow member raised again under the test.
  HRESULT RaisedAs(std::u16string_view member, HRESULT hr);
  HRESULT Text(const char* member, BSTR* out, HRESULT (*read)(CQvBaseBusinessProcess&, const CRemApiLinkXPtr&, CBstr&));
  HRESULT Flag(const char* member, VARIANT_BOOL* out,
               HRESULT (*read)(CQvBaseBusinessProcess&, const CRemApiLinkXPtr&, bool&));
  // The test's parameter factory, as the test hands it out.
  HRESULT ParameterFactory(CComPtr<IDispatch>& factory);
  HRESULT XmlDescription(const char* member, VARIANT_BOOL showDesignSteps, LONG instance, BSTR* pVal);
  // The test object over the same entity, made at attach.
  CComPtr<ITest3> test_;
  CComPtr<IUnknown> marshaler_;
};

// Makes the business-process face of a test over its entity (iid one of
// IBusinessProcess .. IBusinessProcess6).
HRESULT MakeBusinessProcessFace(const std::shared_ptr<CQvBaseBusinessProcess>& test, const CRemApiLinkXPtr& link,
                                REFIID iid, void** face);
// Installs, or takes away, the part that gives a test of a business-process
// type its CBusinessProcess faces.
void InstallBusinessProcessPart();
void UninstallBusinessProcessPart();
