// Only the module, which takes every object of the client's libraries,
// installs the link items when it is loaded; test programs install them
// themselves.
#include "client/entities/requirements/links/link.h"

namespace {

[[gnu::constructor]] void InstallLinkItemsAtLoad() { InstallLinkItems(); }

}  // namespace
