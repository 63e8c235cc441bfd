#include "client/framework/factory/entity_subsystems.h"

#include <mutex>
#include "platform/locks/ranked.h"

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
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "entity subsystems"};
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
