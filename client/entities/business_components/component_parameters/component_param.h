/*
 * Maps the parameter's properties to their columns. Text is read through GetPresented, which asks
 * the entity for the text to show, and written through PutTextProperty, so what is read back can
 * differ from what is stored. Members that need conversion or the component are defined out of
 * line.
 */
#pragma once
// CComponentParam: the automation object of a component parameter: the
// entity faces with IComponentParam3 as its own face. Its texts are the
// parameter's presented ones (component_param_entity.h). It answers
// IMarshal with the free-threaded marshaler made with it, so that the
// parameter may be handed between threads as it is.
#include "client/entities/business_components/component_parameters/component_param_entity.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/component_params.h"
#include "platform/com/marshal.h"

// The base class takes this constant by address as a template argument, so it must be an object
// with linkage and one address in the whole program, not a local copy.
inline constexpr CLSID kComponentParamClsid = EntityClasses::ComponentParam.clsid;

class CComponentParam
    : public CQvSimpleKeyField<CComponentParam, CQvBaseComponentParam, IComponentParam3, &kComponentParamClsid> {
  using Base = CQvSimpleKeyField<CComponentParam, CQvBaseComponentParam, IComponentParam3, &kComponentParamClsid>;

 public:
  // The three older parameter interfaces are answered through the IComponentParam3 face, and the
  // marshaler is asked for IMarshal alone.
  QV_INTERFACE_MAP_BEGIN(CComponentParam)
    QV_INTERFACE_AS(IBaseParam, IComponentParam3)
    QV_INTERFACE_AS(IComponentParam, IComponentParam3)
    QV_INTERFACE_AS(IComponentParam2, IComponentParam3)
    QV_INTERFACE_CHAIN(Base)
    QV_INTERFACE_AGGREGATE(IMarshal, marshaler_)
  QV_INTERFACE_MAP_END()

  HRESULT FinalConstruct();

  // For a parameter of type Table the name comes back with the SAPTable_ prefix, which is not part
  // of the stored name.
  HRESULT get_Name(BSTR* pVal) override { return GetPresented("get_Name", u"FP_NAME", pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"FP_NAME"), newVal); }
  // The entity turns FP_VALUE into the long value column, so this name reaches the same text as a
  // read of that column.
  HRESULT get_Value(BSTR* pVal) override { return GetPresented("get_Value", u"FP_VALUE", pVal); }
  HRESULT put_Value(BSTR newVal) override { return PutTextProperty("put_Value", CBstr(u"FP_VALUE"), newVal); }
  // The trace names this member get_Description, not get_Desc; search logs for that name.
  HRESULT get_Desc(BSTR* pVal) override { return GetPresented("get_Description", u"FP_DESC", pVal); }
  HRESULT put_Desc(BSTR newVal) override { return PutTextProperty("put_Description", CBstr(u"FP_DESC"), newVal); }
  HRESULT get_ValueType(BSTR* pVal) override { return GetPresented("get_ValueType", u"FP_VALUE_TYPE", pVal); }
  HRESULT put_ValueType(BSTR newVal) override {
    return PutTextProperty("put_ValueType", CBstr(u"FP_VALUE_TYPE"), newVal);
  }
  HRESULT get_Order(LONG* pVal) override { return GetNumberProperty("get_Order", CBstr(u"FP_ORDER"), pVal); }
  HRESULT put_Order(LONG newVal) override;
  HRESULT get_Component(IDispatch** pVal) override;
  HRESULT get_IsOut(LONG* pVal) override;
  HRESULT put_IsOut(LONG newVal) override;
  HRESULT get_FlowOutputParamSrc(IDispatch** pVal) override;
  HRESULT get_IsUsed(VARIANT_BOOL* pVal) override;
  HRESULT PromoteToTestLevel(BSTR* pVal) override;

 private:
  // Gives the caller a newly allocated copy of the entity's presented text; the column must be a
  // null-terminated name.
  HRESULT GetPresented(const char* member, const char16_t* column, BSTR* value);

  // Null until FinalConstruct has succeeded. It is aggregated on this object, so it is held as its
  // plain IUnknown and released with the object.
  CComPtr<IUnknown> marshaler_;
};
