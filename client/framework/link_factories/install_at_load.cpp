// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs the link and trace factory classes when it
// is loaded; test programs install them themselves.
#include "client/framework/link_factories/trace_factory.h"

namespace {

[[gnu::constructor]] void InstallLinkFactoryClassesAtLoad() { InstallLinkFactoryClasses(); }

}  // namespace
