// Only the module, which takes every object of the client's libraries,
// installs the task factory classes when it is loaded; test programs
// register them themselves.
#include "client/entities/releases/tasks/task_factories.h"

namespace {

[[gnu::constructor]] void InstallTaskFactoriesAtLoad() { RegisterTaskFactories(); }

}  // namespace
