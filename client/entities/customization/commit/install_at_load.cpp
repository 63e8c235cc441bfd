// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs the committer when it is loaded; test
// programs install it themselves.
#include "client/entities/customization/commit/customization_commit.h"

namespace {

[[gnu::constructor]] void InstallCommitterAtLoad() { qv::customization::InstallCustomizationCommitter(); }

}  // namespace
