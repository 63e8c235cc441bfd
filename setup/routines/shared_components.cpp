#include "setup/routines/shared_components.h"

#include <string_view>

#include "platform/files/path_conversion.h"
#include "platform/registry/registry.h"
#include "setup/routines/registry_text.h"
#include "platform/system/environment.h"
#include "shared/files/file_methods.h"
#include "shared/settings/product_settings.h"
#include "shared/text/string_routines.h"

namespace qv::setup {
namespace {

// A drive-letter path must lie on a fixed drive; a native path must be
// absolute and not on a network file system.
bool OnLocalDisk(const std::string& folder) {
  const int kind = qv::shared::GetPathDriveKind(folder);
  if (kind == 2) return true;
  if (kind != 5) return false;
  const std::string native = qv::sys::ToNativePath(folder);
  return !native.empty() && native.front() == '/';
}

// The fallback of a machine that records no Common Files folder. The
// system-wide folder the maker's own systems fall back on lies where a user
// cannot write; this user's data folder can be written without rights
// nobody should need for a set-up.
std::string UserDataFolder() {
  std::string base;
  if (auto data = qv::sys::GetEnv("XDG_DATA_HOME"); data && !data->empty() && data->front() == '/') {
    base = *data;
  } else if (auto home = qv::sys::GetEnv("HOME"); home && !home->empty()) {
    base = *home + "/.local/share";
  } else {
    return {};
  }
  return qv::shared::AddTrailingBackslash(qv::shared::AddTrailingBackslash(base) + "quorvane");
}

}  // namespace

std::string GetSharedComponentsDir() {
  std::string common;
  if (qv::shared::GetCommonFilesVendorDir(common) && !qv::shared::IsBlank(common) && OnLocalDisk(common)) {
    const std::string native = qv::shared::AddTrailingBackslash(qv::sys::ToNativePath(common));
    if (qv::shared::ForceDirectories(native)) return native;
  }
  const std::string folder = UserDataFolder();
  if (folder.empty() || !qv::shared::ForceDirectories(folder)) return {};
  WriteRegistryText(HKEY_CURRENT_USER, "Software\\Pellanor Interactive", "SharedComponentsDir", folder);
  return folder;
}

}  // namespace qv::setup
