// Only the module, which takes every object of the client's libraries,
// installs the favorites factories when it is loaded; test programs
// register them themselves.
#include "client/framework/favorites/favorite_factories.h"

namespace {

[[gnu::constructor]] void InstallFavoriteFactoriesAtLoad() { RegisterFavoriteFactories(); }

}  // namespace
