#pragma once
// CBPComponent: the automation object of a flow row, with IBPComponent2 as
// its own face and the row's subtype (ISubtypedEntity). A flow row keeps no
// history or attachments of its own (E_NOTIMPL).
#include <string_view>

#include "client/entities/business_components/flows/flow_row_entity.h"
#include "client/framework/automation_wrappers/entity_faces.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/flows.h"

inline constexpr CLSID kBPComponentClsid = EntityClasses::BPComponent.clsid;

class CBPComponent : public CQvDependentField<CBPComponent, CBaseBPComponent, IBPComponent2, &kBPComponentClsid>,
                     public CSubtypedEntityFace<CBPComponent> {
  using Base = CQvDependentField<CBPComponent, CBaseBPComponent, IBPComponent2, &kBPComponentClsid>;

 public:
  QV_INTERFACE_MAP_BEGIN(CBPComponent)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IBPComponent, IBPComponent2)
    QV_INTERFACE_AS(ISubtypedEntity, IDispatchImpl<ISubtypedEntity>)
  QV_INTERFACE_MAP_END()

  CBPComponent() { RegisterDualFace(static_cast<IDispatchImpl<ISubtypedEntity>*>(this)); }

  // ---- IBaseFieldEx: nothing of a row's own.
  HRESULT get_History(IDispatch** pVal) override { return NotKept(pVal); }
  HRESULT get_Attachments(IDispatch** pVal) override { return NotKept(pVal); }
  HRESULT get_HasAttachment(VARIANT_BOOL* pVal) override {
    if (pVal) *pVal = VARIANT_FALSE;
    return E_NOTIMPL;
  }
  // The refresh forgets the iterations count and the mismatch ids.
  HRESULT Refresh() override;

  // ---- IBPComponent
  HRESULT get_Component(IDispatch** pVal) override;
  HRESULT get_Order(LONG* pVal) override { return GetNumberProperty("get_Order", CBstr(u"BC_ORDER"), pVal); }
  HRESULT put_Order(LONG newVal) override;
  HRESULT get_Test(IDispatch** pVal) override;
  HRESULT get_FailureCondition(BSTR* pVal) override {
    return GetTextProperty("get_FailureCondition", CBstr(u"BC_FAIL_COND"), pVal);
  }
  HRESULT put_FailureCondition(BSTR newVal) override {
    return PutTextProperty("put_FailureCondition", CBstr(u"BC_FAIL_COND"), newVal);
  }
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"BC_NAME"), pVal); }
  HRESULT get_Group(IDispatch** pVal) override;
  HRESULT put_GroupId(LONG newVal) override;
  HRESULT get_BPParams(IList** pVal) override;
  HRESULT get_Iterations(IList** pVal) override;
  HRESULT AddIteration(IDispatch** pVal) override;
  HRESULT DeleteIteration(IDispatch* pIteration) override;
  HRESULT _AddBPParameter(IDispatch* pComponentParam, IDispatch** ppBPParam) override;

  // ---- IBPComponent2
  HRESULT get_BPIterationFactory(IDispatch** pVal) override;
  HRESULT get_BPParamFactory(IDispatch** pVal) override;
  HRESULT get_BPComponentFactory(IDispatch** pVal) override;
  HRESULT GetPrecedingOutputBpParameters(IList** pVal) override;
  HRESULT get_IterationsCount(int* pVal) override;
  HRESULT put_IterationsCount(int newVal) override;
  HRESULT get_InBPParamsIdsWithIterationsMismatch(IList** pVal) override;
  HRESULT put_InBPParamsIdsWithIterationsMismatch(IList* newVal) override;

 private:
  static HRESULT NotKept(IDispatch** pVal) {
    if (pVal) *pVal = nullptr;
    return E_NOTIMPL;
  }
  // A new factory of the row's iterations or flow parameters.
  HRESULT ChildFactory(const char16_t* factoryClass, bool itemsAutoPost, IDispatch** factory);
  HRESULT ChildFactoryAs(const char16_t* factoryClass, IBaseFactory** factory);
  HRESULT IterationsList(IBaseFactory* iterations, IList** list);
  HRESULT AddIterationAfterLast(IDispatch** pVal);
  // The flow parameters, inputs then outputs, each by its order.
  HRESULT ArrangedParams(IList** pVal);
  // A member's failure under the row's name (flows::RaiseForMember).
  HRESULT RaisedAs(std::u16string_view member, HRESULT hr);
};
