// Only the module, which takes every object of the client's libraries,
// installs the requirement factory and the requirement's traceability part
// when it is loaded; test programs register them themselves.
#include "client/entities/requirements/req_entity/req_factory.h"
#include "client/entities/requirements/req_entity/req_traceability_part.h"

namespace {

[[gnu::constructor]] void InstallReqFactoryAtLoad() {
  qv::requirements::RegisterReqFactory();
  qv::requirements::InstallReqTraceabilityPart();
}

}  // namespace
