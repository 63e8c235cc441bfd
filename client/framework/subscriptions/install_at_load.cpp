// Kept apart from the registry, so that only the module, which takes every
// object of the client's libraries, installs it when it is loaded; test
// programs install it themselves.
#include "client/framework/subscriptions/subscription_service.h"

namespace {

[[gnu::constructor]] void InstallSubscriptionsAtLoad() { InstallSubscriptionRegistry(); }

}  // namespace
