#pragma once
// The factories of KPIs (79, made by a milestone), KPI definitions (80),
// KPI milestone scope items (84, made by a milestone scope item) and
// threshold values (81, made by a KPI or a KPI milestone scope item). KPIs
// are added and removed only with "ac_manage_kpi", threshold values with
// "ac_manage_kpi_threshold"; the owners of both hear of removals.
#include "client/entities/releases/kpis/kpi_items.h"
#include "client/entities/releases/milestones/planning_factory.h"

class CKPIFactory : public CPlanningFactory<IKPIFactory, CQvKPIBase, CKPI> {
 protected:
  using CPlanningFactory::CPlanningFactory;
  const char16_t* GuardAction() override { return u"ac_manage_kpi"; }
};

class CKPIDefinitionFactory : public CPlanningFactory<IKPIDefinitionFactory, KPIDefinitionBase, KPIDefinition> {
 protected:
  using CPlanningFactory::CPlanningFactory;
  bool OwnerCountsRemovals() override { return false; }
};

class CKPIMilestoneScopeItemFactory
    : public CPlanningFactory<IKPIMilestoneScopeItemFactory, CQvKPIMilestoneScopeItemBase, CKPIMilestoneScopeItem> {
 protected:
  using CPlanningFactory::CPlanningFactory;
  bool OwnerCountsRemovals() override { return false; }
};

class CThresholdValueFactory : public CPlanningFactory<IThresholdValueFactory, ThresholdValueBase, ThresholdValue> {
 protected:
  using CPlanningFactory::CPlanningFactory;
  const char16_t* GuardAction() override { return u"ac_manage_kpi_threshold"; }
};

// Makes the four classes' objects in place of the template's;
// Unregister gives their rows back to the template.
void RegisterKpiFactories();
void UnregisterKpiFactories();
