/*
 * Brings the module up in steps that build on each other: the folder gives the ini path, the ini
 * object gives the settings and the cache folder, and the registry gives the switches the trace
 * log starts with.
 */
#include "client/core/module/module_startup.h"

#include <string>

#include "client/core/module/cache_folder.h"
#include "client/core/module/ini_file.h"
#include "client/core/errors/log_writer.h"
#include "client/core/module/module_settings.h"

namespace qv::core {

void LoadModuleSettings(std::u16string_view modulePath, CIniFile& ini, ModuleSettings& settings) {
  settings.moduleFolder = ModuleFolderOf(modulePath);
  settings.iniPath = settings.moduleFolder + u"/" + std::u16string(kClientIniName);
  if (!modulePath.empty()) ini.ReadIniFile(settings.iniPath);
  ini.SetCurrentSection(kConfigurationSection);
  ApplyIniSettings(ini, settings);
  ReadTraceSwitches(settings);
  CacheFolderPlaces places = SystemCacheFolderPlaces();
  // Replaces the system's answer with the folder derived from modulePath, so the caller's path
  // decides.
  places.moduleFolder = settings.moduleFolder;
  LoadCacheFolderSetting(ini, places);
}

void StartModule(std::u16string_view modulePath) {
  LoadModuleSettings(modulePath, ClientIni(), Settings());
  CLog::Start(Settings().traceLog, Settings().logOutput);
}

void StopModule() { CLog::Stop(); }

}  // namespace qv::core
