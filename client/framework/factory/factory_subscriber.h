#pragma once
// What a factory registers among its project's subscribers. The project
// holds its subscribers by counted references, which a factory (owned by
// its automation object) cannot give of itself: it registers this object
// instead, and detaches it when it goes, so that a notification under way
// on another thread is waited for and none reaches a destroyed factory.
//
// Lock order: the subscriber's lock is taken before the factory's, shared
// by each notification and exclusively by the factory's destruction. The
// project tells it with the project's own lock let go.
#include <shared_mutex>

#include "platform/locks/ranked.h"

#include "client/core/project/subscription_registry.h"

class CBaseFactory;

class CFactorySubscriber final : public ISubscriber {
 public:
  explicit CFactorySubscriber(CBaseFactory& factory) : factory_(&factory) {}

  // The factory goes: later notifications reach nothing (answered 0).
  void Detach();

  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override;

 private:
  qv::locks::SharedMutex lock_{qv::locks::Rank::kFactorySource, "factory subscriber hold"};
  CBaseFactory* factory_;
};
