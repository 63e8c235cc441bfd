#pragma once
// CBaseline: the automation object of a baseline: the entity faces with
// IBaseline (on IBaseFieldEx) as its own face, its audit records, and the
// baseline as a leaf of the library tree below its library (ISysTreeNode2,
// type 9).
#include "client/entities/libraries/baselines/baseline_entity.h"
#include "client/framework/automation_wrappers/base_field_faces.h"
#include "client/framework/automation_wrappers/extended_entity_faces.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/libraries.h"

inline constexpr CLSID kBaselineClsid = EntityClasses::Baseline.clsid;

class CBaseline : public CQvChildField<CBaseline, CQvBaseBaseline, IBaseline, &kBaselineClsid>,
                  public CAuditableEntityFace<CBaseline> {
  using Base = CQvChildField<CBaseline, CQvBaseBaseline, IBaseline, &kBaselineClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CBaseline)
    QV_INTERFACE_AS(IBaseField, IBaseline)
    QV_INTERFACE_AS(IBaseFieldEx, IBaseline)
    QV_BASE_FIELD_FACES()
    QV_INTERFACE(IBaseline)
    QV_INTERFACE_AS(IStringRepresentation, IDispatchImpl<IStringRepresentation>)
    QV_INTERFACE(IAuditable)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IObjectLockingSupport, IBaseline)
    QV_INTERFACE_AS(ISysTreeNode, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE_AS(ISysTreeNode2, IDispatchImpl<ISysTreeNode2>)
    QV_INTERFACE(IBaseField4)
    QV_INTERFACE_CHAIN(Base)
  QV_INTERFACE_MAP_END()

  CBaseline() { RegisterDualFace(static_cast<IDispatchImpl<IAuditable>*>(this)); }

  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"BL_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"BL_DESCRIPTION"), newVal);
  }
  HRESULT get_CreatorUser(BSTR* pVal) override {
    return GetTextProperty("get_CreatorUser", CBstr(u"BL_CREATED_BY"), pVal);
  }
  // The owning library.
  HRESULT get_Parent(IDispatch** pVal) override;
  // BL_CREATION_DATE as a date (0 while it is empty).
  HRESULT get_CreationDate(DATE* pVal) override;
  // BL_CAPTURE_STATE as the entity holds it (0 while it is empty).
  HRESULT get_CaptureState(LONG* pVal) override;
  HRESULT Capture() override;
  HRESULT CaptureAsync(LONG* pTaskId) override;
  HRESULT get_BaselineRootFactory(IDispatch** pVal) override;

  // ---- ISysTreeNode2: a baseline is made through its factory.
  HRESULT get_Type(LONG* pVal) override;
  HRESULT AddNode(BSTR, IDispatch** pNode) override;
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override;
  HRESULT get_Attribute(LONG* pVal) override;
};
