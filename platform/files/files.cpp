/*
 * Carries out Windows-style file calls with POSIX ones. The A functions pass their path on as it
 * is, the W functions convert it with U8 first, and both end in the same helper in the unnamed
 * namespace. A helper reports failure as FALSE, or as INVALID_FILE_ATTRIBUTES, after setting the
 * last error, through Fail for an errno or FailWith for a code chosen here.
 */
#include "platform/files/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/automation/winerror.h"
#include "platform/files/descriptor_io.h"
#include "platform/system/last_error.h"
#include "platform/text/utf.h"

namespace qv::sys {
namespace {

BOOL Fail(int err) {
  SetLastErrorFromErrno(err);
  return FALSE;
}

BOOL FailWith(DWORD error) {
  ::SetLastError(error);
  return FALSE;
}

// stat follows links, so the attributes are those of the link's target. Only the owner's write bit
// decides read-only: a folder with mode 0555 gives directory and read-only together, while a
// writable file gives FILE_ATTRIBUTE_NORMAL, which stands alone.
DWORD Attributes(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

BOOL SetAttributes(const std::string& path, DWORD attributes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Fail(errno);
  mode_t mode = st.st_mode & 07777;
  // Read-only takes the write bit from everyone, but clearing it gives the bit back to the owner
  // alone: 0666 becomes 0444 and then 0644. Other attribute bits are ignored.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
  if (::chmod(path.c_str(), mode) != 0) return Fail(errno);
  return TRUE;
}

BOOL MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return TRUE;
  // A missing parent is a missing path, not a missing file.
  return errno == ENOENT ? FailWith(ERROR_PATH_NOT_FOUND) : Fail(errno);
}

BOOL RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0 ? TRUE : Fail(errno); }

// lstat makes a link to a folder count as a link, so the link is removed and the folder stays.
// Real folders are refused here and need RemoveFolder.
BOOL Delete(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Fail(errno);
  if (S_ISDIR(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  return ::unlink(path.c_str()) == 0 ? TRUE : Fail(errno);
}

// Copies into a new file beside the target and puts it in place at the end,
// so that readers see the old target or the whole new one.
BOOL Copy(const std::string& source, const std::string& target, bool failIfExists) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(errno);
  struct stat st {};
  // The open descriptor is asked, not the path, so that the mode and times copied later belong to
  // the very file that is read.
  if (::fstat(in, &st) != 0) {
    // Saved first, because close may change errno.
    int err = errno;
    ::close(in);
    return Fail(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(in);
    return FailWith(ERROR_ACCESS_DENIED);
  }
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (failIfExists) {
      ::close(in);
      return FailWith(ERROR_FILE_EXISTS);
    }
    // A read-only target is protected from being overwritten.
    if ((existing.st_mode & S_IWUSR) == 0 || S_ISDIR(existing.st_mode)) {
      ::close(in);
      return FailWith(ERROR_ACCESS_DENIED);
    }
  }
  // mkostemp writes the chosen name over the X's, hence the writable data(). The file lies beside
  // the target so that the link or rename below stays within one file system.
  std::string temp = target + ".qvcopy-XXXXXX";
  int out = ::mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return err == ENOENT ? FailWith(ERROR_PATH_NOT_FOUND) : Fail(err);
  }
  int err = 0;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    if (!WriteFully(out, std::string_view(buffer, static_cast<std::size_t>(n)))) {
      err = errno;
      break;
    }
  }
  // mkostemp creates the file with mode 0600, so the source's mode has to be set explicitly.
  if (err == 0 && ::fchmod(out, st.st_mode & 07777) != 0) err = errno;
  // The copy keeps the source's last-write time, as callers that compare
  // times after copying expect.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  // Set after the last write, which would otherwise change the modification time again.
  if (err == 0 && ::futimens(out, times) != 0) err = errno;
  if (::close(out) != 0 && err == 0) err = errno;
  ::close(in);
  if (err == 0) {
    // link fails with EEXIST when a target has appeared since the stat above, where rename would
    // replace it. It leaves the temporary file as a second name, which the unlink removes; after a
    // successful rename that unlink finds nothing, and err is already settled.
    if (failIfExists) {
      if (::link(temp.c_str(), target.c_str()) != 0) err = errno;
    } else if (::rename(temp.c_str(), target.c_str()) != 0) {
      err = errno;
    }
  }
  ::unlink(temp.c_str());
  if (err == EEXIST) return FailWith(ERROR_FILE_EXISTS);
  return err == 0 ? TRUE : Fail(err);
}

BOOL Move(const std::string& existing, const std::string& target, DWORD flags) {
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  int rc;
  if (replace) {
    rc = ::rename(existing.c_str(), target.c_str());
  } else {
    // The test and the rename are one step in the kernel, so a target made at the same moment is
    // not overwritten.
    rc = ::renameat2(AT_FDCWD, existing.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // File systems without the no-replace rename.
      struct stat st {};
      // lstat, so that a link whose target is missing still counts as existing.
      if (::lstat(target.c_str(), &st) == 0) return FailWith(ERROR_ALREADY_EXISTS);
      rc = ::rename(existing.c_str(), target.c_str());
    }
  }
  if (rc == 0) return TRUE;
  if (errno == EEXIST || (errno == ENOTEMPTY && !replace)) return FailWith(ERROR_ALREADY_EXISTS);
  // rename cannot cross file systems. A regular file is then copied and its source removed; when
  // only the removal fails, the result is FALSE with both files in place. Folders and links are
  // not moved this way.
  if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) != 0) {
    struct stat st {};
    if (::lstat(existing.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (!Copy(existing, target, !replace)) return FALSE;
      if (::unlink(existing.c_str()) != 0) return Fail(errno);
      return TRUE;
    }
    return FailWith(ERROR_ACCESS_DENIED);
  }
  return Fail(errno);
}

std::string U8(LPCWSTR path) { return qv::text::Utf16ToUtf8(path); }

}  // namespace

// Anything but a folder counts, a device or socket too. A link is judged by what it points to, so
// a broken one gives false.
bool FileExists(std::string_view path) {
  struct stat st {};
  return ::stat(std::string(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
  struct stat st {};
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectories(std::string_view path, unsigned mode) {
  if (path.empty()) return false;
  std::string p(path);
  // Starts at 1 so that the leading slash of "/a/b" makes no empty prefix; the folders made are
  // "/a" and then "/a/b".
  for (std::size_t pos = 1; pos <= p.size(); ++pos) {
    if (pos != p.size() && p[pos] != '/') continue;
    std::string prefix = p.substr(0, pos);
    // EEXIST is the normal case for upper folders that are already there. It also comes when a
    // file has the name, which is why the whole path is tested after the loop.
    if (::mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      SetLastErrorFromErrno(errno);
      return false;
    }
  }
  if (!DirectoryExists(p)) {
    ::SetLastError(ERROR_ALREADY_EXISTS);  // a file stands where the folder should be
    return false;
  }
  return true;
}

bool CreateDirectories(std::string_view path) { return CreateDirectories(path, 0777); }

}  // namespace qv::sys

// The path must not be null, here or in the other A functions, because a std::string is made from
// it.
DWORD GetFileAttributesA(const char* path) { return qv::sys::Attributes(path); }
DWORD GetFileAttributesW(LPCWSTR path) { return qv::sys::Attributes(qv::sys::U8(path)); }
BOOL SetFileAttributesA(const char* path, DWORD attributes) { return qv::sys::SetAttributes(path, attributes); }
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  return qv::sys::SetAttributes(qv::sys::U8(path), attributes);
}
BOOL CreateDirectoryA(const char* path, void*) { return qv::sys::MakeDirectory(path); }
BOOL CreateDirectoryW(LPCWSTR path, void*) { return qv::sys::MakeDirectory(qv::sys::U8(path)); }
BOOL RemoveDirectoryA(const char* path) { return qv::sys::RemoveFolder(path); }
BOOL RemoveDirectoryW(LPCWSTR path) { return qv::sys::RemoveFolder(qv::sys::U8(path)); }
BOOL DeleteFileA(const char* path) { return qv::sys::Delete(path); }
BOOL DeleteFileW(LPCWSTR path) { return qv::sys::Delete(qv::sys::U8(path)); }
BOOL MoveFileExA(const char* existing, const char* target, DWORD flags) {
  return qv::sys::Move(existing, target, flags);
}
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  return qv::sys::Move(qv::sys::U8(existing), qv::sys::U8(target), flags);
}
BOOL CopyFileA(const char* existing, const char* target, BOOL failIfExists) {
  return qv::sys::Copy(existing, target, failIfExists != FALSE);
}
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  return qv::sys::Copy(qv::sys::U8(existing), qv::sys::U8(target), failIfExists != FALSE);
}
