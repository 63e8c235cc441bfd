#pragma once
// What the module does when it is loaded and unloaded.
#include <string_view>

class CIniFile;

namespace qv::core {

struct ModuleSettings;

// Keeps the module's folder, reads the client ini file beside the module
// (a missing file leaves every setting at its default; the file is never
// written), and takes the settings, the trace switches of the registry and
// the cache folder.
void LoadModuleSettings(std::u16string_view modulePath, CIniFile& ini, ModuleSettings& settings);

// Load: LoadModuleSettings into the module-wide ini object and settings,
// then starts the trace log.
void StartModule(std::u16string_view modulePath);

// Unload: stops the trace log.
void StopModule();

}  // namespace qv::core
