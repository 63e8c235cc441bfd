#pragma once
// What the module does when it is loaded and unloaded.
#include <string_view>

namespace qv::core {

// Load: keeps the module's folder, reads the client ini file beside the
// module (a missing file leaves every setting at its default; the file is
// never written), takes the settings, the trace switches of the registry
// and the cache folder, and starts the trace log.
void StartModule(std::u16string_view modulePath);

// Unload: stops the trace log.
void StopModule();

}  // namespace qv::core
