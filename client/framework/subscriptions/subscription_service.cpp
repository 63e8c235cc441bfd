/*
 * Makes a new, empty registry on each call, through a maker wrapped around the current one.
 */
#include "client/framework/subscriptions/subscription_service.h"

#include "client/framework/subscriptions/subscription_registry.h"

HRESULT CSubscriptionServiceMaker::CreateSubscriptionRegistry(std::unique_ptr<ISubscriptionRegistry>& registry) {
  registry = std::make_unique<CSubscriptionRegistry>();
  return S_OK;
}

void InstallSubscriptionRegistry() {
  // The argument is evaluated first, so the maker wraps its predecessor, not itself.
  InstallProjectServiceMaker(std::make_shared<CSubscriptionServiceMaker>(ProjectServiceMaker()));
}
