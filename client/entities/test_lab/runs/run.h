#pragma once
// CRun: the automation object of a run over its entity (CQvBaseRun).
// Late-bound clients know its faces at these positions, which the class
// registers in this order: IRun5 (0), ILinkable, IAuditable, IBaseField2,
// IBaseField3, IBaseField4, IMailableEntity, ISupportParameterValues,
// ISubtypedEntity, ISupportResults. A run has follow-ups but no alerts;
// it answers ISupportResults only when its subtype's attribute
// "ks.nb.run.support-results" is "Y". It takes part in its factory's lock
// of a whole list, and an interface the class lacks is offered to the
// wrapper extensions of kind 8.
#include <vector>

#include "client/entities/test_lab/runs/run_entity.h"
#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/entity_object/entity_batch_lock.h"
#include "client/framework/shared_entity_faces/wrapper_extensions.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/runs.h"
#include "client/idl/test_plan.h"

inline constexpr CLSID kRunClsid = EntityClasses::Run.clsid;

class CRun : public CQvSimpleKeyField<CRun, CQvBaseRun, IRun5, &kRunClsid>,
             public CLinkableEntityFace<CRun>,
             public CAuditableEntityFace<CRun>,
             public CMailableEntityFace<CRun>,
             public IDispatchImpl<ISupportParameterValues>,
             public CSubtypedEntityFace<CRun>,
             public IDispatchImpl<ISupportResults>,
             public IFollowUpManager,
             public CEntitySupportBatchLockFace<CRun>,
             public CWrapperExtensions<CRun> {
  using Base = CQvSimpleKeyField<CRun, CQvBaseRun, IRun5, &kRunClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CRun)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IRun, IRun5)
    QV_INTERFACE_AS(IRun2, IRun5)
    QV_INTERFACE_AS(IRun3, IRun5)
    QV_INTERFACE_AS(IRun4, IRun5)
    QV_INTERFACE(ILinkable)
    QV_INTERFACE(IAuditable)
    QV_INTERFACE_AS(IMailableEntity, IDispatchImpl<IMailableEntity>)
    QV_INTERFACE(ISupportParameterValues)
    QV_INTERFACE_AS(ISubtypedEntity, IDispatchImpl<ISubtypedEntity>)
    QV_INTERFACE(IFollowUpManager)
    QV_INTERFACE(_IEntitySupportBatchLock)
    QV_INTERFACE_AGGREGATE(ISupportResults, resultsGate_)
    QV_INTERFACE_AGGREGATE_BLIND(extensionQuery_)
  QV_INTERFACE_MAP_END()

  // kind: the wrapper extension kind of the factory's class.
  explicit CRun(LONG kind);

  static const CBstr& HasLinkageColumn();
  // The extensions are made when the factory attaches the entity.
  HRESULT AttachEntity(VARIANT vLink, VARIANT vEntity) override;

  // ---- IRun -------------------------------------------------------------------
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Status(BSTR* pVal) override;
  HRESULT put_Status(BSTR newVal) override;
  HRESULT get_TestId(LONG* pVal) override;
  HRESULT get_TestSetID(LONG* pVal) override;
  HRESULT get_TestInstance(LONG* pVal) override;
  HRESULT get_ResultLocation(BSTR* pVal) override;
  HRESULT get_StepFactory(IDispatch** pVal) override;
  HRESULT get_ExtendedStorage(IDispatch** pVal) override;
  HRESULT CopyDesignSteps() override;
  HRESULT CopyStepsToTest() override;
  HRESULT get_Params(LONG SourceMode, IDispatch** pVal) override;
  HRESULT ResolveStepsParameters(VARIANT_BOOL UpdateLocalCache) override;
  HRESULT CancelRun() override;
  // ---- IRun2 .. IRun5 ----------------------------------------------------------
  HRESULT get_TestInstanceID(LONG* pVal) override;
  HRESULT get_BPStepParamFactory(IDispatch** pVal) override;
  HRESULT get_RunIterationsParamsValues(BSTR* pVal) override;
  HRESULT put_RunIterationsParamsValues(BSTR newVal) override;
  HRESULT get_RunCriterionFactory(IDispatch** pVal) override;
  HRESULT get_RunIterationFactory(IDispatch** pVal) override;
  HRESULT CreateBptRunSteps(VARIANT_BOOL shouldCreateComponentDesignSteps) override;
  // The run's storage with its folder where the asset cache keeps runs;
  // shared with ExtendedStorage, whichever is asked first.
  HRESULT get_ExtendedStorageEx(IDispatch** pVal) override;
  // ---- ISupportParameterValues / ISupportResults ---------------------------------
  HRESULT get_ParameterValueFactory(IDispatch** pVal) override;
  HRESULT get_ResultFactory(IDispatch** pVal) override;
  // ---- IFollowUpManager ------------------------------------------------------------
  HRESULT GetFollowUp(DATE* FollowUpDate, BSTR* Description) override;
  HRESULT SetFollowUp(DATE FollowUpDate, BSTR Description) override;
  HRESULT CancelFollowUp() override;
  HRESULT HasFollowUp(BOOL* pResult) override;
  HRESULT IsFollowUpOverdue(BOOL* pResult) override;

  // The copy request of the run's steps (not an automation member).
  virtual HRESULT PrepareCopyDesignStepsRequest(CFrec& record);

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 protected:
  const std::vector<IDispatch*>* LateFaces() override { return &ExtensionDispatches(); }

 private:
  // Hands out ISupportResults while the run's subtype says it has results.
  class CResultsGate final : public IUnknown {
   public:
    explicit CResultsGate(CRun& owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

   private:
    CRun& owner_;
  };
  // S_OK with the answer, or the failure to read the subtype.
  HRESULT SupportsResults(bool& supported);
  template <class Out, class Call>
  HRESULT WithEntity(const char* member, Out* out, Call call);
  template <class Call>
  HRESULT Run(const char* member, Call call);

  CResultsGate gate_{*this};
  IUnknown* const resultsGate_ = &gate_;
  const LONG kind_;
};
