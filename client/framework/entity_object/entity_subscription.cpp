// The entity among its project's subscribers: its registration under its
// key, the events the project brings it, and what a CREATE changes there.
// The project tells subscribers with its own lock let go, so OnNotify may
// take the entity's lock, which comes first.
#include "client/core/errors/debug_print.h"
#include "client/core/errors/global_errors.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "client/idl/entity_base.h"

namespace {

constexpr LONG kNoKind = -1;
// The event that tells the objects registered under an entity that it
// was created on the server; its text is the entity's new key text.
constexpr LONG kParentCreated = 9;

}  // namespace

HRESULT CQvBaseField::Subscribe(const CKeyedText& parentKey) {
  const std::shared_ptr<CQvBaseField> self = weak_from_this().lock();
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!project_ || !self) return E_UNEXPECTED;
  const CKeyedText key{typeInfo_.typeNumber, GetKeyText()};
  // A key keeps the parent it was first registered with: moving below
  // another parent is leaving and coming back.
  if (subscribed_) project_->Unsubscribe(this, subscriptionKey_);
  project_->Subscribe(self, key, parentKey);
  subscribed_ = true;
  subscriptionKey_ = key;
  subscriptionParent_ = parentKey;
  return S_OK;
}

CKeyedText CQvBaseField::SubscriptionKey() {
  const qv::sys::CriticalSectionLock guard(lock_);
  return subscribed_ ? subscriptionKey_ : CKeyedText{kNoKind, CBstr()};
}

CKeyedText CQvBaseField::SubscriptionParentKey() {
  const qv::sys::CriticalSectionLock guard(lock_);
  return subscribed_ ? subscriptionParent_ : CKeyedText{kNoKind, CBstr()};
}

LONG CQvBaseField::OnNotify(LONG& eventValue, CBstr& text, void*) {
  const CBstr parameter = text;
  return services_.NotifyEntity(*this, eventValue, parameter, text);
}

HRESULT CQvBaseField::SendOwnerEvent(LONG eventValue, CBstr& text) {
  RefPtr<CProjectData> project;
  CKeyedText owner;
  {
    const qv::sys::CriticalSectionLock guard(lock_);
    if (!project_ || !subscribed_ || subscriptionParent_.kind == kNoKind) return S_FALSE;
    project = project_;
    owner = subscriptionParent_;
  }
  // The registry answers 1 (S_FALSE) when nobody is registered there.
  return project->QuerySubscriberOf(owner, eventValue, text, nullptr);
}

HRESULT CQvBaseField::NotifyDependents(LONG eventValue, CBstr& text, LONG kind) {
  RefPtr<CProjectData> project;
  CKeyedText key;
  {
    const qv::sys::CriticalSectionLock guard(lock_);
    if (!project_) return S_OK;
    project = project_;
    key = CKeyedText{typeInfo_.typeNumber, GetKeyText()};
  }
  const LONG answer = project->NotifyKind(key, eventValue, kind, text, nullptr);
  return answer < 0 ? answer : S_OK;
}

void CQvBaseField::SetDelayedError(LONG code, const CBstr& text) {
  const qv::sys::CriticalSectionLock guard(lock_);
  delayedError_ = true;
  delayedCode_ = code;
  delayedText_ = text;
}

HRESULT CQvBaseField::ReportDelayedError(HRESULT result) {
  if (!delayedError_) return result;
  delayedError_ = false;
  DebugPrint("[Zeph] CQvBaseField::Post - delayed COM error is handled now - %d", static_cast<int>(delayedCode_));
  return Global::MakeQvError(delayedCode_, delayedText_.c_str(), typeInfo_.typeGuid, IID_IBaseField);
}

void CQvBaseField::MoveToCreatedKey(const CBstr& oldKeyText) {
  const CBstr newKeyText = GetKeyText();
  if (!project_ || oldKeyText == newKeyText) return;
  const CKeyedText oldKey{typeInfo_.typeNumber, oldKeyText};
  const CKeyedText newKey{typeInfo_.typeNumber, newKeyText};
  // Every object registered under the temporary key follows, with the keys
  // registered below it (the lists of what was made under this entity).
  project_->MoveSubscriptions(oldKey, newKey);
  if (subscribed_ && subscriptionKey_ == oldKey) subscriptionKey_ = newKey;
  {
    const auto lock = project_->Lock();
    CDispCache& objects = project_->GetObjectCacheForTable(TableName());
    RefPtr<ICachedEntity> cached;
    if (objects.Find(oldKeyText, cached) == 0 && cached) {
      objects.Remove(oldKeyText);
      objects.Insert(newKeyText, cached);
    }
  }
  createdKey_ = newKeyText;
}

void CQvBaseField::TellCreated() {
  CBstr keyText;
  RefPtr<CProjectData> project;
  {
    const qv::sys::CriticalSectionLock guard(lock_);
    if (createdKey_.IsEmpty()) return;
    keyText = std::move(createdKey_);
    createdKey_ = CBstr();
    project = project_;
  }
  // Told once the post has let go of the entity's lock: what is registered
  // under it are factories and entities, whose locks are not to be taken
  // inside this entity's. Their answers change nothing of the post.
  CBstr text = keyText;
  project->NotifyAll(CKeyedText{typeInfo_.typeNumber, keyText}, kParentCreated, text, nullptr);
}
