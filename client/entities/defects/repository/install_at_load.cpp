// Kept apart from the storage, so that only the module, which takes every
// object of the client's libraries, installs it when it is loaded; test
// programs install it themselves.
#include "client/entities/defects/repository/storage_service.h"

namespace {

[[gnu::constructor]] void InstallExtendedStorageAtLoad() { InstallExtendedStorage(); }

}  // namespace
