// Only the module, which takes every object of the client's libraries,
// installs the test-instance factory and the purge's announcer when it is
// loaded; test programs install them themselves.
#include "client/entities/test_lab/test_instances/purge_announcer.h"
#include "client/entities/test_lab/test_instances/test_instance_factory.h"

namespace {

[[gnu::constructor]] void InstallTestInstancesAtLoad() {
  RegisterTSTestFactory();
  qv::test_lab::InstallTestInstanceAnnouncer();
}

}  // namespace
