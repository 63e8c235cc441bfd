/*
 * Takes backslash paths apart as plain text and creates folders on the native file system. The
 * splitting routines rest on LastBackslashIndex and work on the text alone. CreateDirectoryPath
 * goes to the disk, converting each path with ToNativePath for the system calls, and reports
 * failure as FALSE plus the last error.
 */
#include "client/core/helpers/path_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/files/files.h"
#include "platform/system/last_error.h"
#include "platform/files/path_conversion.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

// The desktop platform skipped a character that followed a lead byte of a
// double-byte code page. The code page of byte text here is UTF-8, which
// has no such lead bytes, and these routines see UTF-16 text, so nothing
// is skipped.

namespace {

constexpr std::u16string_view kInvalidPathCharacters = u"/:*?\"<>|";

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool PathExists(const std::u16string& path) {
  return GetFileAttributesW(qv::sys::ToNativePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int LastBackslashIndex(std::u16string_view path) {
  const std::size_t found = path.rfind(u'\\');
  return found == std::u16string_view::npos ? -1 : static_cast<int>(found);
}

bool EndsWithBackslash(std::u16string_view path) { return !path.empty() && path.back() == u'\\'; }

std::u16string RemoveTrailingBackslash(std::u16string_view path) {
  if (EndsWithBackslash(path)) path.remove_suffix(1);
  return std::u16string(path);
}

std::u16string DirectoryPart(std::u16string_view path) {
  const int last = LastBackslashIndex(path);
  return last < 0 ? std::u16string() : std::u16string(path.substr(0, static_cast<std::size_t>(last)));
}

std::u16string FileNamePart(std::u16string_view path) {
  const int last = LastBackslashIndex(path);
  return std::u16string(last < 0 ? path : path.substr(static_cast<std::size_t>(last) + 1));
}

// The test is for a backslash anywhere, not at the end: "C:\A" stays as it is, while "C:" becomes
// "C:\".
std::u16string EnsureBackslashInPath(std::u16string_view path) {
  std::u16string result(path);
  if (LastBackslashIndex(path) < 0) result += u'\\';
  return result;
}

bool IsPathInFolder(std::u16string_view path, std::u16string_view folder) {
  if (folder.empty()) return false;
  const std::u16string upperPath = qv::text::ToUpper(path);
  const std::u16string upperFolder = qv::text::ToUpper(folder);
  if (upperPath.compare(0, upperFolder.size(), upperFolder) != 0 || upperPath.size() < upperFolder.size()) {
    return false;
  }
  if (upperPath.size() == upperFolder.size()) return true;
  // The character after the folder's name must be a backslash. With "C:\A" next is 4, so "C:\AB"
  // fails on its "B" and "C:\A\B" passes. The folder "C:\A\" also gives 4, the place of its own
  // final backslash.
  const std::size_t next = upperFolder.size() - (EndsWithBackslash(upperFolder) ? 1 : 0);
  return upperPath[next] == u'\\';
}

bool IsRelativeLocalPath(std::u16string_view path) {
  // The length test comes first so that three characters can be indexed; a bare "C:" therefore
  // counts as relative.
  const bool absolute = path.size() >= 3 && ((path[0] == u'\\' && path[1] == u'\\') ||
                                              (IsAsciiLetter(path[0]) && path[1] == u':' && path[2] == u'\\'));
  return !absolute && path.substr(0, 7) != u"http://";
}

BOOL CreateDirectoryPath(std::u16string_view path) {
  std::u16string existing(path);
  while (EndsWithBackslash(existing)) existing.pop_back();
  // Taken before the loop below shortens existing, because the final checks look at the whole
  // path.
  const std::string target = qv::text::Utf16ToUtf8(qv::sys::ToNativePath(existing));

  // Filled from the deepest part upwards. For "C:\a\b\c" with "C:\a" present it holds "c", then
  // "b"; the reverse walk makes "C:\a\b" first and "C:\a\b\c" after it.
  std::vector<std::u16string> missing;
  while (!existing.empty() && !PathExists(existing)) {
    const int last = LastBackslashIndex(existing);
    if (last < 0) {
      missing.push_back(existing);
      existing.clear();
    } else {
      missing.push_back(existing.substr(static_cast<std::size_t>(last) + 1));
      existing.resize(static_cast<std::size_t>(last));
    }
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // A relative path that had no existing part starts from its first
    // component, not from the root.
    if (!existing.empty() || it != missing.rbegin()) existing += u'\\';
    existing += *it;
    // What is kept here (cached server files) is this user's only.
    const std::string native = qv::text::Utf16ToUtf8(qv::sys::ToNativePath(existing));
    // EEXIST is let through because another process may have made the folder since it was looked
    // for; the checks at the end decide whether the result will do.
    if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) {
      qv::sys::SetLastErrorFromErrno(errno);
      return FALSE;
    }
  }
  // A folder that someone else made (or a link to one) is not ours to
  // write to, even when it lets us.
  struct stat st {};
  // stat follows links, so the type and owner tested below are those of a link's target.
  if (::stat(target.c_str(), &st) != 0) {
    qv::sys::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (st.st_uid != ::geteuid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

bool IsValidFilePath(std::u16string_view path) {
  const bool rooted = (path.size() >= 2 && path[1] == u':') || path.substr(0, 2) == u"\\\\";
  if (!rooted) return false;
  // The first two characters are left out so that a drive's colon and the opening pair of a
  // network path are not refused.
  const std::u16string_view rest = path.substr(2);
  return rest.find_first_of(kInvalidPathCharacters) == std::u16string_view::npos &&
         rest.find(u"\\\\") == std::u16string_view::npos;
}

std::u16string MakeValidFilePath(std::u16string_view path) {
  if (IsValidFilePath(path)) return std::u16string(path);
  std::u16string result;
  result.reserve(path.size() + 8);
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    // Position 1 is spared for the colon of a drive. "C:\a:b" becomes "C:\a3Ab", since the code of
    // the second colon is 3A.
    if (kInvalidPathCharacters.find(c) == std::u16string_view::npos || (i == 1 && c == u':')) {
      result += c;
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(c));
    for (const char* h = hex; *h; ++h) result += static_cast<char16_t>(*h);
  }
  return result;
}
