// Only the module, which takes every object of the client's libraries,
// installs the asset services and factory classes when it is loaded; test
// programs install them themselves.
#include "client/entities/libraries/assets/asset_service.h"

namespace {

[[gnu::constructor]] void InstallAssetServicesAtLoad() { InstallAssetServices(); }

}  // namespace
