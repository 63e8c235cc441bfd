// Only the module, which takes every object of the client's libraries,
// installs the defect factory when it is loaded; test programs register it
// themselves.
#include "client/entities/defects/bugs/bug_factory.h"

namespace {

[[gnu::constructor]] void InstallBugFactoryAtLoad() { qv::defects::RegisterBugFactory(); }

}  // namespace
