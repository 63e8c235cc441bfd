/*
 * Binds the properties of four automation classes to entity columns. Most members are one call to
 * a helper for text, numbers, flags, doubles or dates, given the column that holds the value, so
 * the pairing of property and column is what this code decides; rules about the values sit in the
 * entity classes. Each class joins a field template, which ties together wrapper, entity,
 * interface and CLSID, with CPlanningWrapper. Child objects are reached through the owned
 * factories.
 */
#pragma once
// The automation objects of KPIs (IKPI), KPI definitions (IKPIDefinition),
// KPI milestone scope items (IKPIMilestoneScopeItem) and threshold values
// (IThresholdValue): each member traced under its name and handed to the
// entity. A KPI milestone scope item keeps no history and no attachments:
// those three members answer E_NOTIMPL without reaching the entity.
#include "client/entities/releases/kpis/kpi_entities.h"
#include "client/entities/releases/milestones/planning_wrapper.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/release_planning.h"

// Named objects are needed because the templates below take the CLSID by address. Being inline,
// each has one address in the whole program, so the source files that include this header
// instantiate the same types.
inline constexpr CLSID kKpiClsid = EntityClasses::KPI.clsid;
inline constexpr CLSID kKpiDefinitionClsid = EntityClasses::KPIDefinition.clsid;
inline constexpr CLSID kKpiMilestoneScopeItemClsid = EntityClasses::KPIMilestoneScopeItem.clsid;
inline constexpr CLSID kThresholdValueClsid = EntityClasses::ThresholdValue.clsid;

// Offers the KPI_ columns of a milestone's KPI. The owner id has no property of its own here; the
// owner is reached through get_Parent.
class CKPI : public CQvDependentField<CKPI, CQvKPIBase, IKPI, &kKpiClsid>, public CPlanningWrapper<CKPI> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"KPI_NAME"), pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"KPI_NAME"), newVal); }
  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"KPI_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"KPI_DESCRIPTION"), newVal);
  }
  HRESULT get_KPIFilter(BSTR* pVal) override { return GetTextProperty("get_KPIFilter", CBstr(u"KPI_FILTER"), pVal); }
  // A filter belongs after the definition: CQvKPIBase::SetFieldValue empties KPI_FILTER when the
  // definition of an unposted KPI is set.
  HRESULT put_KPIFilter(BSTR newVal) override {
    return PutTextProperty("put_KPIFilter", CBstr(u"KPI_FILTER"), newVal);
  }
  HRESULT get_KPIDefinitionId(LONG* pVal) override {
    return GetNumberProperty("get_KPIDefinitionId", CBstr(u"KPI_DEFINITION_ID"), pVal);
  }
  // CQvKPIBase::SetFieldValue refuses this column with 11112 once the KPI is posted.
  HRESULT put_KPIDefinitionId(LONG newVal) override {
    return PutNumberProperty("put_KPIDefinitionId", u"KPI_DEFINITION_ID", newVal);
  }
  HRESULT get_Parent(IDispatch** pVal) override { return ParentThroughOwner(pVal); }
  HRESULT get_ThresholdValueFactory(IDispatch** pVal) override {
    // The class name must be spelled as RegisterKpiFactories installs it.
    return NewOwnedFactory("get_ThresholdValueFactory", u"CThresholdValueFactory", pVal);
  }
};

// A definition has no owner, so it builds on the simple-key template and adds no parent or child
// factory. Name, entity type, metric type, numerator filter and direction are creation columns;
// the bounds, the description and the denominator filter are not.
class KPIDefinition
    : public CQvSimpleKeyField<KPIDefinition, KPIDefinitionBase, IKPIDefinition, &kKpiDefinitionClsid>,
      public CPlanningWrapper<KPIDefinition> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"KPIT_NAME"), pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"KPIT_NAME"), newVal); }
  HRESULT get_MinimumValue(double* pVal) override {
    return GetDoubleProperty("get_MinimumValue", u"KPIT_MIN_VALUE", pVal);
  }
  // Minimum and maximum are separate columns: a write passes on one of them and compares nothing
  // with the other here.
  HRESULT put_MinimumValue(double newVal) override {
    return PutDoubleProperty("put_MinimumValue", u"KPIT_MIN_VALUE", newVal);
  }
  HRESULT get_MaximumValue(double* pVal) override {
    return GetDoubleProperty("get_MaximumValue", u"KPIT_MAX_VALUE", pVal);
  }
  HRESULT put_MaximumValue(double newVal) override {
    return PutDoubleProperty("put_MaximumValue", u"KPIT_MAX_VALUE", newVal);
  }
  // A VARIANT_BOOL holds -1 for true, not 1, so callers should compare with VARIANT_FALSE or
  // VARIANT_TRUE.
  HRESULT get_DirectionIsUp(VARIANT_BOOL* pVal) override {
    return GetFlagProperty("get_DirectionIsUp", CBstr(u"KPIT_TREND_GROWS"), pVal);
  }
  HRESULT put_DirectionIsUp(VARIANT_BOOL newVal) override {
    return PutFlagProperty("put_DirectionIsUp", u"KPIT_TREND_GROWS", newVal);
  }
  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"KPIT_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"KPIT_DESCRIPTION"), newVal);
  }
  HRESULT get_EntityType(BSTR* pVal) override {
    return GetTextProperty("get_EntityType", CBstr(u"KPIT_ENTITY_TYPE"), pVal);
  }
  HRESULT put_EntityType(BSTR newVal) override {
    return PutTextProperty("put_EntityType", CBstr(u"KPIT_ENTITY_TYPE"), newVal);
  }
  HRESULT get_NumeratorFilter(BSTR* pVal) override {
    return GetTextProperty("get_NumeratorFilter", CBstr(u"KPIT_NUM_FILTER"), pVal);
  }
  HRESULT put_NumeratorFilter(BSTR newVal) override {
    return PutTextProperty("put_NumeratorFilter", CBstr(u"KPIT_NUM_FILTER"), newVal);
  }
  HRESULT get_DenominatorFilter(BSTR* pVal) override {
    return GetTextProperty("get_DenominatorFilter", CBstr(u"KPIT_DEN_FILTER"), pVal);
  }
  HRESULT put_DenominatorFilter(BSTR newVal) override {
    return PutTextProperty("put_DenominatorFilter", CBstr(u"KPIT_DEN_FILTER"), newVal);
  }
  // The metric type is stored under another word, KPIT_MEASUREMENT_TYPE, which is the name to use
  // for access by column.
  HRESULT get_MetricType(BSTR* pVal) override {
    return GetTextProperty("get_MetricType", CBstr(u"KPIT_MEASUREMENT_TYPE"), pVal);
  }
  HRESULT put_MetricType(BSTR newVal) override {
    return PutTextProperty("put_MetricType", CBstr(u"KPIT_MEASUREMENT_TYPE"), newVal);
  }
};

// Links a KPI to a milestone scope item by two ids, each in its own column. Both ids, the active
// flag and the custom threshold flag are creation columns.
class CKPIMilestoneScopeItem
    : public CQvDependentField<CKPIMilestoneScopeItem, CQvKPIMilestoneScopeItemBase, IKPIMilestoneScopeItem,
                               &kKpiMilestoneScopeItemClsid>,
      public CPlanningWrapper<CKPIMilestoneScopeItem> {
 public:
  HRESULT get_MilestoneScopeItemID(LONG* pVal) override {
    return GetNumberProperty("get_MilestoneScopeItemID", CBstr(u"KMSI_MILESTONE_SCOPEITEM_ID"), pVal);
  }
  HRESULT put_MilestoneScopeItemID(LONG newVal) override {
    return PutNumberProperty("put_MilestoneScopeItemID", u"KMSI_MILESTONE_SCOPEITEM_ID", newVal);
  }
  HRESULT get_KPIID(LONG* pVal) override { return GetNumberProperty("get_KPIID", CBstr(u"KMSI_KPI_ID"), pVal); }
  HRESULT put_KPIID(LONG newVal) override { return PutNumberProperty("put_KPIID", u"KMSI_KPI_ID", newVal); }
  HRESULT get_IsActive(VARIANT_BOOL* pVal) override {
    return GetFlagProperty("get_IsActive", CBstr(u"KMSI_IS_ACTIVE"), pVal);
  }
  HRESULT put_IsActive(VARIANT_BOOL newVal) override {
    return PutFlagProperty("put_IsActive", u"KMSI_IS_ACTIVE", newVal);
  }
  HRESULT get_IsThresholdCustom(VARIANT_BOOL* pVal) override {
    return GetFlagProperty("get_IsThresholdCustom", CBstr(u"KMSI_IS_THRESHOLD_CUSTOM"), pVal);
  }
  // Passes on the flag alone; copying or restoring the values is asked for through
  // CopyThresholdValues and RestoreDefaultThresholdValues.
  HRESULT put_IsThresholdCustom(VARIANT_BOOL newVal) override {
    return PutFlagProperty("put_IsThresholdCustom", u"KMSI_IS_THRESHOLD_CUSTOM", newVal);
  }
  HRESULT get_ThresholdValueFactory(IDispatch** pVal) override {
    // The same factory class also serves CKPI; here the owner is of type 84 instead of 79.
    return NewOwnedFactory("get_ThresholdValueFactory", u"CThresholdValueFactory", pVal);
  }
  HRESULT CopyThresholdValues() override;
  HRESULT RestoreDefaultThresholdValues() override;
  HRESULT get_History(IDispatch** pVal) override;
  HRESULT get_Attachments(IDispatch** pVal) override;
  HRESULT get_HasAttachment(VARIANT_BOOL* pVal) override;
};

// The owner may be a KPI or a KPI milestone scope item. get_ParentId gives the id without the
// owner's table, so equal ids on two values can mean different owners.
class ThresholdValue
    : public CQvDependentField<ThresholdValue, ThresholdValueBase, IThresholdValue, &kThresholdValueClsid>,
      public CPlanningWrapper<ThresholdValue> {
 public:
  HRESULT get_ParentId(LONG* pVal) override { return GetNumberProperty("get_ParentId", CBstr(u"TV_OWNER_ID"), pVal); }
  HRESULT get_DueDate(DATE* pVal) override { return GetDateProperty("get_DueDate", u"TV_DATE", pVal); }
  HRESULT put_DueDate(DATE newVal) override;
  HRESULT get_TargetValue(double* pVal) override {
    return GetDoubleProperty("get_TargetValue", u"TV_TARGET_VALUE", pVal);
  }
  HRESULT put_TargetValue(double newVal) override {
    return PutDoubleProperty("put_TargetValue", u"TV_TARGET_VALUE", newVal);
  }
  HRESULT get_Tolerance(double* pVal) override { return GetDoubleProperty("get_Tolerance", u"TV_TOLERANCE", pVal); }
  // Target and tolerance are stored side by side as given; no limit is worked out from them here.
  HRESULT put_Tolerance(double newVal) override {
    return PutDoubleProperty("put_Tolerance", u"TV_TOLERANCE", newVal);
  }
};
