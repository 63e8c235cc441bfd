/*
 * Copies single files and decides when a copy is due. CopyFileIfNewer is the full path: it checks
 * the source, asks IsNewerFile unless forced, copies through CopyFileClearAttr and turns a failure
 * into a message. Both comparisons read the disk through Facts and the version stamps. The copier
 * is shared by the whole process and held in an atomic, so it can be exchanged while other threads
 * copy.
 */
#include "setup/routines/file_copy.h"

#include <atomic>
#include <filesystem>

#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "setup/routines/messages.h"
#include "setup/routines/setup_error.h"
#include "setup/routines/system_message.h"
#include "shared/files/file_version.h"
#include "shared/text/translate.h"
#include "shared/text/version_compare.h"

namespace qv::setup {
namespace {

std::atomic<FileCopier> g_copier{nullptr};

std::string Native(std::string_view path) { return qv::sys::ToNativePath(path); }

struct FileFacts {
  bool exists = false;
  std::filesystem::file_time_type written{};
  std::uintmax_t size = 0;
};

// `exists` is set last, so a file whose time or size cannot be read counts as missing, just like a
// folder at that path.
FileFacts Facts(std::string_view path) {
  FileFacts facts;
  std::error_code error;
  const std::filesystem::path native(Native(path));
  if (!std::filesystem::is_regular_file(native, error)) return facts;
  facts.written = std::filesystem::last_write_time(native, error);
  if (error) return facts;
  facts.size = std::filesystem::file_size(native, error);
  facts.exists = !error;
  return facts;
}

}  // namespace

FileCopier SetFileCopier(FileCopier copier) { return g_copier.exchange(copier); }

bool CopyFileClearAttr(std::string_view source, std::string_view target, bool fail_if_exists) {
  // Loaded once, so that the test for null and the call below see the same pointer.
  const FileCopier copier = g_copier.load();
  const std::string from = Native(source);
  const std::string to = Native(target);
  const BOOL copied =
      copier ? copier(from.c_str(), to.c_str(), fail_if_exists) : CopyFileA(from.c_str(), to.c_str(), fail_if_exists);
  // After a failed copy the attributes are not touched, which leaves the copy's last error for the
  // caller to read.
  return copied && SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_ARCHIVE);
}

bool IsNewerFile(std::string_view source, std::string_view target) {
  const FileFacts from = Facts(source);
  if (!from.exists) return false;
  const FileFacts to = Facts(target);
  if (!to.exists) return true;
  const std::string from_version = qv::shared::GetFileVersionText(source);
  const std::string to_version = qv::shared::GetFileVersionText(target);
  if (!from_version.empty() && !to_version.empty()) {
    const int order = qv::shared::CompareVersionStrings(from_version, to_version, ".", true);
    if (order != 0) return order > 0;
  }
  // Reached with equal versions or when a stamp is missing. With equal times a different size is
  // enough, which catches a truncated copy that kept its time.
  return to.written < from.written || (to.written == from.written && to.size != from.size);
}

bool DiffersFromSource(std::string_view source, std::string_view target) {
  const FileFacts to = Facts(target);
  return !to.exists || to.size != Facts(source).size ||
         qv::shared::GetFileVersionText(source) != qv::shared::GetFileVersionText(target);
}

bool CopyFileIfNewer(std::string_view source, std::string_view target, bool force, bool* copied) {
  if (copied) *copied = false;
  try {
    // Checked before the newer rule, because IsNewerFile answers false for a missing source as
    // well, and that would pass here as an up-to-date target.
    if (!Facts(source).exists)
      throw ESetupError(qv::shared::TranslateFmt("Source file \"%s\" does not exist", {source}));
    if (!force && !IsNewerFile(source, target)) return true;
    // A failed copy is an error of the copy as much as a missing source is:
    // it is shown, not passed over with a false result alone.
    if (!CopyFileClearAttr(source, target, false)) throw ESetupError(SystemErrorMessage(GetLastError()));
    if (copied) *copied = true;
    return true;
  } catch (const std::exception& error) {
    ShowMessage(
        qv::shared::TranslateFmt("Cannot copy file from \"%s\" to \"%s\".<\\n>%s", {source, target, error.what()}),
        MessageKind::kError);
    return false;
  }
}

}  // namespace qv::setup
