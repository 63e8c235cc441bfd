#pragma once
// What a test instance hears of its planning test: the test tells the
// objects registered below it (NotifyDependents, type 12) of its steps,
// parameters and name. The instance itself is registered below its test
// set, so a watch of its own, holding the instance only weakly, is
// registered below the test and hands each event on.
#include <memory>

#include "client/core/project/subscription_registry.h"
#include "client/framework/entity_object/qv_base_field.h"

class CPlanningTestWatch final : public ISubscriber {
 public:
  explicit CPlanningTestWatch(std::weak_ptr<CQvBaseField> instance) : instance_(std::move(instance)) {}

  LONG OnNotify(LONG& eventValue, CBstr& text, void* argument) override {
    const std::shared_ptr<CQvBaseField> held = instance_.lock();
    return held ? held->OnNotify(eventValue, text, argument) : 0;
  }

 private:
  const std::weak_ptr<CQvBaseField> instance_;
};
