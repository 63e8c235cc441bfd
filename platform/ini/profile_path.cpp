/*
 * Turns the file name of a profile call into a path to open.
 */
#include "platform/ini/profile_path.h"

#include "platform/files/path_conversion.h"
#include "platform/files/settings_folder.h"

namespace qv::ini {

std::string WindowsFolder() {
  // The loop below stops at one character, so "/cfg//" becomes "/cfg" but the root "/" survives.
  std::string folder = sys::SettingsFolder("QV_WINDOWS_DIR", "windows", sys::HomeLookup::kAccountDatabase);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string ProfileFilePath(std::string_view fileName) {
  if (fileName.empty()) return {};
  if (fileName.find_first_of("/\\") == std::string_view::npos) return WindowsFolder() + "/" + std::string(fileName);
  return sys::ToNativePath(fileName);
}

}  // namespace qv::ini
