#include "setup/install/library_install.h"

#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "platform/system/last_error.h"
#include "setup/install/deliverables.h"
#include "setup/install/install_errors.h"
#include "setup/routines/directories.h"
#include "setup/routines/file_copy.h"
#include "setup/routines/registration.h"
#include "setup/routines/setup_error.h"
#include "shared/files/file_methods.h"
#include "shared/files/file_version.h"
#include "shared/text/translate.h"
#include "shared/text/version_compare.h"

namespace qv::setup {
namespace {

std::string Join(std::string_view folder, std::string_view name) {
  return qv::shared::AddTrailingBackslash(folder) + std::string(name);
}

bool Exists(const std::string& path) { return qv::sys::FileExists(qv::sys::ToNativePath(path)); }

// A destination that may be replaced: read-only cleared.
void MakeWritable(const std::string& path) {
  if (Exists(path)) SetFileAttributesA(qv::sys::ToNativePath(path).c_str(), FILE_ATTRIBUTE_ARCHIVE);
}

[[noreturn]] void RaiseCopyFailure(std::string_view name) {
  if (GetLastError() == static_cast<DWORD>(ERROR_SHARING_VIOLATION))
    throw ESetupError(
        qv::shared::Translate(std::string(ErrorCodeText(kCannotCopyFile)) + " " + std::string(name)) + "\r" +
        qv::shared::Translate("The process cannot access the file because it is being used by another process."));
  RaiseSetupError(kCannotCopyFile, name);
}

}  // namespace

void CopyCompanions(std::string_view source_folder, std::string_view deliverable, std::string_view folder) {
  for (const std::string& name : CompanionFiles(source_folder, deliverable)) {
    const std::string source = Join(source_folder, name);
    const std::string target = Join(folder, name);
    if (!Exists(source)) RaiseSetupError(kSourceFileNotFound, name);
    if (!IsNewerFile(source, target)) continue;
    MakeWritable(target);
    if (!CopyFileClearAttr(source, target, false)) RaiseCopyFailure(name);
  }
}

void InstallLibrary(std::string_view source_folder, std::string_view file, std::string_view folder) {
  ForceDirectoriesChecked(folder);
  const std::string source = Join(source_folder, file);
  const std::string target = Join(folder, file);
  if (!Exists(source)) {
    // The transport already in place stays registered for the clients that
    // use it, even though this set-up brings none.
    if (file == kTransportFile) RegisterServer(target, true);
    RaiseSetupError(kSourceFileNotFound, file);
  }
  MakeWritable(target);
  // A missing destination is always installed, even from a source that
  // carries no version stamp (its version then compares equal to none).
  if (Exists(target) && qv::shared::CompareVersionStrings(qv::shared::GetFileVersionText(source),
                                                          qv::shared::GetFileVersionText(target), ".", true) == 0)
    return;
  // The library's own folder is its RUNPATH: what it loads goes in first,
  // so that registering can load it.
  CopyCompanions(source_folder, file, folder);
  if (!CopyFileClearAttr(source, target, false)) RaiseCopyFailure(file);
  RegisterServer(target, true);
}

void InstallClientLibraries(std::string_view source_folder, std::string_view shared_folder) {
  const std::string folder = shared_folder.empty() ? std::string() : Join(shared_folder, kClientFolder);
  for (const ClientLibrary& library : ClientLibraries()) {
    const std::string source = Join(source_folder, library.file);
    if (!Exists(source)) {
      if (library.required) RaiseSetupError(kSourceFileNotFound, source);
      continue;
    }
    int code = 0;
    if (folder.empty() || !qv::shared::ForceDirectories(folder)) {
      code = -2;
    } else {
      const std::string target = Join(folder, library.file);
      MakeWritable(target);
      bool copied = false;
      if (!CopyFileIfNewer(source, target, false, &copied)) {
        code = -3;
      } else if (copied) {
        CopyCompanions(source_folder, library.file, folder);
        if (library.registers) RegisterServer(target, true);
      }
    }
    if (code == 0 || !library.required) continue;
    RaiseSetupError(code == -3 ? kCannotCopyFile : kCannotRegisterDll, source);
  }
}

}  // namespace qv::setup
