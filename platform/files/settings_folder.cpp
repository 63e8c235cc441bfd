/*
 * Builds a settings path from the first source that gives one: the override variable,
 * XDG_CONFIG_HOME, then the home folder. Nothing is created or checked on disk.
 */
#include "platform/files/settings_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/system/environment.h"

namespace qv::sys {
namespace {

std::string HomeFolder(HomeLookup lookup) {
  if (auto home = GetEnv("HOME"); home && !home->empty()) return *home;
  if (lookup == HomeLookup::kEnvironmentOnly) return {};
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return "/tmp";
}

}  // namespace

std::string SettingsFolder(std::string_view overrideVariable, std::string_view leaf, HomeLookup lookup) {
  // The override is the complete folder: leaf is not added to it.
  if (auto folder = GetEnv(overrideVariable); folder && !folder->empty()) return *folder;
  if (auto config = GetEnv("XDG_CONFIG_HOME"); config && !config->empty() && config->front() == '/') {
    return *config + "/quorvane/" + std::string(leaf);
  }
  const std::string home = HomeFolder(lookup);
  // Without this the result would start at the root, as "/.config/quorvane/".
  if (home.empty()) return {};
  return home + "/.config/quorvane/" + std::string(leaf);
}

}  // namespace qv::sys
