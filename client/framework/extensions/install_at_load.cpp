// Kept apart from the services, so that only the module, which takes every
// object of the client's libraries, installs them when it is loaded; test
// programs install them themselves.
#include "client/framework/extensions/extension_service_provider.h"

namespace {

[[gnu::constructor]] void InstallExtensionsAtLoad() { InstallExtensions(); }

}  // namespace
