#include "setup/install/library_install.h"

#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "platform/system/last_error.h"
#include "setup/install/deliverables.h"
#include "setup/install/install_errors.h"
#include "setup/routines/directories.h"
#include "setup/routines/file_copy.h"
#include "setup/routines/messages.h"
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

bool SameVersion(const std::string& source, const std::string& target) {
  return qv::shared::CompareVersionStrings(qv::shared::GetFileVersionText(source),
                                           qv::shared::GetFileVersionText(target), ".", true) == 0;
}

// A copy whose version stamp cannot be read is not a newer one to keep.
bool HasVersion(const std::string& path) { return !qv::shared::GetFileVersionText(path).empty(); }

// A repair is worth a line in the run's record: the machine had lost or
// damaged a file that a library in place needs.
void NotePutBack(const std::string& path) {
  ShowMessage(qv::shared::TranslateFmt("Put back missing or damaged file %s", {path}), MessageKind::kNote);
}

void NotePutBack(std::string_view folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) NotePutBack(Join(folder, name));
}

[[noreturn]] void RaiseCopyFailure(std::string_view name) {
  if (GetLastError() == static_cast<DWORD>(ERROR_SHARING_VIOLATION))
    throw ESetupError(
        qv::shared::Translate(std::string(ErrorCodeText(kCannotCopyFile)) + " " + std::string(name)) + "\r" +
        qv::shared::Translate("The process cannot access the file because it is being used by another process."));
  RaiseSetupError(kCannotCopyFile, name);
}

}  // namespace

std::vector<std::string> CopyCompanions(std::string_view source_folder, std::string_view deliverable,
                                        std::string_view folder, bool match_source) {
  std::vector<std::string> copied;
  for (const std::string& name : CompanionFiles(source_folder, deliverable)) {
    const std::string source = Join(source_folder, name);
    const std::string target = Join(folder, name);
    if (!Exists(source)) RaiseSetupError(kSourceFileNotFound, name);
    if (!IsNewerFile(source, target) && !(match_source && DiffersFromSource(source, target))) continue;
    MakeWritable(target);
    if (!CopyFileClearAttr(source, target, false)) RaiseCopyFailure(name);
    copied.push_back(name);
  }
  return copied;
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
  // The library's own folder is its RUNPATH: what it loads goes in first,
  // so that registering can load it. They are of the source's build, the
  // library's own or the one about to replace it.
  const std::vector<std::string> companions = CopyCompanions(source_folder, file, folder, true);
  // A missing destination is always installed, even from a source that
  // carries no version stamp (its version then compares equal to none).
  if (Exists(target) && (SameVersion(source, target) || !HasVersion(target))) {
    // This version is in place (or a copy whose stamp cannot be read):
    // nothing to install, but what it lost or had damaged goes back,
    // itself included.
    NotePutBack(folder, companions);
    if (!DiffersFromSource(source, target)) return;
    NotePutBack(target);
  }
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
      if (!CopyFileIfNewer(source, target, false, &copied)) code = -3;
      // Not copied: the library in place is the source's version (or one
      // without a readable stamp), or a newer one that stays. The first is
      // put back when it is not whole; either gets back what it needs
      // beside it, and the run notes what it put back.
      const bool in_place = code == 0 && !copied;
      const bool own_version = in_place && (SameVersion(source, target) || !HasVersion(target));
      if (own_version && DiffersFromSource(source, target)) {
        if (!CopyFileIfNewer(source, target, true, &copied)) code = -3;
        if (copied) NotePutBack(target);
      }
      if (code == 0) {
        const std::vector<std::string> companions =
            CopyCompanions(source_folder, library.file, folder, copied || own_version);
        if (in_place) NotePutBack(folder, companions);
        if (copied && library.registers) RegisterServer(target, true);
      }
    }
    if (code == 0 || !library.required) continue;
    RaiseSetupError(code == -3 ? kCannotCopyFile : kCannotRegisterDll, source);
  }
}

}  // namespace qv::setup
