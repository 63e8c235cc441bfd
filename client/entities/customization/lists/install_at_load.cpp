// Kept apart from the lists, so that only the module, which takes every
// object of the client's libraries, registers them when it is loaded;
// test programs register them themselves.
#include "client/entities/customization/lists/lists_maker.h"

namespace {

[[gnu::constructor]] void InstallListsAtLoad() { qv::customization::InstallListsSection(); }

}  // namespace
