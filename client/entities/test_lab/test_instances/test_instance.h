#pragma once
// CTSTest: the automation object of a test instance over its entity
// (CQvBaseTSTest). Late-bound clients know its faces at these positions,
// which the class registers in this order: ITSTest4 (0), ILinkable,
// ICoverable, IBaseField2, IBaseField3, IBaseField4, IAlertable2Dispatch,
// ISupportParameterValues, ISubtypedEntity, IMailableEntity. It takes part
// in its factory's lock of a whole list (_IEntitySupportBatchLock), and an
// interface the class lacks is offered to the wrapper extensions of kind
// 12.
//
// The test and configuration it shows are read once per entity: their
// ids are cached in the entity (atomics, shared by every automation object
// of the instance) and read from their columns only while negative.
#include <vector>

#include "client/entities/test_lab/test_instances/test_instance_entity.h"
#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/entity_object/entity_batch_lock.h"
#include "client/framework/shared_entity_faces/wrapper_extensions.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/test_instances.h"
#include "client/idl/test_plan.h"

inline constexpr CLSID kTSTestClsid = EntityClasses::TSTest.clsid;

class CTSTest : public CQvSimpleKeyField<CTSTest, CQvBaseTSTest, ITSTest4, &kTSTestClsid>,
                public CLinkableEntityFace<CTSTest>,
                public IDispatchImpl<ICoverable>,
                public CAlertableEntityFaces<CTSTest>,
                public IDispatchImpl<ISupportParameterValues>,
                public CSubtypedEntityFace<CTSTest>,
                public CMailableEntityFace<CTSTest>,
                public CEntitySupportBatchLockFace<CTSTest>,
                public CWrapperExtensions<CTSTest> {
  using Base = CQvSimpleKeyField<CTSTest, CQvBaseTSTest, ITSTest4, &kTSTestClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CTSTest)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(ITSTest, ITSTest4)
    QV_INTERFACE_AS(ITSTest2, ITSTest4)
    QV_INTERFACE_AS(ITSTest3, ITSTest4)
    QV_INTERFACE(ILinkable)
    QV_INTERFACE(ICoverable)
    QV_INTERFACE_AS(IAlertable, IAlertable2)
    QV_INTERFACE(IAlertable2)
    QV_INTERFACE(IFollowUpManager)
    QV_INTERFACE(ISupportParameterValues)
    QV_INTERFACE(IAlertable2Dispatch)
    QV_INTERFACE_AS(ISubtypedEntity, IDispatchImpl<ISubtypedEntity>)
    QV_INTERFACE_AS(IMailableEntity, IDispatchImpl<IMailableEntity>)
    QV_INTERFACE(_IEntitySupportBatchLock)
    QV_INTERFACE_AGGREGATE_BLIND(extensionQuery_)
  QV_INTERFACE_MAP_END()

  // kind: the wrapper extension kind of the factory's class.
  explicit CTSTest(LONG kind);

  static const CBstr& HasLinkageColumn();
  // The extensions are made when the factory attaches the entity.
  HRESULT AttachEntity(VARIANT vLink, VARIANT vEntity) override;

  // ---- IBaseField -------------------------------------------------------------
  // The ID as its decimal text.
  HRESULT get_ID(VARIANT* id) override;
  // The server keeps an instance's history under its planning test too,
  // which the history object names as its second key. A new instance has
  // none: S_FALSE and no object.
  HRESULT get_History(IDispatch** pVal) override;

  // ---- ITSTest ----------------------------------------------------------------
  HRESULT get_Status(BSTR* pVal) override;
  HRESULT put_Status(BSTR newVal) override;
  HRESULT get_RunFactory(IDispatch** pVal) override;
  HRESULT get_Test(IDispatch** pVal) override;
  HRESULT get_HostName(BSTR* pVal) override;
  HRESULT put_HostName(BSTR newVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_Type(BSTR* pVal) override;
  HRESULT get_HasSteps(VARIANT_BOOL* pVal) override;
  HRESULT get_ExecutionParams(BSTR* pVal) override;
  HRESULT put_ExecutionParams(BSTR newVal) override;
  HRESULT get_LastRun(IDispatch** pVal) override;
  HRESULT get_Params(IDispatch** pVal) override;
  HRESULT get_ExecutionSettings(IDispatch** pVal) override;
  HRESULT get_TestId(VARIANT* pVal) override;
  HRESULT get_Instance(LONG* pVal) override;
  HRESULT get_TestName(BSTR* pVal) override;
  HRESULT get_TestSet(IDispatch** pVal) override;
  // ---- ITSTest2 / ITSTest3 / ITSTest4 -------------------------------------------
  HRESULT get_HasCoverage(VARIANT_BOOL* pVal) override;
  HRESULT GenerateXMLDescription(VARIANT_BOOL ShowDesignSteps, BSTR* pVal) override;
  HRESULT get_TestConfiguration(IDispatch** pVal) override;
  HRESULT GenerateTestConfiguration(BSTR testConfigurationName, LONG* pVal) override;
  HRESULT get_SubjectId(LONG* pVal) override;
  // ---- ICoverable -------------------------------------------------------------
  HRESULT CoverRequirementEx(VARIANT Req, VARIANT RequirementFilter, VARIANT_BOOL Recursive) override;
  HRESULT get_CoverageFactory(IDispatch** pVal) override;
  // ---- ISupportParameterValues --------------------------------------------------
  HRESULT get_ParameterValueFactory(IDispatch** pVal) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 protected:
  const std::vector<IDispatch*>* LateFaces() override { return &ExtensionDispatches(); }

 private:
  // get_Test and get_TestConfiguration: the cached id, read from its
  // column while negative, then the entity of that id in the table.
  HRESULT RelatedEntity(const char* member, std::atomic<LONG>& cache, const CBstr& column, const CBstr& table,
                        IDispatch** entity);
  const LONG kind_;
};
