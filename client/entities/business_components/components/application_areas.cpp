/*
 * Holds the one installed application-area service for the whole process behind a leaf lock, and
 * answers offset queries through it.
 */
#include "client/entities/business_components/components/application_areas.h"

#include <mutex>

#include "platform/locks/ranked.h"

namespace {

// Never destroyed: components may still ask while the process's statics
// go at exit.
struct Slot {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "application area service"};
  std::shared_ptr<IApplicationAreaService> service;
};

Slot& TheSlot() {
  static Slot* const slot = new Slot;
  return *slot;
}

}  // namespace

void SetApplicationAreaService(std::shared_ptr<IApplicationAreaService> service) {
  Slot& slot = TheSlot();
  const std::lock_guard guard(slot.lock);
  slot.service = std::move(service);
}

std::shared_ptr<IApplicationAreaService> ApplicationAreaService() {
  Slot& slot = TheSlot();
  // The caller gets a shared owner, so the service it is using stays alive if another is installed
  // meanwhile.
  const std::lock_guard guard(slot.lock);
  return slot.service;
}

bool ApplicationAreaOffset(const CRemApiLinkXPtr& link, LONG* offset) {
  const std::shared_ptr<IApplicationAreaService> service = ApplicationAreaService();
  // Without a service, offset is left unwritten.
  if (!service) return false;
  *offset = service->IdOffset(link);
  return true;
}
