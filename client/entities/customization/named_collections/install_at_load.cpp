// Kept apart from the collections, so that only the module, which takes
// every object of the client's libraries, registers them when it is
// loaded; test programs register them themselves.
#include "client/entities/customization/named_collections/named_makers.h"

namespace {

[[gnu::constructor]] void InstallNamedSectionsAtLoad() { qv::customization::InstallNamedSections(); }

}  // namespace
