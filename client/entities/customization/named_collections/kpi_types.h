#pragma once
// The KPI types of a project (section "KPITypes"): what each KPI measures
// and how its value is computed, with its default target and tolerance.
// Names are unique (letter case ignored). A type from the project's
// template refuses every change but its deletion mark; a type that a KPI
// refers to (the server says) cannot be removed.
//
// Section DATA: an alias header (logical key -> the key the rows use),
// then one row per type. Change text: one record per flagged type in name
// order; the tolerance goes as the nearest whole number (halves away from
// zero), the server keeping whole tolerances.
#include <functional>
#include <memory>

#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/customization_server.h"
#include "client/entities/customization/named_collections/flagged_record.h"
#include "client/entities/customization/named_collections/named_map.h"
#include "client/idl/customization_named.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::customization {

// The breakdown types of a KPI type come with their own section's
// library; until one registers its maker the getter reports them as not
// initialized (5200). The maker is given the customization the KPI types
// section belongs to (null once it is gone).
using BreakdownTypesMaker = HRESULT (*)(IDispatch* kpiType, const std::shared_ptr<CCustomization>& owner,
                                        IDispatch** types);
void SetBreakdownTypesMaker(BreakdownTypesMaker maker);

class [[gnu::visibility("hidden")]] CCustomizationKPIType
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCustomizationKPIType, &CLSID_CustomizationKPIType>,
      public ISupportErrorInfoImpl<&IID_ICustomizationKPIType>,
      public IDispatchImpl<ICustomizationKPIType>,
      public CFlaggedRecord {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationKPIType)
    QV_INTERFACE(ICustomizationKPIType)
    QV_INTERFACE_AS(IDispatch, ICustomizationKPIType)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  enum Field : std::size_t {
    kName, kEntityType, kMeasurementType, kDescription,
    kNumFunctionName, kNumFunctionField, kNumFilter, kNumTransitionField, kNumTransitionFrom, kNumTransitionTo,
    kNumTransitionPeriod,
    kDenFunctionName, kDenFunctionField, kDenFilter, kDenTransitionField, kDenTransitionFrom, kDenTransitionTo,
    kDenTransitionPeriod,
    kFieldCount
  };
  // The section's key of each text field.
  static std::u16string_view KeyOf(Field field);

  CCustomizationKPIType() : CFlaggedRecord(kFieldCount, nullptr) {}
  static HRESULT Make(std::shared_ptr<NamedContext> context, CComPtr<IDispatch>& object, CCustomizationKPIType*& type);

  void SetTarget(LONG target) { target_ = target; }
  void SetTolerance(double tolerance) { tolerance_ = tolerance; }
  void SetBetterWhenHigher(bool higher) { higher_ = higher; }
  void WriteChange(CFrec& record) const;
  // Asks the server whether a KPI refers to this type; no lock is held.
  HRESULT AskReferenced(bool& referenced);

  HRESULT get_Name(BSTR* pVal) override { return TextOut(kName, pVal); }
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Description(BSTR* pVal) override { return TextOut(kDescription, pVal); }
  HRESULT put_Description(BSTR newVal) override { return Put(kDescription, newVal); }
  HRESULT get_EntityType(BSTR* pVal) override { return TextOut(kEntityType, pVal); }
  HRESULT get_DefaultTargetValue(LONG* pVal) override;
  HRESULT put_DefaultTargetValue(LONG newVal) override;
  HRESULT get_MeasurementType(BSTR* pVal) override { return TextOut(kMeasurementType, pVal); }
  HRESULT get_NumeratorFunctionName(BSTR* pVal) override { return TextOut(kNumFunctionName, pVal); }
  HRESULT put_NumeratorFunctionName(BSTR newVal) override { return Put(kNumFunctionName, newVal); }
  HRESULT get_NumeratorFunctionSumField(BSTR* pVal) override { return TextOut(kNumFunctionField, pVal); }
  HRESULT put_NumeratorFunctionSumField(BSTR newVal) override { return Put(kNumFunctionField, newVal); }
  HRESULT get_NumeratorFilter(BSTR* pVal) override { return TextOut(kNumFilter, pVal); }
  HRESULT put_NumeratorFilter(BSTR newVal) override { return Put(kNumFilter, newVal); }
  HRESULT get_NumeratorTransitionField(BSTR* pVal) override { return TextOut(kNumTransitionField, pVal); }
  HRESULT put_NumeratorTransitionField(BSTR newVal) override { return Put(kNumTransitionField, newVal); }
  HRESULT get_NumeratorTransitionFieldFromValues(BSTR* pVal) override { return TextOut(kNumTransitionFrom, pVal); }
  HRESULT put_NumeratorTransitionFieldFromValues(BSTR newVal) override { return Put(kNumTransitionFrom, newVal); }
  HRESULT get_NumeratorTransitionFieldToValues(BSTR* pVal) override { return TextOut(kNumTransitionTo, pVal); }
  HRESULT put_NumeratorTransitionFieldToValues(BSTR newVal) override { return Put(kNumTransitionTo, newVal); }
  HRESULT get_NumeratorTransitionPeriod(BSTR* pVal) override { return TextOut(kNumTransitionPeriod, pVal); }
  HRESULT put_NumeratorTransitionPeriod(BSTR newVal) override { return Put(kNumTransitionPeriod, newVal); }
  HRESULT get_DenominatorFunctionName(BSTR* pVal) override { return TextOut(kDenFunctionName, pVal); }
  HRESULT put_DenominatorFunctionName(BSTR newVal) override { return Put(kDenFunctionName, newVal); }
  HRESULT get_DenominatorFunctionSumField(BSTR* pVal) override { return TextOut(kDenFunctionField, pVal); }
  HRESULT put_DenominatorFunctionSumField(BSTR newVal) override { return Put(kDenFunctionField, newVal); }
  HRESULT get_DenominatorFilter(BSTR* pVal) override { return TextOut(kDenFilter, pVal); }
  HRESULT put_DenominatorFilter(BSTR newVal) override { return Put(kDenFilter, newVal); }
  HRESULT get_DenominatorTransitionField(BSTR* pVal) override { return TextOut(kDenTransitionField, pVal); }
  HRESULT put_DenominatorTransitionField(BSTR newVal) override { return Put(kDenTransitionField, newVal); }
  HRESULT get_DenominatorTransitionFieldFromValues(BSTR* pVal) override { return TextOut(kDenTransitionFrom, pVal); }
  HRESULT put_DenominatorTransitionFieldFromValues(BSTR newVal) override { return Put(kDenTransitionFrom, newVal); }
  HRESULT get_DenominatorTransitionFieldToValues(BSTR* pVal) override { return TextOut(kDenTransitionTo, pVal); }
  HRESULT put_DenominatorTransitionFieldToValues(BSTR newVal) override { return Put(kDenTransitionTo, newVal); }
  HRESULT get_KPIBetterWhenHigher(VARIANT_BOOL* pVal) override { return FlagOut(higher_, pVal); }
  HRESULT put_KPIBetterWhenHigher(VARIANT_BOOL newVal) override;
  HRESULT get_DenominatorTransitionPeriod(BSTR* pVal) override { return TextOut(kDenTransitionPeriod, pVal); }
  HRESULT put_DenominatorTransitionPeriod(BSTR newVal) override { return Put(kDenTransitionPeriod, newVal); }
  HRESULT get_Updated(VARIANT_BOOL* pVal) override { return FlagOut(updated_, pVal); }
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override { return FlagOut(deleted_, pVal); }
  HRESULT put_Deleted(VARIANT_BOOL newVal) override;
  HRESULT get_New(VARIANT_BOOL* pVal) override { return FlagOut(new_, pVal); }
  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_DefaultTolerance(double* pVal) override;
  HRESULT put_DefaultTolerance(double newVal) override;
  HRESULT get_BreakdownTypes(IDispatch** pVal) override;
  HRESULT get_IsReferenced(VARIANT_BOOL* pVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override { return FlagOut(template_, pVal); }

 private:
  // The template check, then the text stored and the type flagged.
  HRESULT Put(Field field, BSTR text);

  LONG target_ = 0;
  double tolerance_ = 0.0;
  bool higher_ = true;
};

class [[gnu::visibility("hidden")]] CCustomizationKPITypes
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCustomizationKPITypes, &CLSID_CustomizationKPITypes>,
      public ISupportErrorInfoImpl<&IID_ICustomizationKPITypes2>,
      public IDispatchImpl<ICustomizationKPITypes2>,
      public CCustomizationSection,
      public INamedRenamer {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationKPITypes)
    QV_INTERFACE(ICustomizationKPITypes2)
    QV_INTERFACE_AS(ICustomizationKPITypes, ICustomizationKPITypes2)
    QV_INTERFACE_AS(IDispatch, ICustomizationKPITypes2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CCustomizationKPITypes();
  ~CCustomizationKPITypes() override;
  static std::shared_ptr<CCustomizationSection> MakeSection();
  // Where the reference question goes; by default through the
  // collection's link.
  using ServerMaker = std::function<std::unique_ptr<ICustomizationServer>(const CRemApiLinkXPtr& link)>;
  void SetServerMaker(ServerMaker maker);
  std::unique_ptr<ICustomizationServer> MakeServer();

  HRESULT get_KPIType(BSTR Name, IDispatch** pVal) override;
  HRESULT get_KPITypeByID(LONG ID, IDispatch** pVal) override;
  HRESULT get_KPITypes(IList** pVal) override;
  HRESULT AddKPIType(BSTR Name, BSTR measureType, BSTR EntityType, IDispatch** pVal) override;
  HRESULT RemoveKPIType(BSTR Name) override;
  HRESULT UpdateInternalKPITypeMap(BSTR oldName, BSTR NewName) override;

  HRESULT LoadFromSection(const CBstr& text) override;
  HRESULT GetChanges(CBstr& changes) override;
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  HRESULT QueryDispatch(IDispatch** object) override;
  HRESULT RenameItem(const std::u16string& current, const std::u16string& wanted) override;

 protected:
  void Clear() override;
  HRESULT LoadRows(SectionData& data) override;

 private:
  std::shared_ptr<NamedContext> context_;
  NamedMap<CCustomizationKPIType> items_;
  ServerMaker serverMaker_;
};

}  // namespace qv::customization
