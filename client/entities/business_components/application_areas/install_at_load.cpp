// Only the module, which takes every object of the client's libraries,
// installs the application areas' answers when it is loaded; test programs
// install what they need themselves.
#include "client/entities/business_components/application_areas/area_service.h"

namespace {

[[gnu::constructor]] void InstallApplicationAreasAtLoad() { qv::areas::InstallApplicationAreas(); }

}  // namespace
