/*
 * Keeps the process's one answerer in a locked slot that starts out with an answerer that has
 * nothing, and gives the related-data answers that an answerer inherits unless it overrides them.
 */
#include "client/framework/factory/entity_subsystems.h"

#include <mutex>
#include "platform/locks/ranked.h"

#include "client/core/project/project_data.h"

namespace {

// A nonzero missing wins over the text; with 0, an empty text gives S_FALSE and "x" gives S_OK.
HRESULT RelatedAnswer(int missing, const CBstr& text) {
  if (missing) return E_NOTIMPL;
  return text.IsEmpty() ? S_FALSE : S_OK;
}

}  // namespace

HRESULT IEntitySubsystems::RelatedData(CProjectData& project, const CBstr& keyText, LONG code, CBstr& text) {
  // RelatedAnswer takes the text by reference and reads it only after GetCachedText has returned.
  return RelatedAnswer(project.GetCachedText(keyText, code, text), text);
}

HRESULT IEntitySubsystems::RelatedDataAt(CProjectData& project, const CBstr& keyText, LONG code, LONG index,
                                         CBstr& text) {
  return RelatedAnswer(project.GetCachedText2(keyText, code, index, text), text);
}

HRESULT IEntitySubsystems::ApplicationAreaOffset(IUnknown*, LONG& offset) {
  offset = 0;
  return S_FALSE;
}

namespace {

class CNoEntitySubsystems final : public IEntitySubsystems {
 public:
  HRESULT CreateHistory(const CRemApiLinkXPtr&, const CBstr&, const CBstr&, IDispatch** history) override {
    if (history) *history = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  bool WorkflowMode(const CRemApiLinkXPtr&) override { return false; }
};

struct SubsystemsSlot {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "entity subsystems"};
  std::shared_ptr<IEntitySubsystems> installed = std::make_shared<CNoEntitySubsystems>();
};

SubsystemsSlot& Slot() {
  // Built on first use, so a call during static initialization also finds a filled slot.
  static SubsystemsSlot slot;
  return slot;
}

}  // namespace

std::shared_ptr<IEntitySubsystems> EntitySubsystems() {
  SubsystemsSlot& slot = Slot();
  const std::lock_guard guard(slot.lock);
  // The copy taken under the lock keeps the answerer alive for the caller after another is
  // installed.
  return slot.installed;
}

void InstallEntitySubsystems(std::shared_ptr<IEntitySubsystems> subsystems) {
  SubsystemsSlot& slot = Slot();
  const std::lock_guard guard(slot.lock);
  slot.installed = subsystems ? std::move(subsystems) : std::make_shared<CNoEntitySubsystems>();
}
