// Only the module, which takes every object of the client's libraries,
// installs the public entity key factory class when it is loaded; test
// programs register it themselves.
#include "client/entities/releases/public_entity_keys/public_entity_key_factory.h"

namespace {

[[gnu::constructor]] void InstallPublicEntityKeyFactoryAtLoad() { RegisterPublicEntityKeyFactory(); }

}  // namespace
