#pragma once
// The automation object of a test set: ITestSet4 (with ITestSet to
// ITestSet3) as its own face over the test set's entity, the links, audit
// records, subtype and mail faces, and the wrapper extensions the
// project's extensions offer for test sets (kind 11), asked for whatever
// the class does not have. Each member traces itself and hands the call to
// the entity with the object's link; the field access goes to the test
// set's own field rules (put_Field as a client's put, _put_Field as a
// workflow script's, both traced "put_Field").
#include <vector>

#include "client/entities/test_lab/test_sets/test_set_entity.h"
#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/factory_template/wrapper_extension_kinds.h"
#include "client/framework/shared_entity_faces/wrapper_extensions.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/test_sets.h"

inline constexpr CLSID kTestSetClsid = EntityClasses::TestSet.clsid;

class CTestSet : public CQvSimpleKeyField<CTestSet, CTestSetEntity, ITestSet4, &kTestSetClsid>,
                 public CLinkableEntityFace<CTestSet>,
                 public CAuditableEntityFace<CTestSet>,
                 public CSubtypedEntityFace<CTestSet>,
                 public CMailableEntityFace<CTestSet>,
                 public CWrapperExtensions<CTestSet> {
  using Base = CQvSimpleKeyField<CTestSet, CTestSetEntity, ITestSet4, &kTestSetClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CTestSet)
    QV_INTERFACE(_IBaseField)
    QV_INTERFACE_AS(IBaseField, ITestSet4)
    QV_INTERFACE_AS(IBaseFieldEx, ITestSet4)
    QV_INTERFACE_AS(ITestSet, ITestSet4)
    QV_INTERFACE_AS(ITestSet2, ITestSet4)
    QV_INTERFACE_AS(ITestSet3, ITestSet4)
    QV_INTERFACE(ITestSet4)
    QV_INTERFACE_AS(IObjectLockingSupport, ITestSet4)
    QV_INTERFACE_AS(IObjectLockingSupport2, IBaseField4)
    QV_INTERFACE(ILinkable)
    QV_INTERFACE(IAuditable)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE(IBaseField3)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(ISubtypedEntity)
    QV_INTERFACE(_IBaseFieldInternal2)
    QV_INTERFACE(IMailableEntity)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AGGREGATE_BLIND(extensionQuery_)
  QV_INTERFACE_MAP_END()

  // kind: the wrapper extension kind of the test sets' factory class.
  explicit CTestSet(LONG kind);

  static const CBstr& HasLinkageColumn();

  // The extensions are made once, when the factory attaches the entity.
  HRESULT AttachEntity(VARIANT vLink, VARIANT vEntity) override;

  // ---- IBaseField / _IBaseField: the test set's field rules --------------
  HRESULT get_Field(BSTR fieldName, VARIANT* value) override;
  HRESULT put_Field(BSTR fieldName, VARIANT value) override;
  HRESULT _put_Field(BSTR FieldName, VARIANT Value, VARIANT_BOOL Trusted) override;

  // ---- ITestSet -------------------------------------------------------------
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Status(BSTR* pVal) override;
  HRESULT put_Status(BSTR newVal) override;
  HRESULT get_TSTestFactory(IDispatch** pVal) override;
  HRESULT get_ConditionFactory(IDispatch** pVal) override;
  HRESULT BuildSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter,
                            VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildProgressGraph(BSTR GroupByField, BSTR SumOfField, LONG MajorSkip, LONG MinorSkip, LONG MaxCols,
                             VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                             IDispatch** pGraph) override;
  HRESULT BuildTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                          VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  // Succeeds with no graph (pGraph null).
  HRESULT BuildPerfGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                         VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT StartExecution(BSTR ServerName, IDispatch** Scheduler) override;
  HRESULT PurgeExecutions() override;
  HRESULT ResetTestSet(VARIANT_BOOL DeleteRuns) override;
  HRESULT get_ExecEventNotifyByMailSettings(IDispatch** pVal) override;
  HRESULT get_ExecutionSettings(IDispatch** pVal) override;
  HRESULT get_TestDefaultExecutionSettings(IDispatch** pVal) override;
  HRESULT CheckTestInstances(BSTR TestIDs, BSTR* pVal) override;
  HRESULT get_TestSetFolder(VARIANT* pNode) override;
  HRESULT put_TestSetFolder(VARIANT newVal) override;
  HRESULT BuildProgressGraphEx(BSTR GroupByField, BSTR SumOfField, LONG ByHistory, LONG MajorSkip, LONG MinorSkip,
                               LONG MaxCols, VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                               VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  // ---- ITestSet2 / ITestSet3 / ITestSet4 ------------------------------------
  HRESULT get_ExecutionReportSettings(IDispatch** pVal) override;
  HRESULT get_FolderId(LONG* pVal) override;
  HRESULT StartExecutionEx(BSTR ServerName, LONG testExecutionId, IDispatch** Scheduler) override;

  // ---- ISupportErrorInfo ----------------------------------------------------
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 protected:
  const std::vector<IDispatch*>* LateFaces() override { return &ExtensionDispatches(); }

 private:
  // The progress graph of BuildProgressGraph and BuildProgressGraphEx.
  HRESULT ProgressGraph(const char* member, BSTR GroupByField, BSTR SumOfField, const VARIANT& Filter,
                        const VARIANT& FRDate, VARIANT_BOOL ShowFullPath, IDispatch** pGraph);
  // A new settings object of the test set: its own execution settings
  // (kind 2), its instances' defaults (kind 1), its event mail or its
  // execution report (each filled from its stored text).
  enum class SettingsKind { kOwnExecution, kInstanceDefaults, kMail, kReport };
  HRESULT SettingsObject(const char* member, SettingsKind kind, IDispatch** pVal);
  // StartExecution and StartExecutionEx, through the installed start.
  HRESULT Start(const char* member, BSTR ServerName, LONG testExecutionId, IDispatch** Scheduler);

  const LONG kind_;
};
