#pragma once
// The session's workflow mode for the entities: on while the customization
// of the session's project has a touched workflow. The answerer is the
// process's one for the framework's subsystems; history and related data
// stay with the one installed before it, as do application areas.
#include <memory>

#include "client/framework/factory/entity_subsystems.h"

namespace qv::customization {

class CWorkflowModeSubsystems final : public IEntitySubsystems {
 public:
  explicit CWorkflowModeSubsystems(std::shared_ptr<IEntitySubsystems> before);

  HRESULT CreateHistory(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& keyText,
                        IDispatch** history) override;
  HRESULT RelatedData(CProjectData& project, const CBstr& keyText, LONG code, CBstr& text) override;
  HRESULT RelatedDataAt(CProjectData& project, const CBstr& keyText, LONG code, LONG index, CBstr& text) override;
  HRESULT ApplicationAreaOffset(IUnknown* entity, LONG& offset) override;
  // Reads the customization the project store already has; never makes
  // one, and takes no lock but the project map's.
  bool WorkflowMode(const CRemApiLinkXPtr& link) override;

 private:
  const std::shared_ptr<IEntitySubsystems> before_;
};

// Installs the answerer over the process's current one.
void InstallWorkflowMode();

}  // namespace qv::customization
