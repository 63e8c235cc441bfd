// Kept apart from the sections, so that only the module, which takes every
// object of the client's libraries, installs them when it is loaded; test
// programs install them themselves.
#include "client/entities/customization/types/install.h"

namespace {

[[gnu::constructor]] void InstallTypesSectionsAtLoad() { qv::customization::types::InstallTypesSections(); }

}  // namespace
