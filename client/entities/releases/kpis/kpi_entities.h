#pragma once
// The entities of KPIs (KDW_KPIS, 79, below a milestone), KPI definitions
// (KDW_KPI_TYPES, 80, simple-key, no owner), the KPIs switched for a
// milestone scope item (KDW_KPI_MILESTONE_SCOPEITEM, 84) and threshold
// values (KDW_THRESHOLD_VALUES, 81, below a KPI or a KPI milestone scope
// item, its owner's table in TV_OWNER_TYPE).
#include <memory>
#include <vector>

#include "client/entities/releases/milestones/planning_child.h"
#include "client/framework/key_entities/simple_key_entity.h"

inline constexpr LONG kKpiType = 79;
inline constexpr LONG kThresholdValueType = 81;
inline constexpr LONG kKpiMilestoneScopeItemType = 84;

// A KPI of a milestone. Setting the definition of a new KPI empties its
// filter first (the filter is written for a definition); a posted KPI
// keeps its owner and definition (11112). Changes of a posted KPI need
// "ac_manage_kpi". The threshold values the server changed with a post
// (RELATED_MODIFIED_ENTITIES) are kept in the project's data cache and
// their objects told (81, event 12), once the post let go of the lock.
class CQvKPIBase final : public CPlanningChildField {
 public:
  CQvKPIBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CPlanningChildField(std::move(binding), std::move(link), Rules{u"KDW_MILESTONES", u"ac_manage_kpi", true}) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"KPI_OWNER_ID"); }
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  HRESULT SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                        PutOrigin origin = PutOrigin::kClient) override;
  HRESULT CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory);

 protected:
  HRESULT OnPostAnswer(const CBstr& answer) override;
  HRESULT OnPostedUnlocked(HRESULT result) override;

 private:
  // Under the entity's lock: the changed threshold values of the last
  // post's answer, still to be kept and told.
  CBstr relatedChanges_;
};

// A KPI definition: a simple-key entity created with its name, entity
// type, measurement type, numerator filter and direction.
class KPIDefinitionBase final : public CQvBaseSimpleKeyField {
 public:
  explicit KPIDefinitionBase(std::shared_ptr<CItemBinding> binding) : CQvBaseSimpleKeyField(std::move(binding)) {}
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
};

// A KPI switched on or off for a milestone scope item, with threshold
// values of its own copied from the KPI or given back by the server.
class CQvKPIMilestoneScopeItemBase final : public CPlanningChildField {
 public:
  CQvKPIMilestoneScopeItemBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CPlanningChildField(std::move(binding), std::move(link), Rules{u"KDW_MILESTONE_SCOPEITEM", nullptr, false}) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"KMSI_MILESTONE_SCOPEITEM_ID"); }
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  HRESULT CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory);
  // "CopyThresholdValuesFromKPI": every threshold value of the answer
  // (an ID and its FIELDS) kept in the project's data cache, where the
  // values read afterwards come from.
  HRESULT CopyThresholdValues();
  // "RestoreDefaultThresholdValues"; the answer is not used.
  HRESULT RestoreDefaultThresholdValues();

 private:
  HRESULT CallWithOwnId(const char16_t* function, CBstr& answer);
};

// A threshold value of a KPI or of a KPI milestone scope item. A new one
// takes its owner's table from the factory that made it; a posted one
// reads it from TV_OWNER_TYPE (the factory's again when that is empty).
// Changes of a posted one need "ac_manage_kpi_threshold".
class ThresholdValueBase final : public CPlanningChildField {
 public:
  ThresholdValueBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr factoryOwnerTable)
      : CPlanningChildField(std::move(binding), std::move(link), Rules{nullptr, u"ac_manage_kpi_threshold", false}),
        factoryOwnerTable_(std::move(factoryOwnerTable)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"TV_OWNER_ID"); }
  bool GetOwnerTypeColumn(CBstr& column) override;
  bool GetOwnerTable(CBstr& table) override;
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;

 private:
  const CBstr factoryOwnerTable_;
};
