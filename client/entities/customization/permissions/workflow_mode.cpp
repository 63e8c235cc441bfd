/*
 * Answers whether a session is in workflow mode by going from its link to the project's data, then
 * to the customization held there and its workflow section. The other calls pass unchanged to the
 * answerer that was current at installation, so this object must be installed after the one it is
 * to wrap.
 */
#include "client/entities/customization/permissions/workflow_mode.h"

#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/entities/customization/customization_service.h"
#include "client/entities/customization/permissions/workflow.h"

namespace qv::customization {

CWorkflowModeSubsystems::CWorkflowModeSubsystems(std::shared_ptr<IEntitySubsystems> before)
    : before_(std::move(before)) {}

HRESULT CWorkflowModeSubsystems::CreateHistory(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& keyText,
                                               IDispatch** history) {
  return before_->CreateHistory(link, table, keyText, history);
}

HRESULT CWorkflowModeSubsystems::RelatedData(CProjectData& project, const CBstr& keyText, LONG code, CBstr& text) {
  return before_->RelatedData(project, keyText, code, text);
}

HRESULT CWorkflowModeSubsystems::RelatedDataAt(CProjectData& project, const CBstr& keyText, LONG code, LONG index,
                                               CBstr& text) {
  return before_->RelatedDataAt(project, keyText, code, index, text);
}

HRESULT CWorkflowModeSubsystems::ApplicationAreaOffset(IUnknown* entity, LONG& offset) {
  return before_->ApplicationAreaOffset(entity, offset);
}

bool CWorkflowModeSubsystems::WorkflowMode(const CRemApiLinkXPtr& link) {
  try {
    RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
    // A bool result has no room for an error, so each step that finds nothing, and each exception,
    // answers false.
    if (FAILED(FindProjectDataOfSession(link, project)) || !project) return false;
    std::shared_ptr<ICustomizationService> service;
    if (FAILED(project->GetCustomizationObject(&service))) return false;
    // Core belongs to the concrete class, not the service interface, so another implementation of
    // the service answers false.
    const auto* customization = dynamic_cast<CCustomizationService*>(service.get());
    if (!customization || !customization->Core()) return false;
    const auto workflow =
        std::dynamic_pointer_cast<CCustomizationWorkflow>(customization->Core()->SectionObject(u"Workflow"));
    return workflow && workflow->IsTouched();
  } catch (...) {
    return false;
  }
}

void InstallWorkflowMode() {
  // The argument is evaluated first, so EntitySubsystems still returns the earlier answerer, which
  // the new one then keeps.
  InstallEntitySubsystems(std::make_shared<CWorkflowModeSubsystems>(EntitySubsystems()));
}

}  // namespace qv::customization
