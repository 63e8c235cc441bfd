#include "platform/ini/profile_path.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/system/path_conversion.h"

namespace qv::ini {
namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/tmp";
}

}  // namespace

std::string WindowsFolder() {
  std::string folder;
  if (const char* dir = std::getenv("QV_WINDOWS_DIR"); dir && *dir)
    folder = dir;
  else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
    folder = std::string(xdg) + "/quorvane/windows";
  else
    folder = HomeFolder() + "/.config/quorvane/windows";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string ProfileFilePath(std::string_view fileName) {
  if (fileName.empty()) return {};
  if (fileName.find_first_of("/\\") == std::string_view::npos) return WindowsFolder() + "/" + std::string(fileName);
  return sys::ToNativePath(fileName);
}

}  // namespace qv::ini
