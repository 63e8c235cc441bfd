// Only the module, which takes every object of the client's libraries,
// installs the requirement factory when it is loaded; test programs
// register it themselves.
#include "client/entities/requirements/req_entity/req_factory.h"

namespace {

[[gnu::constructor]] void InstallReqFactoryAtLoad() { qv::requirements::RegisterReqFactory(); }

}  // namespace
