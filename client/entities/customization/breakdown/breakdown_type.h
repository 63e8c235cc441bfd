#pragma once
// CCustomizationBreakdownType (class "CustomizationBreakdownType"): how the
// values of one KPI type are broken down for display. A new one takes the
// next negative temporary id (-1, -2, ... for the process) until the
// server's answer brings its own. The KPI type is the KPITypes section's
// object, asked late bound for its ID and Name, so that this section needs
// nothing of that section's code.
//
// Its values are guarded by the object's own lock, a leaf; the KPI type is
// asked with it let go.
#include <mutex>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/section_data.h"
#include "client/idl/customization_breakdown.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class CCustomizationBreakdownType : public CComObjectRootEx<CComMultiThreadModel>,
                                    public CComCoClass<CCustomizationBreakdownType, &CLSID_CustomizationBreakdownType>,
                                    public IDispatchImpl<ICustomizationBreakdownType>,
                                    public ISupportErrorInfoImpl<&IID_ICustomizationBreakdownType> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationBreakdownType)
    QV_INTERFACE(ICustomizationBreakdownType)
    QV_INTERFACE_AS(IDispatch, ICustomizationBreakdownType)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new breakdown type of the KPI type (may be null), with the next
  // temporary id and no state flag set; a reference for the caller.
  static HRESULT Create(const CBstr& name, IDispatch* kpiType, ICustomizationBreakdownType** made);
  static CCustomizationBreakdownType& Of(ICustomizationBreakdownType* face) {
    return *static_cast<CCustomizationBreakdownType*>(face);
  }

  // The current row of a BreakdownTypes DATA text, with its KPI type; the
  // flags are clear after it.
  HRESULT LoadFromRecord(const qv::customization::SectionData& row, IDispatch* kpiType);
  void MarkNew();
  void MarkDeleted();
  bool IsChanged() const;
  // The KPI type's ID; false when it has none or cannot tell.
  bool KPITypeId(LONG& id);
  // The change record, appended to `records` (a record of its own).
  HRESULT AppendChangeRecord(CFrec& records);

  HRESULT get_ID(LONG* pVal) override;
  HRESULT put_ID(LONG newVal) override;
  HRESULT get_KPIType(IDispatch** pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Filter(BSTR* pVal) override;
  HRESULT put_Filter(BSTR newVal) override;
  HRESULT get_GroupByColumnName(BSTR* pVal) override;
  HRESULT put_GroupByColumnName(BSTR newVal) override;
  HRESULT get_FunctionName(BSTR* pVal) override;
  HRESULT put_FunctionName(BSTR newVal) override;
  HRESULT get_FunctionField(BSTR* pVal) override;
  HRESULT put_FunctionField(BSTR newVal) override;
  HRESULT get_DefaultGraphLayout(BSTR* pVal) override;
  HRESULT put_DefaultGraphLayout(BSTR newVal) override;
  HRESULT get_Enabled(VARIANT_BOOL* pVal) override;
  HRESULT put_Enabled(VARIANT_BOOL newVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override;
  HRESULT get_New(VARIANT_BOOL* pVal) override;

 private:
  HRESULT GetText(CBstr CCustomizationBreakdownType::*member, BSTR* pVal);
  HRESULT PutText(CBstr CCustomizationBreakdownType::*member, BSTR newVal);
  // The KPI type's values, late bound; empty when it has none.
  HRESULT KPITypeNameAndId(CBstr& name, CBstr& id);

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "customization breakdown type"};
  LONG id_ = 0;
  CComPtr<IDispatch> kpiType_;
  CBstr name_;
  CBstr filter_;
  CBstr groupByColumnName_;
  CBstr functionName_;
  CBstr functionField_;
  CBstr defaultGraphLayout_;
  bool enabled_ = false;
  bool updated_ = false;
  bool deleted_ = false;
  bool new_ = false;
};
