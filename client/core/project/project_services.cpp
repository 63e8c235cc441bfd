/*
 * Keeps the process's current maker of project services in one locked slot. Reading hands out a
 * shared copy, so a caller can go on using the maker it got after another is installed. The slot
 * starts with, and falls back to, a maker whose creations all fail.
 */
#include "client/core/project/project_services.h"

#include <mutex>
#include "platform/locks/ranked.h"

namespace {

// What the client core has while no subsystem has installed its services.
class CNoProjectServices final : public IProjectServiceMaker {
 public:
  HRESULT CreateCustomization(const CRemApiLinkXPtr&, std::shared_ptr<ICustomizationService>&) override {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  HRESULT CreateSystemFields(const CRemApiLinkXPtr&, CProjectData&, std::shared_ptr<ISystemFields>&) override {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  HRESULT CreateAlertManager(const CRemApiLinkXPtr&, std::shared_ptr<IAlertManagerService>&) override {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  HRESULT CreateSubscriptionRegistry(std::unique_ptr<ISubscriptionRegistry>&) override {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  HRESULT CreateExtendedStorage(IUnknown*, const CRemApiLinkXPtr&, std::shared_ptr<IExtendedStorageObject>&) override {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  HRESULT CreateTestFactory(const CRemApiLinkXPtr&, std::shared_ptr<ITestFactoryService>&) override {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
};

struct MakerSlot {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "project service maker"};
  std::shared_ptr<IProjectServiceMaker> maker = std::make_shared<CNoProjectServices>();
};

// The static is built on the first call, so a static initializer elsewhere can already install a
// maker.
MakerSlot& Slot() {
  static MakerSlot slot;
  return slot;
}

}  // namespace

std::shared_ptr<IProjectServiceMaker> ProjectServiceMaker() {
  MakerSlot& slot = Slot();
  // Copying a shared_ptr while another thread assigns the same one is a data race, so the copy is
  // made under the lock.
  const std::lock_guard lock(slot.lock);
  return slot.maker;
}

void InstallProjectServiceMaker(std::shared_ptr<IProjectServiceMaker> maker) {
  MakerSlot& slot = Slot();
  const std::lock_guard lock(slot.lock);
  slot.maker = maker ? std::move(maker) : std::make_shared<CNoProjectServices>();
}
