#pragma once
// Which file a profile call means.
#include <string>
#include <string_view>

namespace qv::ini {

// QV_WINDOWS_DIR, else $XDG_CONFIG_HOME/quorvane/windows (when that is an
// absolute path), else $HOME/.config/quorvane/windows; no trailing slash.
std::string WindowsFolder();

// A name without any folder lies in the Windows folder; other paths are
// made native. Empty for an empty name.
std::string ProfileFilePath(std::string_view fileName);

}  // namespace qv::ini
