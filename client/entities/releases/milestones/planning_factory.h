#pragma once
// CPlanningFactory<IFactory, Entity, Item>: a keyed factory of release
// planning. After a removal the server confirmed, it tells the owner its
// table and how many rows went (kind 2, "KDW_MILESTONES2"), so that the
// owner's count follows. A class whose additions and removals need a user
// action names it (GuardAction): without it an addition is refused with
// 1421 and a removal with 1422, before anything is sent.
#include "client/core/permissions/user_action.h"
#include "client/core/records/frec.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/releases/milestones/planning_rules.h"

template <class IFactory, class Entity, class Item>
class CPlanningFactory : public CKeyedFactory<IFactory, Entity, Item> {
  using Base = CKeyedFactory<IFactory, Entity, Item>;

 protected:
  using Base::Base;

  // The action additions and removals need; null: the factory's own
  // checks.
  virtual const char16_t* GuardAction() { return nullptr; }
  // Whether the owner keeps a count of the class's rows.
  virtual bool OwnerCountsRemovals() { return true; }

  HRESULT CheckCanAddItem() override {
    const char16_t* action = GuardAction();
    return action ? RequireAction(action, kItemNoAdd) : Base::CheckCanAddItem();
  }
  HRESULT CheckCanRemoveItem(IDispatch* item, const CBstr& table) override {
    const char16_t* action = GuardAction();
    return action ? RequireAction(action, kItemNoRemove) : Base::CheckCanRemoveItem(item, table);
  }
  // answer: the server's answer to the removal (its IDS, the ids it
  // removed; the ids sent when it names none).
  HRESULT AfterRemoveItems(const CBstr& ids, const CBstr& text, CFrec& answer) override {
    const HRESULT hr = Base::AfterRemoveItems(ids, text, answer);
    if (FAILED(hr) || !OwnerCountsRemovals() || this->GetOwnerTypeCode() == -1) return hr;
    const CBstr removed = answer.Exists(u"IDS") ? answer.Get(u"IDS") : ids;
    const LONG count = CountIds(removed);
    if (count == 0) return hr;
    LONG code = kChildrenRemoved;
    CBstr told = ChildCountText(this->TableName(), count);
    const HRESULT answered = this->NotifyOwner(code, told);
    // The rows are gone on the server: the owner's count is only behind.
    if (FAILED(answered)) LogFailedFollowUp("AfterRemoveItems", answered, this->TableName() + CBstr(u" removal told to its owner"));
    return hr;
  }

 private:
  HRESULT RequireAction(const char16_t* action, LONG refusal) {
    bool allowed = false;
    const HRESULT hr = IsUserActionEnabled(this->Link(), CBstr(action), allowed);
    if (FAILED(hr)) return hr;
    return allowed ? S_OK : this->Fail(refusal, kNoPermissionText);
  }
};
