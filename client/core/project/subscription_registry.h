#pragma once
// The keyed subscriptions through which the objects showing one project's
// data tell each other about changes. The entity framework implements the
// registry; the project store owns one and calls it under its lock.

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

// An object that may be told about changes. The registry keeps plain
// pointers: a subscriber unsubscribes before it goes away.
class ISubscriber {
 public:
  virtual ~ISubscriber() = default;
  virtual LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) = 0;
};

// Exceptions of the registry pass to its caller.
class ISubscriptionRegistry {
 public:
  virtual ~ISubscriptionRegistry() = default;
  virtual void Subscribe(ISubscriber* subscriber, const CKeyedText& key, const CKeyedText& parentKey) = 0;
  virtual void Unsubscribe(ISubscriber* subscriber, const CKeyedText& key) = 0;
  virtual void MoveSubscriptions(const CKeyedText& oldKey, const CKeyedText& newKey) = 0;
  // The answer of the one subscriber of an item key; 1 when there is none.
  virtual LONG Query(const CKeyedText& key, LONG& eventValue, CBstr& text, void* argument) = 0;
  // Tells the subscribers of the key whose kind matches (-1: all); a
  // subscriber's negative answer when one fails, else non-negative.
  virtual LONG Notify(const CKeyedText& key, LONG eventValue, LONG kind, CBstr& text, void* argument) = 0;
  virtual void RemoveSubscription(const CKeyedText& key, ISubscriber* subscriber) = 0;
  virtual void Clear() = 0;
};

// Called by NotifyHandlers of the project store for the kind it was added
// under.
class IKindHandler {
 public:
  virtual ~IKindHandler() = default;
  virtual LONG Handle(LONG eventValue, void* argument) = 0;
};
