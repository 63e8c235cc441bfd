/*
 * Holds the customization's actions in a map keyed by name, filled from section rows and shared
 * with the automation object. Put, Find and All lock the map only long enough to read or change
 * it. Change checks, commit text and group removal therefore walk a snapshot from All and call the
 * actions unlocked. The service slot passed to each created action is the one BindService fills.
 */
#include "client/entities/customization/actions/customization_actions.h"

#include <utility>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/actions/action_rights.h"
#include "client/entities/customization/actions/actions_object.h"
#include "client/entities/customization/section_registry.h"

namespace qv::customization {

void ActionMap::Clear() {
  // Declared before the guard, so it is destroyed after the guard: the actions lose their map
  // references only once the lock is free. Swapping the two lines would run their release code
  // under the lock.
  std::map<std::u16string, CComPtr<ICustomizationAction4>, qv::text::NoCaseLess> released;
  const std::lock_guard guard(lock_);
  released.swap(actions_);
}

void ActionMap::Put(CComPtr<ICustomizationAction4> action) {
  // Outlives the guard, as in Clear, so a replaced action is let go unlocked.
  CComPtr<ICustomizationAction4> replaced;
  const std::lock_guard guard(lock_);
  // The key is read from the action before it is moved away, so the action must not be null. Names
  // differing only in case share a slot, which keeps its first key: after "Edit", putting "EDIT"
  // swaps the action but leaves "Edit" as the key.
  CComPtr<ICustomizationAction4>& slot = actions_[CCustomizationAction::Of(action.get()).NameText().Str()];
  replaced = std::move(slot);
  slot = std::move(action);
}

std::vector<CComPtr<ICustomizationAction4>> ActionMap::All() const {
  // The copies hold their own references, so the actions stay alive for the caller even if Clear
  // or Put drops them meanwhile.
  std::vector<CComPtr<ICustomizationAction4>> all;
  const std::lock_guard guard(lock_);
  all.reserve(actions_.size());
  for (const auto& [name, action] : actions_) all.push_back(action);
  return all;
}

CComPtr<ICustomizationAction4> ActionMap::Find(const CBstr& name) const {
  const std::lock_guard guard(lock_);
  const auto found = actions_.find(name.Str());
  return found == actions_.end() ? CComPtr<ICustomizationAction4>() : found->second;
}

CCustomizationActions::CCustomizationActions() : CCustomizationSection(*FindSection(u"Actions")) {}

HRESULT CCustomizationActions::QueryDispatch(IDispatch** object) {
  return CCustomizationActionsObject::Create(actions_, object);
}

void CCustomizationActions::Clear() { actions_->Clear(); }

// Adds to whatever the map already holds. A row that cannot be made into an action ends the load
// with its error, and the rows before it stay in the map.
HRESULT CCustomizationActions::LoadRows(SectionData& data) {
  while (data.Next()) {
    ActionRow row;
    row.name = data.Value(u"AC_ACTION_NAME");
    row.grantMask = data.Value(u"AC_GRANT_MASK");
    row.ownerSensible = data.Value(u"AC_OWNER_SENSIBLE");
    row.audit = data.Value(u"AC_IS_AUDIT");
    row.ownedTable = data.Value(u"AC_OWNERED_TABLE");
    const CBstr isTemplate = data.Value(u"IS_TEMPLATE");
    // Only the first character counts, in either case: "Y" and "yes" make a template, while "N", "
    // Y" and the empty text do not. The emptiness test must come before the index.
    row.isTemplate = !isTemplate.IsEmpty() && (isTemplate.Str()[0] == u'Y' || isTemplate.Str()[0] == u'y');
    CComPtr<ICustomizationAction4> action;
    if (const HRESULT hr = CCustomizationAction::Create(row, service_, &action); FAILED(hr)) return hr;
    actions_->Put(std::move(action));
  }
  return S_OK;
}

HRESULT CCustomizationActions::GetChanges(CBstr& changes) {
  // Emptied first and filled only at the end, so a failing action leaves the caller an empty text,
  // not half a commit.
  changes = CBstr();
  CFrec records;
  for (const auto& action : actions_->All()) {
    if (const HRESULT hr = CCustomizationAction::Of(action.get()).AppendChange(records); FAILED(hr)) return hr;
  }
  changes = records.GetText();
  return S_OK;
}

HRESULT CCustomizationActions::IsChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  // One updated action settles the answer, so the rest are not asked.
  for (const auto& action : actions_->All()) {
    VARIANT_BOOL updated = VARIANT_FALSE;
    if (const HRESULT hr = action->get_Updated(&updated); FAILED(hr)) return hr;
    if (updated != VARIANT_FALSE) {
      *changed = VARIANT_TRUE;
      break;
    }
  }
  return S_OK;
}

void CCustomizationActions::BindService(std::weak_ptr<ICustomizationService> service) {
  service_->Bind(std::move(service));
}

HRESULT CCustomizationActions::FindAction(const CBstr& name, std::shared_ptr<ICustomizationAction>& action) {
  // Reset first, so a name that is not found cannot leave the caller holding the rights of an
  // earlier action.
  action.reset();
  CComPtr<ICustomizationAction4> found = actions_->Find(name);
  if (!found) return Global::MakeQvError(1002, 238u, IID_NULL, IID_NULL);
  action = std::make_shared<CActionRights>(std::move(found));
  return S_OK;
}

void InstallActionsSection() {
  RegisterSectionMaker(u"Actions", [] { return std::make_shared<CCustomizationActions>(); });
}

HRESULT CCustomizationActions::RemoveGroupFromActions(const CBstr& groupName) {
  VARIANT group;
  VariantInit(&group);
  groupName.CopyToVariant(&group);
  HRESULT hr = S_OK;
  // The actions are asked one at a time with no lock of the section held:
  // each resolves the group through the customization's service.
  for (const CComPtr<ICustomizationAction4>& action : actions_->All()) {
    VARIANT_BOOL permitted = VARIANT_FALSE;
    if (FAILED(hr = action->get_IsGroupPermited(group, &permitted))) break;
    // A failure breaks out instead of returning, so that the group variant below is still cleared.
    // Actions already handled have had their removal call, and nothing is rolled back.
    if (permitted && FAILED(hr = action->RemoveGroup(group))) break;
  }
  VariantClear(&group);
  return hr;
}

}  // namespace qv::customization
