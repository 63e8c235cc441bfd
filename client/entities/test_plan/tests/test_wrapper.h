#pragma once
// CTest: the automation object of a planning test over its entity
// (CQvBaseBusinessProcess). Late-bound clients know its faces at these
// positions, which the class registers in this order: ITest3 (0), ILinkable,
// IAuditable, ICoverable (3), IBaseField2, IBaseField3, IBaseField4,
// IAlertable2Dispatch, IVersionedEntity, IBaselinedEntity,
// ISupportAssetRelations3 (10), ISupportAssets, ISupportAssetRepositoryItems,
// ISupportTestParameters, ISupportParameterValues, ISubtypedEntity (15),
// ISupportDataRelation, IMailableEntity.
//
// An interface the class lacks is offered to the test's business-process
// part (for a test of that type), then to the wrapper extensions of kind
// 10. The test's coverage is its coverage part's, its assets the asset
// service's, its history, attachments and audit the records service's.
#include <memory>
#include <vector>

#include "client/entities/test_plan/tests/test_entity.h"
#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/shared_entity_faces/wrapper_extensions.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/test_plan.h"

inline constexpr CLSID kTestClsid = EntityClasses::Test.clsid;

class CTest;

// Answers the business-process faces of the test for its QueryInterface.
class CTestBusinessProcessQuery final : public IUnknown {
 public:
  explicit CTestBusinessProcessQuery(CTest& test) : test_(test) {}
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

 private:
  CTest& test_;
};

class CTest : public CQvSimpleKeyField<CTest, CQvBaseBusinessProcess, ITest3, &kTestClsid>,
              public CLinkableEntityFace<CTest>,
              public CAuditableEntityFace<CTest>,
              public IDispatchImpl<ICoverable>,
              public CAlertableEntityFaces<CTest>,
              public IDispatchImpl<IVersionedEntity>,
              public IDispatchImpl<IBaselinedEntity>,
              public IDispatchImpl<ISupportAssetRelations3>,
              public IDispatchImpl<ISupportAssets>,
              public IDispatchImpl<ISupportAssetRepositoryItems>,
              public IDispatchImpl<ISupportTestParameters>,
              public IDispatchImpl<ISupportParameterValues>,
              public CSubtypedEntityFace<CTest>,
              public IDispatchImpl<ISupportDataRelation>,
              public CMailableEntityFace<CTest>,
              public CWrapperExtensions<CTest> {
  using Base = CQvSimpleKeyField<CTest, CQvBaseBusinessProcess, ITest3, &kTestClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CTest)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IBaseFieldExMail, ITest3)
    QV_INTERFACE_AS(ITest, ITest3)
    QV_INTERFACE_AS(ITest2, ITest3)
    QV_INTERFACE(ILinkable)
    QV_INTERFACE(IAuditable)
    QV_INTERFACE(ICoverable)
    QV_INTERFACE_AS(IAlertable, IAlertable2)
    QV_INTERFACE(IAlertable2)
    QV_INTERFACE(IFollowUpManager)
    QV_INTERFACE(IAlertable2Dispatch)
    QV_INTERFACE(IVersionedEntity)
    QV_INTERFACE(IBaselinedEntity)
    QV_INTERFACE_AS(ISupportAssetRelations, ISupportAssetRelations3)
    QV_INTERFACE_AS(ISupportAssetRelations2, ISupportAssetRelations3)
    QV_INTERFACE(ISupportAssetRelations3)
    QV_INTERFACE(ISupportAssets)
    QV_INTERFACE(ISupportAssetRepositoryItems)
    QV_INTERFACE(ISupportTestParameters)
    QV_INTERFACE(ISupportParameterValues)
    QV_INTERFACE_AS(ISubtypedEntity, IDispatchImpl<ISubtypedEntity>)
    QV_INTERFACE(ISupportDataRelation)
    QV_INTERFACE_AS(IMailableEntity, IDispatchImpl<IMailableEntity>)
    QV_INTERFACE_AGGREGATE_BLIND(businessProcessQuery_)
    QV_INTERFACE_AGGREGATE_BLIND(extensionQuery_)
  QV_INTERFACE_MAP_END()

  // kind: the wrapper extension kind of the factory's class.
  explicit CTest(LONG kind);

  static const CBstr& HasLinkageColumn();
  // The extensions are made when the factory attaches the entity.
  HRESULT AttachEntity(VARIANT vLink, VARIANT vEntity) override;
  // The business-process face of the test for iid: E_NOINTERFACE for a
  // test of another type, or when iid is none of those faces.
  HRESULT BusinessProcessFace(REFIID iid, void** face);

  // ---- IBaseField / IBaseFieldEx / IBaseFieldExMail -------------------------
  HRESULT Refresh() override;
  HRESULT Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) override;
  // A new factory of the test's attachments; while the test is checked out
  // they lie in its check-out folder.
  HRESULT get_Attachments(IDispatch** pVal) override;
  // ---- ITest ----------------------------------------------------------------
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", u"TS_NAME", pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", u"TS_NAME", newVal); }
  HRESULT get_Type(BSTR* pVal) override { return GetTextProperty("get_Type", u"TS_TYPE", pVal); }
  HRESULT put_Type(BSTR newVal) override { return PutTextProperty("put_Type", u"TS_TYPE", newVal); }
  HRESULT get_ExecStatus(BSTR* pVal) override { return GetTextProperty("get_ExecStatus", u"TS_EXEC_STATUS", pVal); }
  HRESULT get_DesStepsNum(LONG* pVal) override { return GetNumberProperty("get_DesStepsNum", u"TS_STEPS", pVal); }
  HRESULT get_TemplateTest(VARIANT_BOOL* pVal) override {
    return GetFlagProperty("get_TemplateTest", u"TS_TEMPLATE", pVal);
  }
  HRESULT put_TemplateTest(VARIANT_BOOL newVal) override;
  HRESULT get_IgnoreDataHiding(VARIANT_BOOL* pVal) override;
  HRESULT put_IgnoreDataHiding(VARIANT_BOOL newVal) override;
  HRESULT CoverRequirement(VARIANT Req, LONG Order, VARIANT_BOOL Recursive, LONG* pOrder) override;
  // ---- ITest2 / ITest3 --------------------------------------------------------
  HRESULT get_HasCriteria(VARIANT_BOOL* pVal) override {
    return GetFlagProperty("get_HasCriteria", u"TS_HAS_CRITERIA", pVal);
  }
  HRESULT get_NumOfConfigurations(LONG* pVal) override;
  HRESULT get_QueryBusinessProcessInterface(IUnknown** ppVal) override;
  HRESULT get_FolderId(LONG* pVal) override { return GetNumberProperty("get_FolderId", u"TS_SUBJECT", pVal); }
  // A new factory of the test's design steps at every request.
  HRESULT get_DesignStepFactory(IDispatch** pVal) override {
    return OwnedFactory("get_DesignStepFactory", u"CDesignStepFactory", pVal);
  }
  // The version-control subsystem's object of the test; none (S_FALSE)
  // while the project keeps no versions or the test is not in them.
  HRESULT get_VCS(IDispatch** ppVal) override;
  // A new storage of the test's files at every request.
  HRESULT get_ExtendedStorage(IDispatch** pVal) override;
  // ---- paths, coverage, runs and related factories (test_wrapper_related.cpp)
  HRESULT get_FullPath(BSTR* pVal) override;
  HRESULT get_FullPathEx(VARIANT_BOOL Original, BSTR* pVal) override;
  // Through the test's coverage part (REGDB_E_CLASSNOTREG until installed).
  HRESULT RemoveCoverage(VARIANT Req) override;
  HRESULT GetCoverList(IList** pList) override;
  HRESULT get_HasCoverage(VARIANT_BOOL* pVal) override;
  HRESULT get_LastRun(IDispatch** pVal) override;
  HRESULT get_ExecDate(DATE* pVal) override;
  HRESULT get_Params(IDispatch** pVal) override;
  HRESULT get_HasParam(VARIANT_BOOL* pVal) override;
  HRESULT get_CheckoutPathIfExist(BSTR* pVal) override;
  // A new factory of the test's criteria, or configurations, at every
  // request.
  HRESULT get_TestCriterionFactory(IDispatch** pVal) override {
    return OwnedFactory("get_TestCriterionFactory", u"CTestCriterionFactory", pVal);
  }
  HRESULT get_TestConfigFactory(IDispatch** pVal) override {
    return OwnedFactory("get_TestConfigFactory", u"CTestConfigFactory", pVal);
  }
  // ---- IBaselinedEntity -------------------------------------------------------
  HRESULT get_Baselines(IList** pList) override;
  // ---- ICoverable -------------------------------------------------------------
  HRESULT CoverRequirementEx(VARIANT Req, VARIANT RequirementFilter, VARIANT_BOOL Recursive) override;
  HRESULT get_CoverageFactory(IDispatch** pVal) override;
  // ---- IVersionedEntity -------------------------------------------------------
  HRESULT get_VersionNumber(LONG* pVal) override;
  HRESULT get_IsViewOnly(VARIANT_BOOL* pVal) override;
  HRESULT get_VC(IDispatch** pVal) override;
  HRESULT get_VersionData(IDispatch** pVal) override;
  // ---- ISupportAssetRelations3 / ISupportAssets / ISupportAssetRepositoryItems
  HRESULT get_AssetRelationFactory(IDispatch** pVal) override;
  HRESULT Download(BSTR Condition, LONG FilterMask, BSTR* pDownloadInfoXml) override;
  HRESULT get_Using(IList** pVal) override;
  HRESULT get_UsedBy(IList** pVal) override;
  HRESULT get_ContainsBrokenRelation(VARIANT_BOOL* pVal) override;
  HRESULT HasDependencies(VARIANT_BOOL NeedRefresh, DEPENDENCIES_TYPE* pVal) override;
  HRESULT GetEntityStorageSize(BSTR Condition, LONG FilterMask, LONG* pTotalSize) override;
  HRESULT get_UserAssetFactory(IDispatch** pVal) override;
  HRESULT get_ServerRepositoryPath(BSTR* pVal) override;
  HRESULT get_ClientRepositoryPath(BSTR* pVal) override;
  HRESULT get_AssetRepositoryItemFactory(IDispatch** pVal) override;
  // ---- ISupportTestParameters / ISupportParameterValues ----------------------
  HRESULT get_TestParameterFactory(IDispatch** pVal) override;
  HRESULT IsTestParametersSupported(VARIANT_BOOL* pVal) override;
  HRESULT get_IsTestClass(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT put_IsTestClass(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT get_ParameterValueFactory(IDispatch** pVal) override;
  // ---- ISupportDataRelation ---------------------------------------------------
  // The test's own relation with its data resource; a test has no owner
  // to ask for one (E_NOTIMPL).
  HRESULT CreateDataRelation(LONG ResourceId, VARIANT DataMapping, IDispatch** pRel) override;
  HRESULT GetDataRelation(BSTR, IDispatch** pRel) override {
    if (pRel) *pRel = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetActiveDataRelation(IDispatch** pRel) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 protected:
  const std::vector<IDispatch*>* LateFaces() override { return &ExtensionDispatches(); }

 private:
  // The factory of a class owned by the test (its parameters, their
  // values): bound under the test's type and key.
  HRESULT OwnedFactory(const char* member, std::u16string_view factoryClass, IDispatch** factory);
  // The version the entity shows when it is a stored version or a
  // baseline's; false for the test as it is.
  bool ShownVersion(LONG& version);

  const LONG kind_;
  CTestBusinessProcessQuery businessProcess_{*this};
  IUnknown* const businessProcessQuery_ = &businessProcess_;
};
