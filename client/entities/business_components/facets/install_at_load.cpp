// Only the module, which takes every object of the client's libraries,
// installs the facet factory class when it is loaded; test programs
// install what they need themselves.
#include "client/entities/business_components/facets/facet_factory.h"

namespace {

[[gnu::constructor]] void InstallFacetFactoryAtLoad() { RegisterFacetFactory(); }

}  // namespace
