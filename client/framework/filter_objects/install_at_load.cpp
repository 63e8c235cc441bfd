// Kept apart from the creators, so that only the module, which takes every
// object of the client's libraries, installs them when it is loaded; test
// programs install them themselves.
#include "client/framework/filter_objects/project_filter.h"

namespace {

[[gnu::constructor]] void InstallFilterCreatorsAtLoad() { InstallFilterCreators(); }

}  // namespace
