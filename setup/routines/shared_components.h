#pragma once
#include <string>

namespace qv::setup {

// The maker's shared folder, native, with a trailing separator, created
// when missing; empty when none can be made. The machine's Common Files
// folder when the system records one on a local disk; otherwise this
// user's data folder ("quorvane" below $XDG_DATA_HOME, or below
// ~/.local/share), which is then remembered for the user as
// "SharedComponentsDir" under "Software\Pellanor Interactive".
std::string GetSharedComponentsDir();

}  // namespace qv::setup
