// Kept apart from the set-up, so that only the module, which takes every
// object of the client's libraries, registers it when it is loaded; test
// programs register it themselves.
#include "client/entities/customization/rbt/rbt_section_maker.h"

namespace {

[[gnu::constructor]] void InstallRbtSectionAtLoad() { qv::customization::rbt::RegisterRbtSection(); }

}  // namespace
