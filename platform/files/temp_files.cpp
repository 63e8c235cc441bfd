/*
 * Builds temporary file names and, when the number is left open, creates the file in the same step
 * that finds the name free. The public calls cut the prefix, MakeName settles the number and gets
 * the name from NameFor, and StoreName copies it to the caller's buffer. Inside, text is UTF-8;
 * the W calls convert on the way in and out and count lengths in UTF-16 units. MakeName never
 * picks 0, so 0 can stand for failure.
 */
#include "platform/files/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/automation/winerror.h"
#include "platform/system/environment.h"
#include "platform/system/last_error.h"
#include "platform/system/text_out.h"
#include "platform/text/utf.h"

namespace qv::sys {
namespace {

// The platform keeps at most three characters of the prefix.
constexpr std::size_t kPrefixCharacters = 3;

std::string CutPrefix(std::string_view prefix) {
  std::size_t end = 0;
  for (std::size_t n = 0; n < kPrefixCharacters && end < prefix.size(); ++n) {
    // Steps over whole UTF-8 sequences, so no character is split: "aébc" is cut after 4 bytes, not
    // 3.
    end += qv::text::Utf8SequenceLength(static_cast<unsigned char>(prefix[end]));
  }
  return std::string(prefix.substr(0, std::min(end, prefix.size())));
}

std::string NameFor(std::string_view folder, const std::string& prefix, UINT unique) {
  std::string name(folder);
  if (name.empty() || name.back() != '/') name += '/';
  char digits[8];
  // Only the low 16 bits show: folder "/tmp", prefix "abc" and number 42 give "/tmp/abc002A.TMP".
  std::snprintf(digits, sizeof digits, "%04X", unique & 0xFFFFu);
  name += prefix;
  name += digits;
  name += ".TMP";
  return name;
}

// The rule of GetTempFileName on a prefix already cut. Returns the number
// used (0 on failure, last error set) and the name.
UINT MakeName(std::string_view folder, const std::string& prefix, UINT unique, std::string& name) {
  if (unique != 0) {
    name = NameFor(folder, prefix, unique);
    return unique;
  }
  // Start at a random number so that processes creating files in the same
  // folder rarely collide; every number from 1 to 0xFFFF is tried once.
  std::random_device device;
  UINT start = static_cast<UINT>(device()) % 0xFFFFu;
  for (UINT i = 0; i < 0xFFFFu; ++i) {
    // start is 0 to 0xFFFE. From 0xFFFE the first number is 0xFFFF and the next wraps to 1, so 0
    // never comes up.
    UINT number = (start + i) % 0xFFFFu + 1;
    std::string candidate = NameFor(folder, prefix, number);
    // O_EXCL makes the check and the creation one step, so two processes cannot both get the same
    // name.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      name = std::move(candidate);
      return number;
    }
    if (errno != EEXIST) {
      // A missing folder is a missing path, not a missing file.
      if (errno == ENOENT) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
      } else {
        SetLastErrorFromErrno(errno);
      }
      return 0;
    }
  }
  ::SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

template <class CharT>
bool StoreName(const std::basic_string<CharT>& name, CharT* buffer) {
  // A name of MAX_PATH characters would leave no room for the NUL.
  if (name.size() >= MAX_PATH) {
    ::SetLastError(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    return false;
  }
  std::memcpy(buffer, name.data(), name.size() * sizeof(CharT));
  buffer[name.size()] = CharT{};
  return true;
}

}  // namespace

std::string TempFolder() {
  std::string folder = GetEnv("TMPDIR").value_or("");
  // Also keeps back() below from being called on an empty string when TMPDIR is set but empty.
  if (folder.empty()) folder = "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::optional<std::string> CreateTempFile(std::string_view folder, std::string_view prefix) {
  std::string name;
  // Number 0 makes MakeName create the file. No MAX_PATH limit applies, as the path is returned as
  // a string.
  if (MakeName(folder, CutPrefix(prefix), 0, name) == 0) return std::nullopt;
  return name;
}

}  // namespace qv::sys

DWORD GetTempPathA(DWORD size, char* buffer) {
  return qv::sys::CopyTextIfItFits(qv::sys::TempFolder(), buffer, size);
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  return qv::sys::CopyTextIfItFits(qv::text::Utf8ToUtf16(qv::sys::TempFolder()), buffer, size);
}

UINT GetTempFileNameA(const char* folder, const char* prefix, UINT unique, char* buffer) {
  if (folder == nullptr || buffer == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string name;
  std::string cut = qv::sys::CutPrefix(prefix != nullptr ? prefix : "");
  // Checked before any file is made, so that no file is left behind.
  if (qv::sys::NameFor(folder, cut, 1).size() >= MAX_PATH) {
    ::SetLastError(static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    return 0;
  }
  UINT number = qv::sys::MakeName(folder, cut, unique, name);
  if (number == 0 || !qv::sys::StoreName(name, buffer)) return 0;
  return number;
}

UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR buffer) {
  if (folder == nullptr || buffer == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string widePrefix = prefix != nullptr ? std::u16string(prefix) : std::u16string();
  if (widePrefix.size() > qv::sys::kPrefixCharacters) {
    widePrefix.resize(qv::sys::kPrefixCharacters);
    // A cut between the halves of a surrogate pair leaves a lone high half, which is dropped: "ab"
    // and an emoji give "ab".
    if ((widePrefix.back() & 0xFC00) == 0xD800) widePrefix.pop_back();
  }
  std::string folder8 = qv::text::Utf16ToUtf8(folder);
  std::string prefix8 = qv::text::Utf16ToUtf8(widePrefix);
  // The length is the same for every number, as each takes four digits, so 1 serves for the test.
  if (qv::text::Utf8ToUtf16(qv::sys::NameFor(folder8, prefix8, 1)).size() >= MAX_PATH) {
    ::SetLastError(static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    return 0;
  }
  std::string name;
  UINT number = qv::sys::MakeName(folder8, prefix8, unique, name);
  if (number == 0 || !qv::sys::StoreName(qv::text::Utf8ToUtf16(name), buffer)) return 0;
  return number;
}
