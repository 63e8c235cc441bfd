/*
 * Brings a server's download folder up to date with one file and makes the server's ini files
 * agree with it. RefreshServerFiles tests its conditions in turn and returns at the first that
 * fails, then copies the file under its disguised name and hands each set-up ini file to
 * UpdateSetupFile. That finds the file of each section through FileOfShortName and takes version
 * and size from the disk, so the copy has to come before the ini files.
 */
#include "setup/install/server_refresh.h"

#include <filesystem>
#include <string>

#include "platform/files/containment.h"
#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "platform/ini/ini_document.h"
#include "platform/ini/ini_file.h"
#include "platform/text/utf.h"
#include "setup/install/deliverables.h"
#include "setup/routines/file_copy.h"
#include "setup/routines/registration.h"
#include "setup/routines/replace_all.h"
#include "shared/files/file_methods.h"
#include "shared/files/file_version.h"
#include "shared/settings/product_settings.h"

namespace qv::setup {
namespace {

constexpr const char* kSetupFiles[] = {"setup_a.ini", "setup_b.ini", "setup_a_jp.ini", "setup_b_jp.ini"};

// The file a section's "ShortName" names: a single name in the download
// folder, else an absolute local path. The text comes from the server's
// files, so it only names a file through the containment rule.
std::string FileOfShortName(const std::string& install_folder, const std::string& short_name) {
  std::string joined;
  if (qv::sys::JoinBelow(install_folder, qv::text::Utf8ToUtf16(short_name), joined) == qv::sys::PathRefusal::kNone &&
      qv::sys::FileExists(joined))
    return joined;
  const std::u16string wide = qv::text::Utf8ToUtf16(short_name);
  // An empty answer means that the section is skipped and keeps its values.
  if (qv::sys::CheckLocalFolder(wide) != qv::sys::PathRefusal::kNone) return {};
  const std::string native = qv::sys::ToNativePath(short_name);
  std::error_code error;
  // symlink_status looks at the entry itself, so a link is refused here even when it leads to a
  // regular file.
  if (native.empty() || native.front() != '/' ||
      std::filesystem::symlink_status(native, error).type() != std::filesystem::file_type::regular)
    return {};
  return native;
}

void UpdateSetupFile(const std::string& path, const std::string& install_folder) {
  if (!qv::sys::FileExists(path)) return;
  qv::ini::UpdateIniFile(path, [&install_folder](qv::ini::IniDocument& document) {
    bool changed = false;
    for (const std::string& section : document.SectionNames()) {
      const std::optional<std::string> short_name = document.Value(section, "ShortName");
      if (!short_name) continue;
      const std::string file = FileOfShortName(install_folder, *short_name);
      if (file.empty()) continue;
      // Only keys that the section already has are rewritten; a section without "Version" or
      // "CheckSize" does not gain one.
      if (document.Value(section, "Version")) {
        std::string version;
        qv::shared::GetFileVersionString(file, version);
        changed |= document.Set(section, "Version", version);
      }
      if (document.Value(section, "CheckSize")) {
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        // When the size cannot be read, the old "CheckSize" stays.
        if (!error) changed |= document.Set(section, "CheckSize", std::to_string(size));
      }
    }
    return changed;
  });
}

}  // namespace

std::string DisguisedName(std::string_view file) {
  std::string name(file);
  // The pairs are applied one after the other to the same name: "a.dll" becomes "a.lld", and
  // "b.so.2" becomes "b.os.2". No replacement contains a pattern of a later pair, so a later pass
  // does not alter what an earlier one put in.
  for (const auto& [from, to] : {std::pair{".dll", ".lld"}, {".exe", ".xxx"}, {".ocx", ".xco"}, {".so", ".os"}})
    name = ReplaceAll(name, from, to);
  return name;
}

void RefreshServerFiles(std::string_view source_folder, std::string_view file) {
  std::string physical;
  if (!qv::shared::ReadWindowsIniValue("Qv-General", "QvPhysical_Dir", physical)) return;
  physical = qv::shared::AddTrailingBackslash(qv::sys::ToNativePath(physical));
  if (!qv::sys::DirectoryExists(physical)) return;
  if (GetRegisteredServerPath(kLegacyServerClassId, ServerKind::kLocal).empty()) return;
  const std::string install = physical + "Install/";
  if (!qv::sys::DirectoryExists(install)) return;
  // The result is not needed here: CopyFileIfNewer shows a failure itself, and the ini files then
  // describe whatever copy lies in the folder.
  CopyFileIfNewer(qv::shared::AddTrailingBackslash(source_folder) + std::string(file), install + DisguisedName(file),
                  false);
  for (const char* name : kSetupFiles) UpdateSetupFile(physical + name, install);
}

}  // namespace qv::setup
