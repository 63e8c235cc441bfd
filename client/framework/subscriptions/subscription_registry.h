#pragma once
// The subscriptions of one project's objects. An entity subscribes with
// its item key {type code, key text} under its owner's item key; a factory
// of the children of one owner subscribes with an owner key {owner type
// code | 0x8000, owner key text} under that owner's item key. A change is
// told to a key (Query) and to the keys registered under a parent
// (Notify); an entity made on the server moves to its final key
// (MoveSubscriptions).
//
// No lock of its own: the project store calls it under its lock, and lets
// go of that lock while the teller tells a subscriber, so the tables are
// read again after each call. The registry keeps weak references and owns
// no subscriber.
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "client/core/project/subscription_registry.h"

class CSubscriptionRegistry final : public ISubscriptionRegistry {
 public:
  // Adds the subscriber to the key's subscribers (once), the key to the
  // parent's children unless the parent is none (kind -1 and no text). A
  // key that is already registered keeps its parent.
  void Subscribe(const std::shared_ptr<ISubscriber>& subscriber, const CKeyedText& key,
                 const CKeyedText& parentKey) override;
  // Removes only this subscriber; the key goes when its last one does.
  void Unsubscribe(const ISubscriber* subscriber, const CKeyedText& key) override;
  void MoveSubscriptions(const CKeyedText& oldKey, const CKeyedText& newKey) override;
  // Item key: 1 when nobody subscribed it; else each subscriber in the
  // order they came, each with its own copy of the event and text, until
  // one fails; the failing one's answer and texts, else the first one's.
  // Owner key: each subscriber until one fails; that failure, else 0.
  LONG Query(const CKeyedText& key, LONG& eventValue, CBstr& text, void* argument,
             ISubscriberTeller& teller) override;
  // The children of the parent key whose kind equals the given one (-1:
  // all), in key order: owner keys told at once, the subscribers of item
  // keys afterwards (their answers not looked at). The last failure of an
  // owner key, else 1.
  LONG Notify(const CKeyedText& parentKey, LONG eventValue, LONG kind, CBstr& text, void* argument,
              ISubscriberTeller& teller) override;
  void RemoveSubscription(const CKeyedText& key, const ISubscriber* subscriber) override;
  void Clear() override;

  // Whether the subscriber is registered under the key.
  bool IsSubscribed(const CKeyedText& key, const ISubscriber* subscriber) const;
  // The keys registered under the parent, in key order.
  std::vector<CKeyedText> ChildrenOf(const CKeyedText& parentKey) const;

 private:
  struct KeyOrder {
    bool operator()(const CKeyedText& a, const CKeyedText& b) const {
      if (a.kind != b.kind) return a.kind < b.kind;
      return a.text.Str() < b.text.Str();
    }
  };
  // A subscriber, named by its address, and the weak reference it is told
  // through.
  struct Subscription {
    const ISubscriber* id = nullptr;
    std::weak_ptr<ISubscriber> life;
  };
  struct Entry {
    CKeyedText parent;
    std::vector<Subscription> subscribers;
  };

  LONG TellOwnerKey(const CKeyedText& key, LONG& eventValue, CBstr& text, void* argument, ISubscriberTeller& teller);
  LONG TellItemKey(const CKeyedText& key, LONG& eventValue, CBstr& text, void* argument, ISubscriberTeller& teller);
  void AddChild(const CKeyedText& parent, const CKeyedText& key);
  void RemoveChild(const CKeyedText& parent, const CKeyedText& key);

  std::map<CKeyedText, Entry, KeyOrder> entries_;
  std::map<CKeyedText, std::set<CKeyedText, KeyOrder>, KeyOrder> children_;
};
