#pragma once
// The factories of milestones (KDW_MILESTONES, 77), scope items
// (KDW_SCOPE_ITEM, 78) and milestone scope items (KDW_MILESTONE_SCOPEITEM,
// 83), each made by its owner with the owner's key. Scope items are added
// and removed only with "ac_manage_release_si", milestone scope items with
// "ac_manage_milestone_si". The scope item factory also answers the
// tables whose entities may make up content.
#include "client/entities/releases/milestones/milestone_items.h"
#include "client/entities/releases/milestones/planning_factory.h"

class CMilestoneFactory : public CPlanningFactory<IMilestoneFactory, CQvMilestoneBase, CMilestone> {
 protected:
  using CPlanningFactory::CPlanningFactory;
};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class CScopeItemFactory : public CPlanningFactory<IScopeItemFactory, ScopeItemBase, ScopeItem> {
 public:
  // The tables the customization flags with SUPPORTS_KDW_CONTENT "Y",
  // under the factory's lock; E_FAIL without a connected project.
  HRESULT get_SupportsKDWContentEntitiesTables(IList** pVal) override;

 protected:
  using CPlanningFactory::CPlanningFactory;
  const char16_t* GuardAction() override { return kManageScopeItemsAction; }
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

class CMilestoneScopeItemFactory
    : public CPlanningFactory<IMilestoneScopeItemFactory, CQvMilestoneScopeItemBase, CMilestoneScopeItem> {
 protected:
  using CPlanningFactory::CPlanningFactory;
  const char16_t* GuardAction() override { return kManageMilestoneScopeItemsAction; }
};

// Makes the three classes' objects in place of the template's;
// Unregister gives their rows back to the template.
void RegisterMilestoneFactories();
void UnregisterMilestoneFactories();
