/*
 * Hands the section registry two pairs of a name and a maker function, so that code asking for a
 * section by name needn't know its class.
 */
#include "client/entities/customization/users/users_install.h"

#include "client/entities/customization/section_registry.h"
#include "client/entities/customization/users/groups_section.h"
#include "client/entities/customization/users/users_section.h"

namespace qv::customization {

void InstallUsersAndGroups() {
  RegisterSectionMaker(u"Groups", &CCustomizationUsersGroups::Make);
  RegisterSectionMaker(u"Users", &CCustomizationUsers::Make);
}

}  // namespace qv::customization
