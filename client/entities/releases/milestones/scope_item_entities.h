#pragma once
// The scope items of a release (KDW_SCOPE_ITEM, 78, SCI_PARENT_ID) and the
// links of a milestone to a scope item (KDW_MILESTONE_SCOPEITEM, 83,
// MSI_MILESTONE_ID). A posted scope item changes only with
// "ac_manage_release_si", a posted link only with
// "ac_manage_milestone_si" (1300).
#include <memory>
#include <vector>

#include "client/entities/releases/milestones/planning_child.h"
#include "client/entities/releases/milestones/planning_rules.h"

class ScopeItemBase final : public CPlanningChildField {
 public:
  ScopeItemBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CPlanningChildField(std::move(binding), std::move(link), Rules{u"RELEASES", kManageScopeItemsAction, true}) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"SCI_PARENT_ID"); }
  // The name is stored without surrounding white space.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;
  // A new factory of the class owned by this scope item (type code 78).
  HRESULT CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory);

 protected:
  // A creation record of its own: TABLE_NAME, OWNER_ID (the release) and
  // SCI_NAME only when it has one, ahead of the new values.
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
};

class CQvMilestoneScopeItemBase final : public CPlanningChildField {
 public:
  CQvMilestoneScopeItemBase(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CPlanningChildField(std::move(binding), std::move(link),
                            Rules{u"KDW_MILESTONES", kManageMilestoneScopeItemsAction, true}) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"MSI_MILESTONE_ID"); }
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  // A new factory of the class owned by this link (type code 83).
  HRESULT CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory);
};
