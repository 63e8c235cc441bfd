/*
 * Hands the section registry one maker for each of three names; each maker builds a new shared
 * section on every call.
 */
#include "client/entities/customization/permissions/install_sections.h"

#include <memory>

#include "client/entities/customization/permissions/customization_permissions.h"
#include "client/entities/customization/permissions/modules.h"
#include "client/entities/customization/permissions/workflow.h"
#include "client/entities/customization/section_registry.h"

namespace qv::customization {

void InstallPermissionSections() {
  RegisterSectionMaker(u"Tables", [] { return std::make_shared<CCustomizationPermissions>(); });
  // Make, not make_shared: it links the collection's object to the finished section and answers
  // null when that object fails.
  RegisterSectionMaker(u"Modules", [] { return CCustomizationModules::Make(); });
  RegisterSectionMaker(u"Workflow", [] { return std::make_shared<CCustomizationWorkflow>(); });
}

}  // namespace qv::customization
