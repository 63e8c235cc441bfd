/*
 * Holds the single installed records service behind a mutex: one function replaces it, the other
 * hands out a shared reference to it.
 */
#include "client/framework/automation_wrappers/entity_records_service.h"

#include <mutex>
#include <utility>
#include "platform/locks/ranked.h"

namespace {

struct Installed {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "entity records service"};
  std::shared_ptr<IEntityRecordsService> service;
};

// Function-local: a module's load-time constructors may install the
// service before namespace-scope objects are built.
Installed& Slot() {
  // Never deleted, so the lock and pointer outlast static destruction at shutdown.
  static Installed* const slot = new Installed;
  return *slot;
}

}  // namespace

void SetEntityRecordsService(std::shared_ptr<IEntityRecordsService> service) {
  Installed& slot = Slot();
  const std::lock_guard guard(slot.lock);
  slot.service = std::move(service);
}

std::shared_ptr<IEntityRecordsService> EntityRecordsService() {
  Installed& slot = Slot();
  const std::lock_guard guard(slot.lock);
  // The copy, taken under the lock, keeps the service alive for the caller if another thread
  // replaces it.
  return slot.service;
}
