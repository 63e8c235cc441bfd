/*
 * Loads the module-wide ini object and settings, then starts the trace log; stopping ends the log.
 * The folder must be set first, because the ini path is built from it.
 */
#include "client/core/module_startup.h"

#include <string>

#include "client/core/cache_folder.h"
#include "client/core/ini_file.h"
#include "client/core/log_writer.h"
#include "client/core/module_settings.h"

namespace qv::core {

void StartModule(std::u16string_view modulePath) {
  ModuleSettings& settings = Settings();
  CIniFile& ini = ClientIni();
  settings.moduleFolder = ModuleFolderOf(modulePath);
  settings.iniPath = settings.moduleFolder + u"/" + std::u16string(kClientIniName);
  if (!modulePath.empty()) ini.ReadIniFile(settings.iniPath);
  ini.SetCurrentSection(kConfigurationSection);
  ApplyIniSettings(ini, settings);
  ReadTraceSwitches(settings);
  LoadCacheFolderSetting(ini, SystemCacheFolderPlaces());
  // Has to follow ReadTraceSwitches, which fills both arguments.
  CLog::Start(settings.traceLog, settings.logOutput);
}

void StopModule() { CLog::Stop(); }

}  // namespace qv::core
