/*
 * Ties each COM interface to its entity class through CQvDependentField, which is given the
 * entity, the interface and the address of a CLSID. Properties that are a single field are
 * answered inline by the field's name, and calls that need another object or a factory are defined
 * apart. The interface maps extend the base's map, so the base's interfaces stay available.
 */
#pragma once
// The automation objects of the rows under a flow row: CBPIteration
// (IBPIteration2), CBPIterationParam (IBPIterationParam) and CBPParameter
// (IBPParam). A value and a flow parameter answer IMarshal with the
// free-threaded marshaler made with them, so that callers may hand them
// between threads as they are.
#include <string_view>

#include "client/entities/business_components/bp_params/bp_param_entities.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/flows.h"
#include "platform/com/marshal.h"

// The base template takes these by address, which needs objects of static storage. Being inline,
// each has one address in the whole program, so every file that includes this names the same base
// type.
inline constexpr CLSID kBPIterationClsid = EntityClasses::BPIteration.clsid;
inline constexpr CLSID kBPIterationParamClsid = EntityClasses::BPIterationParam.clsid;
inline constexpr CLSID kBPParameterClsid = EntityClasses::BPParameter.clsid;

class CBPIteration
    : public CQvDependentField<CBPIteration, CQvBaseBPIteration, IBPIteration2, &kBPIterationClsid> {
  using Base = CQvDependentField<CBPIteration, CQvBaseBPIteration, IBPIteration2, &kBPIterationClsid>;

 public:
  // IBPIteration is answered with the IBPIteration2 pointer, so callers that know just the older
  // interface can still use the object.
  QV_INTERFACE_MAP_BEGIN(CBPIteration)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AS(IBPIteration, IBPIteration2)
  QV_INTERFACE_MAP_END()

  HRESULT get_BPComponent(IDispatch** pVal) override;
  // Makes a new list on each call, from a factory opened for that call.
  HRESULT get_IterationParams(IList** pVal) override;
  // Takes a flow parameter and gives back the new value made for it.
  HRESULT AddParam(IDispatch* pVal, IDispatch** ppVal) override;
  // Takes a value of the iteration, not the flow parameter that the value is for.
  HRESULT DeleteParam(IDispatch* pVal) override;
  HRESULT DeleteIterationParams() override;
  HRESULT get_Order(LONG* pVal) override { return GetNumberProperty("get_Order", CBstr(u"BPI_ORDER"), pVal); }
  HRESULT put_Order(LONG newVal) override;
  HRESULT get_BPIterationParamFactory(IDispatch** pVal) override;

 private:
  // A new factory of the iteration's values.
  HRESULT ValueFactory(bool itemsAutoPost, IBaseFactory** factory);
  // Needs an attached entity; DeleteIterationParams checks for one first.
  HRESULT RemoveAllValues();
  // A member's failure under the iteration's name (flows::RaiseForMember).
  HRESULT RaisedAs(std::u16string_view member, HRESULT hr);
};

class CBPIterationParam : public CQvDependentField<CBPIterationParam, CQvBaseBPIterationParam, IBPIterationParam,
                                                   &kBPIterationParamClsid> {
  using Base =
      CQvDependentField<CBPIterationParam, CQvBaseBPIterationParam, IBPIterationParam, &kBPIterationParamClsid>;

 public:
  // Requests for IMarshal go to marshaler_, so FinalConstruct must have made it before the object
  // is handed out.
  QV_INTERFACE_MAP_BEGIN(CBPIterationParam)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AGGREGATE(IMarshal, marshaler_)
  QV_INTERFACE_MAP_END()

  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &marshaler_); }
  HRESULT get_BPParameter(IDispatch** pVal) override;
  HRESULT get_Value(BSTR* pVal) override { return GetTextProperty("get_Value", CBstr(u"BPIP_VALUE"), pVal); }
  HRESULT put_Value(BSTR newVal) override { return PutTextProperty("put_Value", CBstr(u"BPIP_VALUE"), newVal); }

 private:
  // The marshaler's inner unknown, owned by this object. It is aggregated, so a query made on its
  // IMarshal comes back to this object's controlling unknown.
  CComPtr<IUnknown> marshaler_;
};

class CBPParameter
    : public CQvDependentField<CBPParameter, CQvBaseBPParameter, IBPParam, &kBPParameterClsid> {
  using Base = CQvDependentField<CBPParameter, CQvBaseBPParameter, IBPParam, &kBPParameterClsid>;

 public:
  // As for the iteration value, IMarshal is answered by the aggregated marshaler made in
  // FinalConstruct.
  QV_INTERFACE_MAP_BEGIN(CBPParameter)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AGGREGATE(IMarshal, marshaler_)
  QV_INTERFACE_MAP_END()

  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &marshaler_); }
  HRESULT get_Reference(IDispatch** pVal) override;
  // Changes both the type and the reference id of the row; an output refuses it.
  HRESULT put_Reference(IDispatch* newVal) override;
  HRESULT get_Type(LONG* pnType) override;
  HRESULT get_ComponentParam(IDispatch** pVal) override;
  // Read from the row's own BPP_NAME, so the component parameter itself is not looked up.
  HRESULT get_ComponentParamName(BSTR* pVal) override {
    return GetTextProperty("get_ComponentParamName", CBstr(u"BPP_NAME"), pVal);
  }
  HRESULT get_ComponentParamIsOut(LONG* pVal) override;
  HRESULT get_BPComponent(IDispatch** pVal) override;
  // Also a field of the row, BPP_ORDER, and not a call to the component parameter.
  HRESULT get_ComponentParamOrder(LONG* pVal) override {
    return GetNumberProperty("get_ComponentParamOrder", CBstr(u"BPP_ORDER"), pVal);
  }

 private:
  CComPtr<IUnknown> marshaler_;
};
