// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs the creators when it is loaded; test
// programs install them themselves.
#include "client/entities/customization/policy/policy_install.h"

namespace {

[[gnu::constructor]] void InstallPolicyObjectsAtLoad() { qv::customization::InstallPolicyObjects(); }

}  // namespace
