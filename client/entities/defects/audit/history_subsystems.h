#pragma once
// The history object a factory base hands out (IEntitySubsystems::
// CreateHistory): the process's answerer extended by this subsystem, the
// other questions left to the answerer installed before it (the
// customization's workflow mode among them).
#include <memory>

#include "client/framework/factory/entity_subsystems.h"

namespace qv::audit {

class CHistorySubsystems final : public IEntitySubsystems {
 public:
  explicit CHistorySubsystems(std::shared_ptr<IEntitySubsystems> before);

  // Only binds a new history object: it may be asked under a factory's
  // lock.
  HRESULT CreateHistory(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& keyText,
                        IDispatch** history) override;
  HRESULT RelatedData(CProjectData& project, const CBstr& keyText, LONG code, CBstr& text) override;
  HRESULT RelatedDataAt(CProjectData& project, const CBstr& keyText, LONG code, LONG index, CBstr& text) override;
  HRESULT ApplicationAreaOffset(IUnknown* entity, LONG& offset) override;
  bool WorkflowMode(const CRemApiLinkXPtr& link) override;

  const std::shared_ptr<IEntitySubsystems>& Before() const { return before_; }

 private:
  const std::shared_ptr<IEntitySubsystems> before_;
};

// Installs the answerer over the process's current one.
void InstallHistorySubsystems();

}  // namespace qv::audit
