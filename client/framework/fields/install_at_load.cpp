// Kept apart from the metadata, so that only the module, which takes every
// object of the client's libraries, installs it when it is loaded; test
// programs install it themselves.
#include "client/framework/fields/system_fields_service.h"

namespace {

[[gnu::constructor]] void InstallSystemFieldsAtLoad() { InstallSystemFields(); }

}  // namespace
