#pragma once
// CBreakdownTypesObject (class "CustomizationBreakdownTypes"): a
// collection of breakdown types over the section's list, either the
// customization's own (no KPI type) or one KPI type's.
#include <memory>

#include "client/entities/customization/breakdown/breakdown_types.h"
#include "client/idl/customization_breakdown.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CBreakdownTypesObject : public CComObjectRootEx<CComMultiThreadModel>,
                              public CComCoClass<CBreakdownTypesObject, &CLSID_CustomizationBreakdownTypes>,
                              public IDispatchImpl<ICustomizationBreakdownTypes>,
                              public ISupportErrorInfoImpl<&IID_ICustomizationBreakdownTypes> {
 public:
  QV_INTERFACE_MAP_BEGIN(CBreakdownTypesObject)
    QV_INTERFACE(ICustomizationBreakdownTypes)
    QV_INTERFACE_AS(IDispatch, ICustomizationBreakdownTypes)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // kpiType: null for the customization's own collection.
  static HRESULT Create(std::shared_ptr<qv::customization::BreakdownList> list, IDispatch* kpiType,
                        IDispatch** object);

  // 9204 for a blank name. A breakdown type belongs to a KPI type, so the
  // customization's own collection, which has none to give it, refuses
  // (E_INVALIDARG): new ones are added through a KPI type's collection.
  HRESULT AddBreakdownType(BSTR name, IDispatch** pVal) override;
  HRESULT RemoveBreakdownType(VARIANT item) override;
  HRESULT get_BreakdownTypes(IList** pVal) override;

 private:
  std::shared_ptr<qv::customization::BreakdownList> list_;
  CComPtr<IDispatch> kpiType_;
};
