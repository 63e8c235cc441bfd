/*
 * Composes the path of the registry's folder from environment variables, the account database or,
 * as a last resort, /tmp, without creating or checking the folder.
 */
#include "platform/registry/registry_root.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qv::registry {

namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when there is no matching entry, so `found` has to be tested as
  // well.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/tmp";
}

}  // namespace

std::string RegistryRootFolder() {
  if (const char* root = std::getenv("QV_REGISTRY_ROOT"); root && *root) return root;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
    return std::string(xdg) + "/quorvane/registry";
  return HomeFolder() + "/.config/quorvane/registry";
}

}  // namespace qv::registry
