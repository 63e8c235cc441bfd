// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs the sections when it is loaded; test
// programs install them themselves.
#include "client/entities/customization/users/users_install.h"

namespace {

[[gnu::constructor]] void InstallUsersAndGroupsAtLoad() { qv::customization::InstallUsersAndGroups(); }

}  // namespace
