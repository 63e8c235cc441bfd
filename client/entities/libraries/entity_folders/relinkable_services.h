/*
 * Stands between an entity and its services as one fixed object whose target can be exchanged. The
 * interface's methods hold no logic: each takes a copy of the target through Current and forwards
 * to it. After construction only Replace writes the target, and it shares a lock with Current, so
 * a call sees either the old target or the new one, never a half-written pointer. The target must
 * not be null, as the forwarders use it unchecked.
 */
#pragma once
// The services of a folder node's entity part. The node outlives the
// connection that read it (the tree's nodes are the project's), so the
// services it was bound with can be replaced by ones over another link
// of the project; the entity keeps its fields, changes and key meanwhile.
// Each call goes to the services current when it starts.
#include <memory>

#include "client/framework/entity_object/entity_services.h"
#include "platform/locks/ranked.h"

namespace qv::entity_folders {

// A method added to IEntityServices needs a forwarder here too: a pure one left out makes the
// class abstract, but one with a default body would quietly run that default and never reach the
// target.
class CRelinkableServices final : public IEntityServices {
 public:
  // Takes a share in the first target. No lock is needed, since no other thread can know the
  // object yet.
  explicit CRelinkableServices(std::shared_ptr<IEntityServices> services) : current_(std::move(services)) {}

  // Carries nothing over from the old target to the new: state the old services keep, if any,
  // stays with them. A null argument is not refused here, but the next forwarded call would
  // dereference it.
  void Replace(std::shared_ptr<IEntityServices> services);

  // item is a plain pointer here and in the methods below: no reference is added, so the caller
  // must hold the object until the call returns.
  bool FireGettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field) override;
  void FireGetItemValue(const CBstr& table, IDispatch* item, const CBstr& field, VARIANT* value) override;
  bool FireSettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field, VARIANT* value) override;
  void FireSetItemValue(const CBstr& table, IDispatch* item, const CBstr& field, const VARIANT& value) override;
  bool FireUpdatingItem(const CBstr& table, IDispatch* item) override;
  void FireAddItem(const CBstr& table, IDispatch* item) override;
  void FireUpdateItem(const CBstr& table, IDispatch* item) override;
  HRESULT OfferPutToExtensions(const CBstr& field, const VARIANT& value, IDispatch* item,
                               VARIANT* replacement) override;
  HRESULT FieldProperty(const CBstr& field, const CBstr& property, CBstr& value) override;
  HRESULT TextToValue(const CBstr& field, const CBstr& text, VARIANT* value) override;
  HRESULT IdToReference(const CBstr& field, VARIANT* value) override;
  HRESULT ReferenceToId(const CBstr& field, VARIANT* value) override;
  HRESULT PrepareValue(const CBstr& field, VARIANT* value, CBstr& text, bool required, LONG root,
                       bool blankAllowed) override;
  bool IsManagedField(const CBstr& field) override;
  bool IsHiddenField(const CBstr& field, bool tableSupportsHiding) override;
  HRESULT CheckCanModifyField(IDispatch* item, const CBstr& table, const CBstr& field, const CBstr& from,
                              const CBstr& to, bool asWorkflow) override;
  HRESULT InheritedOwnerOfChange(IDispatch* item, const CBstr& table, const CBstr& field, CBstr& owner) override;
  HRESULT CheckCanModifyFieldOwnedBy(IDispatch* item, const CBstr& table, const CBstr& field, const CBstr& from,
                                     const CBstr& to, bool asWorkflow, const CBstr* inheritedOwner) override;
  HRESULT IsFieldRelevantToSubtype(const CBstr& table, const CBstr& subtype, const CBstr& field,
                                   bool& relevant) override;
  HRESULT SubtypeName(const CBstr& table, const CBstr& subtype, CBstr& name) override;
  HRESULT DefaultSubtype(const CBstr& table, CBstr& subtype) override;
  HRESULT GetSubtypeInfo(const CBstr& table, const CBstr& subtype, IDispatch** info) override;
  HRESULT EntityOwner(IDispatch* item, CBstr& owner) override;
  HRESULT VerifyRemoveItem(IDispatch* item, const CBstr& table) override;
  // The methods that take the entity do so by reference and store nothing of it, so it must stay
  // alive for the length of the call.
  HRESULT LoadFieldGroup(CQvBaseField& entity, int group) override;
  HRESULT LockEntity(CQvBaseField& entity) override;
  HRESULT UnlockEntity(CQvBaseField& entity) override;
  HRESULT SendPost(CQvBaseField& entity, const CBstr& record, CBstr& answer) override;
  HRESULT SendMail(CQvBaseField& entity, const CBstr& request) override;
  HRESULT NotifyEntity(CQvBaseField& entity, LONG code, const CBstr& parameter, CBstr& answer) override;
  HRESULT IsEntityLocked(CQvBaseField& entity, bool& locked) override;
  HRESULT LockEntityReportingChange(CQvBaseField& entity, bool& changed) override;
  HRESULT GetEntityLockParams(CQvBaseField& entity, CBstr& user, CBstr& machine) override;
  HRESULT BuildEntityLockRequest(CQvBaseField& entity, CBstr& request) override;
  HRESULT ApplyEntityLockAnswer(CQvBaseField& entity, const CBstr& answer, bool& changed) override;
  HRESULT RefreshEntity(CQvBaseField& entity) override;
  HRESULT RefreshEntityField(CQvBaseField& entity, const CBstr& field) override;
  bool HtmlMemo() override;
  CBstr UserGroup() override;
  HRESULT AsyncMailEnabled(bool& enabled) override;
  bool WorkflowMode() override;
  bool IsProjectParamYes(const CBstr& name) override;
  HRESULT RelatedData(CQvBaseField& entity, LONG code, CBstr& text) override;
  HRESULT TreeNode(LONG id, IDispatch** node) override;
  HRESULT RelatedDataAt(CQvBaseField& entity, LONG code, LONG index, CBstr& text) override;

 private:
  // Gives the caller a share of its own, so the target outlives a Replace that happens during the
  // call.
  std::shared_ptr<IEntityServices> Current() const;

  // A leaf: only the pointer is read or replaced under it.
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "folder entity services"};
  // Read only through Current, so that no call runs on the bare member while Replace changes it.
  std::shared_ptr<IEntityServices> current_;
};

}  // namespace qv::entity_folders
