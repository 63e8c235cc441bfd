#pragma once
// TestConfig: the automation object of a test configuration
// (TestConfigBase): ITestConfig as its own face (on IBaseFieldExMail: its
// history, attachments and mail), then the template's IBaseField2 to
// IBaseField4, ISupportAssetRelations3, IAuditable, ILinkable,
// ISupportParameterValues, ISupportDataRelation and IMailableEntity,
// registered for late binding in this order.
// The assets are the asset service's (REGDB_E_CLASSNOTREG until the
// library subsystem installs it). A configuration keeps no follow-up and no
// links of its own: IFollowUpManager and ILinkable are answered, and every
// member of theirs is E_NOTIMPL without a trace record.
#include "client/entities/test_plan/test_configs/test_config_entity.h"
#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/entity_ex_faces.h"
#include "client/idl/test_configs.h"
#include "client/idl/test_plan.h"

inline constexpr CLSID kTestConfigClsid = EntityClasses::TestConfig.clsid;

class TestConfig : public CQvDependentField<TestConfig, TestConfigBase, ITestConfig, &kTestConfigClsid>,
                   public IDispatchImpl<ISupportParameterValues>,
                   public IDispatchImpl<ISupportDataRelation>,
                   public IDispatchImpl<ISupportAssetRelations3>,
                   public IDispatchImpl<ILinkable>,
                   public CAuditableEntityFace<TestConfig>,
                   public CMailableEntityFace<TestConfig>,
                   public IFollowUpManager {
  using Base = CQvDependentField<TestConfig, TestConfigBase, ITestConfig, &kTestConfigClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(TestConfig)
    QV_INTERFACE_AS(IBaseFieldExMail, ITestConfig)
    QV_INTERFACE_AS(IBaseFieldEx, ITestConfig)
    QV_INTERFACE(IAuditable)
    QV_INTERFACE_AS(IMailableEntity, IDispatchImpl<IMailableEntity>)
    QV_INTERFACE(ISupportParameterValues)
    QV_INTERFACE(ISupportDataRelation)
    QV_INTERFACE_AS(ISupportAssetRelations, ISupportAssetRelations3)
    QV_INTERFACE_AS(ISupportAssetRelations2, ISupportAssetRelations3)
    QV_INTERFACE(ISupportAssetRelations3)
    QV_INTERFACE(ILinkable)
    QV_INTERFACE(IFollowUpManager)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  TestConfig();

  // IBaseFieldExMail's and IMailableEntity's Mail are one.
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override;

  // ---- ITestConfig ------------------------------------------------------------
  HRESULT get_TestId(LONG* pVal) override { return GetNumberProperty("get_TestId", CBstr(u"TSC_TEST_ID"), pVal); }
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"TSC_NAME"), pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"TSC_NAME"), newVal); }
  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"TSC_DESC"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"TSC_DESC"), newVal);
  }
  HRESULT get_ExecStatus(BSTR* pVal) override {
    return GetTextProperty("get_ExecStatus", CBstr(u"TSC_EXEC_STATUS"), pVal);
  }
  HRESULT put_ExecStatus(BSTR newVal) override {
    return PutTextProperty("put_ExecStatus", CBstr(u"TSC_EXEC_STATUS"), newVal);
  }
  HRESULT get_CreatedBy(BSTR* pVal) override {
    return GetTextProperty("get_CreatedBy", CBstr(u"TSC_CREATED_BY"), pVal);
  }
  HRESULT get_CreationDate(DATE* pVal) override;
  HRESULT get_HasCoverage(VARIANT_BOOL* pVal) override;
  HRESULT get_Filtering(BSTR* pVal) override {
    return GetTextProperty("get_Filtering", CBstr(u"TSC_DATA_FILTERING"), pVal);
  }
  HRESULT put_Filtering(BSTR newVal) override {
    return PutTextProperty("put_Filtering", CBstr(u"TSC_DATA_FILTERING"), newVal);
  }
  HRESULT get_TheDataUsage(LONG* pVal) override {
    return GetNumberProperty("get_TheDataUsage", CBstr(u"TSC_DATA_STATE"), pVal);
  }
  HRESULT put_TheDataUsage(LONG newVal) override;
  // No ids (a missing, empty or null argument) resets them all.
  HRESULT ResetSelectedInstancesParameters(VARIANT ParameterIds) override;
  // ---- ISupportParameterValues --------------------------------------------------
  HRESULT get_ParameterValueFactory(IDispatch** pVal) override;
  // ---- ISupportDataRelation -----------------------------------------------------
  HRESULT CreateDataRelation(LONG ResourceId, VARIANT DataMapping, IDispatch** pRel) override;
  HRESULT GetDataRelation(BSTR OwnerType, IDispatch** pRel) override;
  HRESULT GetActiveDataRelation(IDispatch** pRel) override;
  // ---- ISupportAssetRelations3 ----------------------------------------------------
  HRESULT get_AssetRelationFactory(IDispatch** pVal) override;
  HRESULT Download(BSTR Condition, LONG FilterMask, BSTR* pDownloadInfoXml) override;
  HRESULT get_Using(IList** pVal) override;
  HRESULT get_UsedBy(IList** pVal) override;
  HRESULT get_ContainsBrokenRelation(VARIANT_BOOL* pVal) override;
  HRESULT HasDependencies(VARIANT_BOOL NeedRefresh, DEPENDENCIES_TYPE* pVal) override;
  // The storage size is served for tests only.
  HRESULT GetEntityStorageSize(BSTR Condition, LONG FilterMask, LONG* pTotalSize) override;

  // ---- ILinkable ------------------------------------------------------------------
  HRESULT get_BugLinkFactory(IDispatch** pVal) override { return NotServed(pVal, nullptr); }
  HRESULT get_LinkFactory(IDispatch** pVal) override { return NotServed(pVal, nullptr); }
  HRESULT get_HasLinkage(VARIANT_BOOL* pVal) override { return NotServed(pVal, VARIANT_FALSE); }
  HRESULT get_HasOthersLinkage(VARIANT_BOOL* pVal) override { return NotServed(pVal, VARIANT_FALSE); }
  // ---- IFollowUpManager -----------------------------------------------------------
  HRESULT GetFollowUp(DATE* FollowUpDate, BSTR* Description) override {
    NotServed(Description, BSTR{});
    return NotServed(FollowUpDate, DATE{});
  }
  HRESULT SetFollowUp(DATE, BSTR) override { return E_NOTIMPL; }
  HRESULT CancelFollowUp() override { return E_NOTIMPL; }
  HRESULT HasFollowUp(BOOL* pResult) override { return NotServed(pResult, FALSE); }
  HRESULT IsFollowUpOverdue(BOOL* pResult) override { return NotServed(pResult, FALSE); }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  // An out slot must not keep what the caller left in it.
  template <class T, class V>
  static HRESULT NotServed(T* out, V empty) {
    if (out) *out = empty;
    return E_NOTIMPL;
  }
};
