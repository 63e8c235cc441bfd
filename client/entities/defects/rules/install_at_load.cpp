// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs the creator when it is loaded; test
// programs install it themselves.
#include "client/entities/defects/rules/rule_manager.h"

namespace {

[[gnu::constructor]] void InstallRuleManagerAtLoad() { qv::rules::InstallRuleManager(); }

}  // namespace
