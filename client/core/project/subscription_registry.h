#pragma once
// The keyed subscriptions through which the objects showing one project's
// data tell each other about changes. The entity framework implements the
// registry; the project store owns one and calls it under its lock, but
// tells the subscribers with that lock let go (see ISubscriberTeller).
#include <memory>

#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

// A subscription key: a kind and a text. Kinds with the bit 0x8000 set are
// owner (pattern) keys, the others item (exact) keys.
struct CKeyedText {
  LONG kind = -1;
  CBstr text;

  static constexpr LONG kPatternBit = 0x8000;
  bool IsPattern() const { return (kind & kPatternBit) != 0; }
  friend bool operator==(const CKeyedText& a, const CKeyedText& b) { return a.kind == b.kind && a.text == b.text; }
};

// An object that may be told about changes. It is subscribed by a counted
// reference, of which the registry keeps only a weak one: a subscriber that
// went away is never told, and one being told stays alive until its call
// returns. It still unsubscribes when it goes (or when its key changes).
class ISubscriber {
 public:
  virtual ~ISubscriber() = default;
  virtual LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) = 0;
};

// How a round of the registry reaches each subscriber. The project store's
// teller lets go of the store's lock for the call, so a subscriber may take
// an entity's or a factory's lock (which come before the store's), call
// back into the store, and subscribe or unsubscribe anything. The registry
// therefore reads its tables only between calls, and tells a subscriber only
// while it is still subscribed to the key.
class ISubscriberTeller {
 public:
  virtual ~ISubscriberTeller() = default;
  // false when the subscriber went away before it could be told; nothing
  // was called then.
  virtual bool Tell(const std::weak_ptr<ISubscriber>& subscriber, LONG& eventValue, CBstr& text, void* argument,
                    LONG& answer) = 0;
};

// Exceptions of the registry pass to its caller. Subscribers are named by
// their address when they leave.
class ISubscriptionRegistry {
 public:
  virtual ~ISubscriptionRegistry() = default;
  virtual void Subscribe(const std::shared_ptr<ISubscriber>& subscriber, const CKeyedText& key,
                         const CKeyedText& parentKey) = 0;
  virtual void Unsubscribe(const ISubscriber* subscriber, const CKeyedText& key) = 0;
  virtual void MoveSubscriptions(const CKeyedText& oldKey, const CKeyedText& newKey) = 0;
  // The answer of the one subscriber of an item key; 1 when there is none.
  virtual LONG Query(const CKeyedText& key, LONG& eventValue, CBstr& text, void* argument,
                     ISubscriberTeller& teller) = 0;
  // Tells the subscribers of the key whose kind matches (-1: all); a
  // subscriber's negative answer when one fails, else non-negative.
  virtual LONG Notify(const CKeyedText& key, LONG eventValue, LONG kind, CBstr& text, void* argument,
                      ISubscriberTeller& teller) = 0;
  virtual void RemoveSubscription(const CKeyedText& key, const ISubscriber* subscriber) = 0;
  virtual void Clear() = 0;
};

// Called by NotifyHandlers of the project store for the kind it was added
// under.
class IKindHandler {
 public:
  virtual ~IKindHandler() = default;
  virtual LONG Handle(LONG eventValue, void* argument) = 0;
};
