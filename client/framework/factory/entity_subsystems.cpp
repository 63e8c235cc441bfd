#include "client/framework/factory/entity_subsystems.h"

#include <mutex>

namespace {

class CNoEntitySubsystems final : public IEntitySubsystems {
 public:
  HRESULT CreateHistory(const CRemApiLinkXPtr&, const CBstr&, const CBstr&, IDispatch** history) override {
    if (history) *history = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  HRESULT RelatedData(CProjectData&, const CBstr&, LONG, CBstr& text) override {
    text = CBstr();
    return S_FALSE;
  }
  bool WorkflowMode(const CRemApiLinkXPtr&) override { return false; }
};

struct SubsystemsSlot {
  std::mutex lock;
  std::shared_ptr<IEntitySubsystems> installed = std::make_shared<CNoEntitySubsystems>();
};

SubsystemsSlot& Slot() {
  static SubsystemsSlot slot;
  return slot;
}

}  // namespace

std::shared_ptr<IEntitySubsystems> EntitySubsystems() {
  SubsystemsSlot& slot = Slot();
  const std::lock_guard guard(slot.lock);
  return slot.installed;
}

void InstallEntitySubsystems(std::shared_ptr<IEntitySubsystems> subsystems) {
  SubsystemsSlot& slot = Slot();
  const std::lock_guard guard(slot.lock);
  slot.installed = subsystems ? std::move(subsystems) : std::make_shared<CNoEntitySubsystems>();
}
