#pragma once
// The lock count of the module (the program or shared library) that the
// calling code is linked into: one per live object of the module's own
// classes plus one per LockServer(TRUE) not yet undone by LockServer(FALSE).
// DllCanUnloadNow answers by it.
//
// Each module keeps its own count even though every module links this
// library: the functions are hidden, so a call always reaches the copy
// inside the caller's own module.
#include "platform/automation/types.h"

namespace qv::com {

[[gnu::visibility("hidden")]] void ModuleLock();
[[gnu::visibility("hidden")]] void ModuleUnlock();
[[gnu::visibility("hidden")]] LONG ModuleLockCount();

}  // namespace qv::com
