/*
 * Passes an entity's service calls on, arguments and result unchanged, to whichever services are
 * current. Each forwarder calls Current, which copies the shared pointer under the lock, and makes
 * the call on that copy once the lock is released. The copy is a temporary that lives until the
 * call returns, so Replace can run meanwhile without destroying services still at work. Nothing
 * ties two calls together: when Replace falls between them, the second goes to the new services.
 */
#include "client/entities/libraries/entity_folders/relinkable_services.h"

#include <mutex>

namespace qv::entity_folders {

// Swaps the target under the lock; calls already under way finish on the old services, later ones
// take the new.
void CRelinkableServices::Replace(std::shared_ptr<IEntityServices> services) {
  // Declared before the guard, so it is destroyed after the unlock: if this was the last
  // reference, the old services' destructor runs without the leaf lock held.
  std::shared_ptr<IEntityServices> previous;
  const std::lock_guard guard(lock_);
  previous.swap(current_);
  current_ = std::move(services);
}

// Returns a copy rather than a reference: the caller's share keeps the services alive after the
// lock is left, when current_ may already point elsewhere.
std::shared_ptr<IEntityServices> CRelinkableServices::Current() const {
  const std::lock_guard guard(lock_);
  return current_;
}

// The bool is the target's answer, handed back as it came; this layer neither vetoes nor allows
// anything itself.
bool CRelinkableServices::FireGettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field) {
  return Current()->FireGettingItemValue(table, item, field);
}

// Looks the target up afresh, so it may reach other services than an earlier FireGettingItemValue
// did. The target gets the caller's own value pointer, so what it writes there needs no copying
// back.
void CRelinkableServices::FireGetItemValue(const CBstr& table, IDispatch* item, const CBstr& field, VARIANT* value) {
  Current()->FireGetItemValue(table, item, field, value);
}

bool CRelinkableServices::FireSettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field,
                                               VARIANT* value) {
  return Current()->FireSettingItemValue(table, item, field, value);
}

void CRelinkableServices::FireSetItemValue(const CBstr& table, IDispatch* item, const CBstr& field,
                                           const VARIANT& value) {
  Current()->FireSetItemValue(table, item, field, value);
}

bool CRelinkableServices::FireUpdatingItem(const CBstr& table, IDispatch* item) {
  return Current()->FireUpdatingItem(table, item);
}

void CRelinkableServices::FireAddItem(const CBstr& table, IDispatch* item) {
  Current()->FireAddItem(table, item);
}

void CRelinkableServices::FireUpdateItem(const CBstr& table, IDispatch* item) {
  Current()->FireUpdateItem(table, item);
}

// A failure code comes back as it is: nothing here retries on newer services or turns it into
// another error.
HRESULT CRelinkableServices::OfferPutToExtensions(const CBstr& field, const VARIANT& value, IDispatch* item,
                                                  VARIANT* replacement) {
  return Current()->OfferPutToExtensions(field, value, item, replacement);
}

HRESULT CRelinkableServices::FieldProperty(const CBstr& field, const CBstr& property, CBstr& value) {
  return Current()->FieldProperty(field, property, value);
}

HRESULT CRelinkableServices::TextToValue(const CBstr& field, const CBstr& text, VARIANT* value) {
  return Current()->TextToValue(field, text, value);
}

HRESULT CRelinkableServices::IdToReference(const CBstr& field, VARIANT* value) {
  return Current()->IdToReference(field, value);
}

HRESULT CRelinkableServices::ReferenceToId(const CBstr& field, VARIANT* value) {
  return Current()->ReferenceToId(field, value);
}

// value and text are the caller's own objects, so whatever the target changes in them stays
// changed, even when it returns a failure.
HRESULT CRelinkableServices::PrepareValue(const CBstr& field, VARIANT* value, CBstr& text, bool required, LONG root,
                                          bool blankAllowed) {
  return Current()->PrepareValue(field, value, text, required, root, blankAllowed);
}

bool CRelinkableServices::IsManagedField(const CBstr& field) {
  return Current()->IsManagedField(field);
}

bool CRelinkableServices::IsHiddenField(const CBstr& field, bool tableSupportsHiding) {
  return Current()->IsHiddenField(field, tableSupportsHiding);
}

HRESULT CRelinkableServices::CheckCanModifyField(IDispatch* item, const CBstr& table, const CBstr& field,
                                                 const CBstr& from, const CBstr& to, bool asWorkflow) {
  return Current()->CheckCanModifyField(item, table, field, from, to, asWorkflow);
}

HRESULT CRelinkableServices::InheritedOwnerOfChange(IDispatch* item, const CBstr& table, const CBstr& field,
                                                    CBstr& owner) {
  return Current()->InheritedOwnerOfChange(item, table, field, owner);
}

// inheritedOwner is passed on without being read, so null keeps whatever meaning the target gives
// it.
HRESULT CRelinkableServices::CheckCanModifyFieldOwnedBy(IDispatch* item, const CBstr& table, const CBstr& field,
                                                        const CBstr& from, const CBstr& to, bool asWorkflow,
                                                        const CBstr* inheritedOwner) {
  return Current()->CheckCanModifyFieldOwnedBy(item, table, field, from, to, asWorkflow, inheritedOwner);
}

HRESULT CRelinkableServices::IsFieldRelevantToSubtype(const CBstr& table, const CBstr& subtype, const CBstr& field,
                                                      bool& relevant) {
  return Current()->IsFieldRelevantToSubtype(table, subtype, field, relevant);
}

HRESULT CRelinkableServices::SubtypeName(const CBstr& table, const CBstr& subtype, CBstr& name) {
  return Current()->SubtypeName(table, subtype, name);
}

HRESULT CRelinkableServices::DefaultSubtype(const CBstr& table, CBstr& subtype) {
  return Current()->DefaultSubtype(table, subtype);
}

// The target fills info directly; this layer adds no reference of its own and does not clear the
// pointer first.
HRESULT CRelinkableServices::GetSubtypeInfo(const CBstr& table, const CBstr& subtype, IDispatch** info) {
  return Current()->GetSubtypeInfo(table, subtype, info);
}

HRESULT CRelinkableServices::EntityOwner(IDispatch* item, CBstr& owner) {
  return Current()->EntityOwner(item, owner);
}

HRESULT CRelinkableServices::VerifyRemoveItem(IDispatch* item, const CBstr& table) {
  return Current()->VerifyRemoveItem(item, table);
}

HRESULT CRelinkableServices::LoadFieldGroup(CQvBaseField& entity, int group) {
  return Current()->LoadFieldGroup(entity, group);
}

// No record is kept of which services locked the entity, so an UnlockEntity that follows a Replace
// goes to the new services, not to those that took the lock.
HRESULT CRelinkableServices::LockEntity(CQvBaseField& entity) {
  return Current()->LockEntity(entity);
}

HRESULT CRelinkableServices::UnlockEntity(CQvBaseField& entity) {
  return Current()->UnlockEntity(entity);
}

// The leaf lock is already released when the target runs, so a slow call blocks neither Replace
// nor other callers.
HRESULT CRelinkableServices::SendPost(CQvBaseField& entity, const CBstr& record, CBstr& answer) {
  return Current()->SendPost(entity, record, answer);
}

HRESULT CRelinkableServices::SendMail(CQvBaseField& entity, const CBstr& request) {
  return Current()->SendMail(entity, request);
}

HRESULT CRelinkableServices::NotifyEntity(CQvBaseField& entity, LONG code, const CBstr& parameter, CBstr& answer) {
  return Current()->NotifyEntity(entity, code, parameter, answer);
}

HRESULT CRelinkableServices::IsEntityLocked(CQvBaseField& entity, bool& locked) {
  return Current()->IsEntityLocked(entity, locked);
}

HRESULT CRelinkableServices::LockEntityReportingChange(CQvBaseField& entity, bool& changed) {
  return Current()->LockEntityReportingChange(entity, changed);
}

HRESULT CRelinkableServices::GetEntityLockParams(CQvBaseField& entity, CBstr& user, CBstr& machine) {
  return Current()->GetEntityLockParams(entity, user, machine);
}

// Building the request and applying its answer are two calls with separate look-ups: after a
// Replace in between, ApplyEntityLockAnswer runs on services that did not build the request.
HRESULT CRelinkableServices::BuildEntityLockRequest(CQvBaseField& entity, CBstr& request) {
  return Current()->BuildEntityLockRequest(entity, request);
}

HRESULT CRelinkableServices::ApplyEntityLockAnswer(CQvBaseField& entity, const CBstr& answer, bool& changed) {
  return Current()->ApplyEntityLockAnswer(entity, answer, changed);
}

HRESULT CRelinkableServices::RefreshEntity(CQvBaseField& entity) {
  return Current()->RefreshEntity(entity);
}

HRESULT CRelinkableServices::RefreshEntityField(CQvBaseField& entity, const CBstr& field) {
  return Current()->RefreshEntityField(entity, field);
}

bool CRelinkableServices::HtmlMemo() {
  return Current()->HtmlMemo();
}

CBstr CRelinkableServices::UserGroup() {
  return Current()->UserGroup();
}

HRESULT CRelinkableServices::AsyncMailEnabled(bool& enabled) {
  return Current()->AsyncMailEnabled(enabled);
}

bool CRelinkableServices::WorkflowMode() {
  return Current()->WorkflowMode();
}

bool CRelinkableServices::IsProjectParamYes(const CBstr& name) {
  return Current()->IsProjectParamYes(name);
}

HRESULT CRelinkableServices::RelatedData(CQvBaseField& entity, LONG code, CBstr& text) {
  return Current()->RelatedData(entity, code, text);
}

HRESULT CRelinkableServices::TreeNode(LONG id, IDispatch** node) {
  return Current()->TreeNode(id, node);
}

// index is not checked here, so its valid range is the target's to define.
HRESULT CRelinkableServices::RelatedDataAt(CQvBaseField& entity, LONG code, LONG index, CBstr& text) {
  return Current()->RelatedDataAt(entity, code, index, text);
}

}  // namespace qv::entity_folders
