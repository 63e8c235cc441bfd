#pragma once
// CStep: the automation object of a run step over its entity
// (CQvBaseStep). Late-bound clients know its faces at these positions,
// which the class registers in this order: IStep2 (0), ILinkable,
// IBaseField2, IBaseField3, IBaseField4. Its identity is IStep; it has no
// mail, audit or subtype face.
#include "client/entities/test_lab/run_steps/step_entity.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/run_steps.h"

inline constexpr CLSID kStepClsid = EntityClasses::Step.clsid;

class CStep : public CQvSimpleKeyField<CStep, CQvBaseStep, IStep2, &kStepClsid>, public CLinkableEntityFace<CStep> {
  using Base = CQvSimpleKeyField<CStep, CQvBaseStep, IStep2, &kStepClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CStep)
    QV_INTERFACE_AS(IStep, IStep2)
    QV_INTERFACE(IStep2)
    QV_INTERFACE(_IBaseField)
    QV_INTERFACE_AS(IBaseField, IStep2)
    QV_INTERFACE_AS(IBaseFieldEx, IStep2)
    QV_INTERFACE(ILinkable)
    QV_INTERFACE(IBaseField2)
    QV_INTERFACE(IBaseField3)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IStep2)
    QV_INTERFACE_AS(IObjectLockingSupport2, IBaseField4)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  CStep();

  static const CBstr& HasLinkageColumn();

  // ---- IStep ------------------------------------------------------------------
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Status(BSTR* pVal) override;
  // Stamps the execution date and time when the status changes.
  HRESULT put_Status(BSTR newVal) override;
  HRESULT get_TestSource(LONG* pVal) override;
  HRESULT get_DesignStepSource(LONG* pVal) override;
  // S_OK while the step is new; S_FALSE, nothing kept, once posted.
  HRESULT put_CreationMode(SHORT newVal) override;
  // ---- IStep2 -----------------------------------------------------------------
  HRESULT get_BPStepParamFactory(IDispatch** pVal) override;
  HRESULT get_Run(IDispatch** pVal) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
};
