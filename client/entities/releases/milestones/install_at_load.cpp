// Only the module, which takes every object of the client's libraries,
// installs the factory classes of milestones and scope items when it is
// loaded; test programs register them themselves.
#include "client/entities/releases/milestones/milestone_factories.h"

namespace {

[[gnu::constructor]] void InstallMilestoneFactoriesAtLoad() { RegisterMilestoneFactories(); }

}  // namespace
