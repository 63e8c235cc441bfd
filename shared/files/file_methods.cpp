/*
 * Edits path texts and answers questions about files and folders for paths in either spelling. The
 * text helpers change the string alone, while the queries pass the path through Native before they
 * ask the system. UTF-16 overloads of the file system routines convert to UTF-8 and call the byte
 * versions, so a change of behaviour belongs in the latter. Failures come back as plain results,
 * which is why the std::filesystem queries here take an error code.
 */
#include "shared/files/file_methods.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include "platform/ini/profile.h"
#include "platform/files/files.h"
#include "platform/system/module.h"
#include "platform/files/path_conversion.h"
#include "platform/files/temp_files.h"
#include "platform/text/utf.h"

namespace qv::shared {
namespace {

template <typename Ch>
bool IsSeparator(Ch c) {
  return c == Ch('\\') || c == Ch('/');
}

template <typename Ch>
std::basic_string<Ch> AddTrailing(std::basic_string_view<Ch> path) {
  std::size_t end = path.size();
  // Compared unsigned: bytes of multi-byte characters are not blanks.
  while (end > 0 && static_cast<std::make_unsigned_t<Ch>>(path[end - 1]) <= ' ') --end;
  std::basic_string<Ch> out(path.substr(0, end));
  // UTF-8 never puts a backslash byte inside a multi-byte character, so
  // the last byte is a real separator when it looks like one.
  if (out.empty() || IsSeparator(out.back())) return out;
  // "/opt/qv" gets a slash; "C:\qv", a mixed path and a bare name such as "qv" get a backslash.
  const bool slashes_only = out.find(Ch('/')) != std::basic_string<Ch>::npos &&
                            out.find(Ch('\\')) == std::basic_string<Ch>::npos;
  out.push_back(slashes_only ? Ch('/') : Ch('\\'));
  return out;
}

template <typename Ch>
std::basic_string<Ch> RemoveTrailing(std::basic_string_view<Ch> path) {
  // One separator goes at most: "a//" becomes "a/", and "/" alone becomes empty.
  if (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  return std::basic_string<Ch>(path);
}

std::string Native(std::string_view path) { return qv::sys::ToNativePath(path); }

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

// Filesystem magic numbers of network file systems.
bool IsNetworkFileSystem(long type) {
  // Where long has 32 bits, a number such as 0xFF534D42 arrives negative; the unsigned cast lets
  // it match its label.
  switch (static_cast<unsigned long>(type)) {
    case 0x6969:      // NFS
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x517B:      // SMB
    case 0x564C:      // NCP
    case 0x65735546:  // FUSE (sshfs and alike)
    case 0x73757245:  // Coda
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string AddTrailingBackslash(std::string_view path) { return AddTrailing(path); }
std::u16string AddTrailingBackslash(std::u16string_view path) { return AddTrailing(path); }
std::string RemoveTrailingBackslash(std::string_view path) { return RemoveTrailing(path); }
std::u16string RemoveTrailingBackslash(std::u16string_view path) { return RemoveTrailing(path); }

std::string GetTempDir() { return WithSlash(qv::sys::TempFolder()); }

std::string GetWindowsDir() {
  char buffer[4096];
  const UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
  // 0 means failure, and a value not below the buffer size is the length that would have been
  // needed, so the buffer holds no usable path. Returning here also keeps WithSlash from turning
  // an empty text into "/".
  if (n == 0 || n >= sizeof buffer) return {};
  return WithSlash(std::string(buffer, n));
}

std::string GetModuleDir() {
  // The address of a static object lies inside the module that contains this code, which is what
  // identifies that module; a stack or heap address would not do.
  static const int anchor = 0;
  return WithSlash(qv::sys::ModuleFolder(&anchor));
}

bool IsFileReadOnly(std::string_view path) {
  const DWORD attributes = GetFileAttributesA(Native(path).c_str());
  // INVALID_FILE_ATTRIBUTES has the read-only bit set as well, so it must be ruled out first or a
  // missing file would pass for read-only.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool DirectoryExists(std::string_view path) { return qv::sys::DirectoryExists(Native(path)); }
bool DirectoryExists(std::u16string_view path) { return DirectoryExists(qv::text::Utf16ToUtf8(path)); }
bool ForceDirectories(std::string_view path) { return qv::sys::CreateDirectories(Native(path)); }
bool ForceDirectories(std::u16string_view path) { return ForceDirectories(qv::text::Utf16ToUtf8(path)); }

bool IsDirectoryNotWritable(std::string_view folder) {
  std::string native = Native(RemoveTrailingBackslash(folder));
  if (native.empty()) return true;
  if (qv::sys::DirectoryExists(native)) {
    const DWORD attributes = GetFileAttributesA(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0) return true;
    const auto probe = qv::sys::CreateTempFile(native, "Quindle");
    if (!probe) return true;
    // Creating the file is not enough: a folder whose probe cannot be deleted again counts as not
    // writable.
    return !DeleteFileA(probe->c_str());
  }
  // Remember the first missing level, so that everything the probe creates
  // can be removed again.
  std::filesystem::path target(native);
  std::filesystem::path first_missing = target;
  // Climbs until something exists. With just "/a" present, "/a/b/c" leaves first_missing at
  // "/a/b".
  for (std::filesystem::path p = target; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
    std::error_code ec;
    if (std::filesystem::exists(p, ec)) break;
    first_missing = p;
  }
  const bool created = qv::sys::CreateDirectories(native);
  bool removed = created;
  if (created) {
    // Deepest level first, because a folder can be removed only when empty. Stopping at
    // first_missing keeps the parents that were there before the probe.
    for (std::filesystem::path p = target;; p = p.parent_path()) {
      if (!RemoveDirectoryA(p.c_str())) {
        removed = false;
        break;
      }
      if (p == first_missing || p == p.parent_path()) break;
    }
  }
  return !(created && removed);
}

bool IsDirectoryReadOnly(std::u16string_view folder) {
  return IsDirectoryNotWritable(qv::text::Utf16ToUtf8(folder));
}

void ListSubDirectories(std::string_view folder, std::vector<std::string>& list) {
  if (std::all_of(folder.begin(), folder.end(), [](char c) { return c == ' ' || (c >= 9 && c <= 13); })) return;
  std::error_code ec;
  std::vector<std::string> names;
  // An error while stepping ends the loop without throwing, and the names found so far are still
  // delivered. is_directory follows links, so a link to a folder is listed.
  for (std::filesystem::directory_iterator it(Native(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_error;
    if (it->is_directory(type_error)) names.push_back(it->path().filename().string());
  }
  // Sorting a separate vector leaves the entries the caller already had in their place, ahead of
  // the new ones.
  std::sort(names.begin(), names.end());
  list.insert(list.end(), names.begin(), names.end());
}

std::uint32_t GetFileSizeByName(std::string_view path) {
  struct stat st {};
  if (::stat(Native(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // A file of 5368709120 bytes (5 GiB) gives 1073741824.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) & 0xFFFFFFFFu);
}

int GetPathDriveKind(std::string_view path) {
  if (path.empty()) return 4;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return 0;
  if (path.size() < 2 || path[1] != ':') return 5;
  // The nearest existing folder tells the file system.
  std::filesystem::path p(Native(path));
  std::error_code ec;
  // statfs fails on a path that does not exist, so a folder yet to be created takes the kind of
  // its closest existing parent.
  while (!p.empty() && !std::filesystem::exists(p, ec)) {
    if (p == p.parent_path()) break;
    p = p.parent_path();
  }
  struct statfs fs {};
  // A relative path can run out of parents and become empty; like a failed statfs, that gives 4.
  if (p.empty() || ::statfs(p.c_str(), &fs) != 0) return 4;
  return IsNetworkFileSystem(static_cast<long>(fs.f_type)) ? 1 : 2;
}

std::string MappedPathToUNC(std::string_view path) { return std::string(path); }
std::string UNCToMappedPath(std::string_view path) { return std::string(path); }

}  // namespace qv::shared
