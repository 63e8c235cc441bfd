#pragma once
// The "Actions" section: its actions by name (letter case ignored), read
// from the rows AC_ACTION_NAME, AC_GRANT_MASK, AC_OWNER_SENSIBLE,
// AC_IS_AUDIT, AC_OWNERED_TABLE and IS_TEMPLATE (a later row of a name
// replaces an earlier one); its commit text, one record per updated action
// in name order; its automation object (class "CustomizationActions"); and
// the rights the client core asks of an action.
//
// The map is guarded by the section's lock, held only while it is read or
// changed: an action is asked, and its group names resolved, with it let
// go.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/entities/customization/actions/customization_action.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/service_slot.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"
#include "platform/text/case.h"

namespace qv::customization {

class ActionMap {
 public:
  void Clear();
  void Put(CComPtr<ICustomizationAction4> action);
  // In name order.
  std::vector<CComPtr<ICustomizationAction4>> All() const;
  // Null when there is none.
  CComPtr<ICustomizationAction4> Find(const CBstr& name) const;

 private:
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kCustomizationSection, "customization actions"};
  std::map<std::u16string, CComPtr<ICustomizationAction4>, qv::text::NoCaseLess> actions_;
};

class CCustomizationActions final : public CCustomizationSection,
                                    public IServiceBound,
                                    public ICustomizationActionSource,
                                    public IGroupActions {
 public:
  CCustomizationActions();

  HRESULT QueryDispatch(IDispatch** object) override;
  // The commit text; empty when no action is updated.
  HRESULT GetChanges(CBstr& changes) override;
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  void BindService(std::weak_ptr<ICustomizationService> service) override;
  HRESULT FindAction(const CBstr& name, std::shared_ptr<ICustomizationAction>& action) override;
  // A deleted group loses every action that permits it.
  HRESULT RemoveGroupFromActions(const CBstr& groupName) override;

  const std::shared_ptr<ActionMap>& Actions() const { return actions_; }

 protected:
  void Clear() override;
  HRESULT LoadRows(SectionData& data) override;

 private:
  const std::shared_ptr<ActionMap> actions_ = std::make_shared<ActionMap>();
  const std::shared_ptr<ServiceSlot> service_ = std::make_shared<ServiceSlot>();
};

// Registers the section's maker.
void InstallActionsSection();

}  // namespace qv::customization
