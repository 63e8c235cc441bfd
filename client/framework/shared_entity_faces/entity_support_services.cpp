/*
 * Keeps one process-wide slot for each service type, which the exported setter fills or empties
 * and the getter reads, both under the slot's own lock. The getter returns a shared reference, so
 * a service replaced meanwhile stays alive until its current callers let go.
 */
#include "client/framework/shared_entity_faces/entity_support_services.h"

#include <mutex>
#include <utility>
#include "platform/locks/ranked.h"

namespace {

// Function-local: the module's load-time constructors may install a
// service before namespace-scope objects are built.
template <class Service>
struct Installed {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "entity support services"};
  std::shared_ptr<Service> service;
};

template <class Service>
Installed<Service>& Slot() {
  // Never deleted, so a call made while static objects are being destroyed still finds a usable
  // lock.
  static Installed<Service>* const slot = new Installed<Service>;
  return *slot;
}

template <class Service>
void Install(std::shared_ptr<Service> service) {
  Installed<Service>& slot = Slot<Service>();
  const std::lock_guard guard(slot.lock);
  slot.service = std::move(service);
}

template <class Service>
std::shared_ptr<Service> Current() {
  Installed<Service>& slot = Slot<Service>();
  const std::lock_guard guard(slot.lock);
  return slot.service;
}

}  // namespace

void SetEntityAssetService(std::shared_ptr<IEntityAssetService> service) { Install(std::move(service)); }
std::shared_ptr<IEntityAssetService> EntityAssetService() { return Current<IEntityAssetService>(); }
