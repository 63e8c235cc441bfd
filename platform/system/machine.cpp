/*
 * Finds the computer's and the user's names as UTF-8 and hands them out through caller buffers.
 * Each exported call fetches the name afresh, fails if it is empty, and otherwise lets CopyName
 * apply the size rule. The W forms convert to UTF-16 first, so their sizes count UTF-16 units,
 * while the A forms count UTF-8 bytes.
 */
#include "platform/system/machine.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/automation/winerror.h"
#include "platform/system/environment.h"
#include "platform/system/last_error.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace qv::sys {

std::string ComputerNameFromHostName(std::string hostName) {
  std::size_t dot = hostName.find('.');
  if (dot != std::string::npos) hostName.resize(dot);
  // The limit counts UTF-16 units, so the cut is made on the converted text and not on UTF-8
  // bytes.
  std::u16string upper = qv::text::ToUpper(qv::text::Utf8ToUtf16(hostName));
  if (upper.size() > MAX_COMPUTERNAME_LENGTH) {
    upper.resize(MAX_COMPUTERNAME_LENGTH);
    // Never leave half of a surrogate pair at the cut.
    if ((upper.back() & 0xFC00) == 0xD800) upper.pop_back();
  }
  return qv::text::Utf16ToUtf8(upper);
}

std::string ComputerName() {
  char host[256] = {};
  // One byte is held back from the zero-filled array, so the name ends in a NUL even if the system
  // cuts it.
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return ComputerNameFromHostName(host);
}

std::string UserName() {
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A return of 0 with found still null means there is no entry for the id. The strings of pw lie
  // in buffer, so the name must be copied into the result before buffer goes.
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && *found->pw_name != '\0') {
    return found->pw_name;
  }
  // Containers often run under an id without a password entry.
  if (auto user = GetEnv("USER"); user && !user->empty()) return *user;
  if (auto logname = GetEnv("LOGNAME"); logname && !logname->empty()) return *logname;
  return {};
}

namespace {

// Computer-name size rule: length without the NUL on success.
template <class CharT>
BOOL CopyName(const std::basic_string<CharT>& name, CharT* buffer, DWORD* size, bool sizeCountsNul,
              DWORD tooSmallError) {
  if (size == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // For "BOX" needed is 4. A null buffer or a size of 3 fails and sets *size to 4, so a caller can
  // ask for the size first. On success *size becomes 3 for a computer name and 4 for a user name.
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    ::SetLastError(tooSmallError);
    return FALSE;
  }
  std::memcpy(buffer, name.data(), name.size() * sizeof(CharT));
  buffer[name.size()] = CharT{};
  *size = sizeCountsNul ? needed : needed - 1;
  return TRUE;
}

BOOL NotFound() {
  ::SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

}  // namespace
}  // namespace qv::sys

BOOL GetComputerNameA(char* buffer, DWORD* size) {
  std::string name = qv::sys::ComputerName();
  if (name.empty()) return qv::sys::NotFound();
  return qv::sys::CopyName(name, buffer, size, false, static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
}

BOOL GetComputerNameW(LPWSTR buffer, DWORD* size) {
  std::string name = qv::sys::ComputerName();
  if (name.empty()) return qv::sys::NotFound();
  return qv::sys::CopyName(qv::text::Utf8ToUtf16(name), buffer, size, false,
                           static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
}

BOOL GetUserNameA(char* buffer, DWORD* size) {
  std::string name = qv::sys::UserName();
  if (name.empty()) return qv::sys::NotFound();
  return qv::sys::CopyName(name, buffer, size, true, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

BOOL GetUserNameW(LPWSTR buffer, DWORD* size) {
  std::string name = qv::sys::UserName();
  if (name.empty()) return qv::sys::NotFound();
  return qv::sys::CopyName(qv::text::Utf8ToUtf16(name), buffer, size, true,
                           static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}
