/*
 * Relays notifications to a factory while holding the lock shared, so Detach, which takes it
 * exclusively, must not be called from within one.
 */
#include "client/framework/factory/factory_subscriber.h"

#include <mutex>

#include "client/framework/factory/base_factory.h"

void CFactorySubscriber::Detach() {
  const std::unique_lock guard(lock_);
  factory_ = nullptr;
}

LONG CFactorySubscriber::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  const std::shared_lock guard(lock_);
  return factory_ ? factory_->OnNotify(eventValue, text, argument) : 0;
}
