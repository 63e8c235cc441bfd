// Kept apart from the section, so that only the module, which takes every
// object of the client's libraries, registers it when it is loaded; test
// programs register it themselves.
#include "client/entities/customization/fields/fields_section.h"

namespace {

[[gnu::constructor]] void InstallFieldsSectionAtLoad() { qv::customization::InstallFieldsSection(); }

}  // namespace
