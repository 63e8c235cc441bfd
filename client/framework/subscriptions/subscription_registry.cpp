#include "client/framework/subscriptions/subscription_registry.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr LONG kNoParent = -1;
constexpr LONG kAnyKind = -1;
// The answer for an item key nobody subscribed.
constexpr LONG kNobodySubscribed = 1;

template <class Subscriptions>
auto Find(Subscriptions& subscribers, const ISubscriber* subscriber) {
  return std::find_if(subscribers.begin(), subscribers.end(), [&](const auto& s) { return s.id == subscriber; });
}

template <class Subscriptions>
bool Contains(const Subscriptions& subscribers, const ISubscriber* subscriber) {
  return Find(subscribers, subscriber) != subscribers.end();
}

}  // namespace

void CSubscriptionRegistry::Subscribe(const std::shared_ptr<ISubscriber>& subscriber, const CKeyedText& key,
                                      const CKeyedText& parentKey) {
  if (!subscriber) return;
  const auto [entry, made] = entries_.try_emplace(key);
  if (made) entry->second.parent = parentKey;
  if (!Contains(entry->second.subscribers, subscriber.get())) {
    entry->second.subscribers.push_back({subscriber.get(), subscriber});
  }
  AddChild(parentKey, key);
}

void CSubscriptionRegistry::Unsubscribe(const ISubscriber* subscriber, const CKeyedText& key) {
  const auto entry = entries_.find(key);
  if (entry == entries_.end()) return;
  std::vector<Subscription>& subscribers = entry->second.subscribers;
  const auto found = Find(subscribers, subscriber);
  if (found == subscribers.end()) return;
  subscribers.erase(found);
  if (!subscribers.empty()) return;
  const CKeyedText parent = entry->second.parent;
  entries_.erase(entry);
  RemoveChild(parent, key);
}

void CSubscriptionRegistry::RemoveSubscription(const CKeyedText& key, const ISubscriber* subscriber) {
  Unsubscribe(subscriber, key);
}

void CSubscriptionRegistry::MoveSubscriptions(const CKeyedText& oldKey, const CKeyedText& newKey) {
  if (oldKey == newKey) return;
  // The keys registered under the old key follow it also when nobody is
  // registered under the key itself (a factory bound by its owner's key
  // to an owner that never subscribed): they learn the new key from it.
  const auto entry = entries_.find(oldKey);
  std::optional<Entry> moved;
  if (entry != entries_.end()) {
    moved.emplace(std::move(entry->second));
    entries_.erase(entry);
    RemoveChild(moved->parent, oldKey);
    AddChild(moved->parent, newKey);
  }
  // Each child keeps pointing at its parent, so that leaving later takes it
  // out of the right set.
  if (const auto kids = children_.find(oldKey); kids != children_.end()) {
    std::set<CKeyedText, KeyOrder> keys = std::move(kids->second);
    children_.erase(kids);
    for (const CKeyedText& child : keys) {
      AddChild(newKey, child);
      const auto childEntry = entries_.find(child);
      if (childEntry != entries_.end() && childEntry->second.parent == oldKey) childEntry->second.parent = newKey;
    }
  }
  if (!moved) return;
  const auto [target, made] = entries_.try_emplace(newKey, std::move(*moved));
  if (!made) {
    for (const Subscription& subscriber : moved->subscribers) {
      if (!Contains(target->second.subscribers, subscriber.id)) target->second.subscribers.push_back(subscriber);
    }
  }
}

LONG CSubscriptionRegistry::Query(const CKeyedText& key, LONG& eventValue, CBstr& text, void* argument,
                                  ISubscriberTeller& teller) {
  return key.IsPattern() ? TellOwnerKey(key, eventValue, text, argument, teller)
                         : TellItemKey(key, eventValue, text, argument, teller);
}

LONG CSubscriptionRegistry::TellOwnerKey(const CKeyedText& key, LONG& eventValue, CBstr& text, void* argument,
                                         ISubscriberTeller& teller) {
  const auto entry = entries_.find(key);
  if (entry == entries_.end()) return 0;
  // A copy: the tables may change during each call. One that left
  // meanwhile is not told.
  const std::vector<Subscription> subscribers = entry->second.subscribers;
  for (const Subscription& subscriber : subscribers) {
    if (!IsSubscribed(key, subscriber.id)) continue;
    LONG answer = 0;
    if (!teller.Tell(subscriber.life, eventValue, text, argument, answer)) continue;
    if (answer < 0) return answer;
  }
  return 0;
}

LONG CSubscriptionRegistry::TellItemKey(const CKeyedText& key, LONG& eventValue, CBstr& text, void* argument,
                                        ISubscriberTeller& teller) {
  const auto entry = entries_.find(key);
  if (entry == entries_.end()) return kNobodySubscribed;
  const std::vector<Subscription> subscribers = entry->second.subscribers;
  // Two live objects of one entity both hear of it; each reads the event
  // as it was sent, and the caller gets one answer.
  bool answered = false;
  LONG result = kNobodySubscribed;
  LONG answerEvent = eventValue;
  CBstr answerText = text;
  for (const Subscription& subscriber : subscribers) {
    if (!IsSubscribed(key, subscriber.id)) continue;
    LONG event = eventValue;
    CBstr working = text;
    LONG answer = 0;
    if (!teller.Tell(subscriber.life, event, working, argument, answer)) continue;
    if (!answered || answer < 0) {
      answered = true;
      result = answer;
      answerEvent = event;
      answerText = std::move(working);
    }
    if (answer < 0) break;
  }
  eventValue = answerEvent;
  text = std::move(answerText);
  return result;
}

LONG CSubscriptionRegistry::Notify(const CKeyedText& parentKey, LONG eventValue, LONG kind, CBstr& text,
                                   void* argument, ISubscriberTeller& teller) {
  const auto kids = children_.find(parentKey);
  if (kids == children_.end()) return kNobodySubscribed;
  const std::vector<CKeyedText> keys(kids->second.begin(), kids->second.end());
  LONG result = kNobodySubscribed;
  std::vector<std::pair<CKeyedText, Subscription>> items;
  for (const CKeyedText& key : keys) {
    if (kind != kAnyKind && key.kind != kind) continue;
    if (key.IsPattern()) {
      LONG event = eventValue;
      const LONG answer = TellOwnerKey(key, event, text, argument, teller);
      if (answer < 0) result = answer;
    } else if (const auto entry = entries_.find(key); entry != entries_.end()) {
      for (const Subscription& subscriber : entry->second.subscribers) items.emplace_back(key, subscriber);
    }
  }
  for (const auto& [key, subscriber] : items) {
    if (!IsSubscribed(key, subscriber.id)) continue;
    LONG event = eventValue;
    LONG answer = 0;
    teller.Tell(subscriber.life, event, text, argument, answer);
  }
  return result;
}

void CSubscriptionRegistry::Clear() {
  entries_.clear();
  children_.clear();
}

bool CSubscriptionRegistry::IsSubscribed(const CKeyedText& key, const ISubscriber* subscriber) const {
  const auto entry = entries_.find(key);
  return entry != entries_.end() && Contains(entry->second.subscribers, subscriber);
}

std::vector<CKeyedText> CSubscriptionRegistry::ChildrenOf(const CKeyedText& parentKey) const {
  const auto kids = children_.find(parentKey);
  if (kids == children_.end()) return {};
  return {kids->second.begin(), kids->second.end()};
}

void CSubscriptionRegistry::AddChild(const CKeyedText& parent, const CKeyedText& key) {
  // An owner of no type with a text is still a place: the items of a
  // factory that has no owner entity (the connection's) are listed under
  // its owner text, so that one of them can tell the others.
  if (parent.kind == kNoParent && parent.text.IsEmpty()) return;
  children_[parent].insert(key);
}

void CSubscriptionRegistry::RemoveChild(const CKeyedText& parent, const CKeyedText& key) {
  const auto kids = children_.find(parent);
  if (kids == children_.end()) return;
  kids->second.erase(key);
  if (kids->second.empty()) children_.erase(kids);
}
