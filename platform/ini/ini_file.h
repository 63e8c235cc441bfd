#pragma once
// Reading and atomically rewriting one ini file.
#include <functional>
#include <optional>
#include <string>

#include "platform/ini/ini_document.h"

namespace qv::ini {

// The file's bytes; nullopt when it cannot be read (missing, a folder...).
// Readers take no lock: writers only ever replace the file whole.
std::optional<std::string> ReadIniBytes(const std::string& path);

// Under an exclusive flock on "<path>.lock", reads the current file (empty
// when missing), applies the edit and, when the edit reports a change,
// writes a temporary file beside it, fsyncs it and renames it over the
// file, keeping its permissions (new files get 0666 less the umask). A
// symbolic link is followed, so the file it names is the one replaced.
// False when the file cannot be read, locked or written.
bool UpdateIniFile(const std::string& path, const std::function<bool(IniDocument&)>& edit);

}  // namespace qv::ini
