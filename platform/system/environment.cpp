/*
 * Reads, changes and expands the process environment under one mutex, since a walk over environ
 * must not overlap a change. The helpers ending in Locked expect the caller to hold that mutex; it
 * is not recursive, so they must not call GetEnv, SetEnv or ExpandEnvironment. Each change made
 * here raises a counter, by which a caller that keeps a value can tell when to read it again. The
 * C functions at the end report through the last error, and their wide forms convert to and from
 * the UTF-8 used inside.
 */
#include "platform/system/environment.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/automation/winerror.h"
#include "platform/system/last_error.h"
#include "platform/system/text_out.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

extern char** environ;

namespace qv::sys {
namespace {

// Allocated once and not freed, so that destructors run at process exit still find a live mutex.
std::mutex& EnvMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// The first '=' of an entry ends its name, so a name holding one could not be found again.
bool ValidName(std::string_view name) { return !name.empty() && name.find('=') == std::string_view::npos; }

bool IsAsciiByte(char c) { return static_cast<unsigned char>(c) < 0x80; }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// False when the entry "NAME=value" certainly does not hold the ASCII name
// (any case); true when it does or when only the full comparison can tell.
bool MayEqualAsciiNoCase(const char* entry, std::string_view name) {
  // For the name "Path", the entry "PATH=/bin" matches four letters and then meets '=', giving
  // true; "PATHEXT=x" has 'E' there, giving false. The nul check keeps the loop inside a short
  // entry.
  std::size_t i = 0;
  for (; i < name.size(); ++i) {
    const char c = entry[i];
    if (!IsAsciiByte(c)) return true;
    if (c == '\0' || c == '=' || AsciiUpper(c) != AsciiUpper(name[i])) return false;
  }
  return entry[i] == '=' || !IsAsciiByte(entry[i]);
}

std::optional<std::string> ExactLocked(const std::string& name) {
  // The value is copied while the mutex is held, because a later setenv may invalidate the pointer
  // getenv returns.
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Exact match first: on this system two variables may differ only in case.
std::optional<std::string> LookupLocked(std::string_view name) {
  if (!ValidName(name)) return std::nullopt;
  if (auto exact = ExactLocked(std::string(name))) return exact;
  const bool asciiName = std::all_of(name.begin(), name.end(), [](char c) { return IsAsciiByte(c); });
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    // Most lookups are of variables that are not set (the proxy variables,
    // the debug switches) and walk the whole environment: an ASCII name is
    // told apart from an entry at its first differing ASCII byte. An entry
    // with a non-ASCII byte before that point takes the full comparison, as
    // its case forms may differ in length.
    if (asciiName && !MayEqualAsciiNoCase(*entry, name)) continue;
    const char* eq = std::strchr(*entry, '=');
    if (eq == nullptr) continue;
    std::string_view entryName(*entry, static_cast<std::size_t>(eq - *entry));
    // Where several entries differ only in case and none matches exactly, the first in environ
    // order is used.
    if (qv::text::EqualsNoCase(entryName, name)) return std::string(eq + 1);
  }
  return std::nullopt;
}

// Replaces each %NAME% in one pass from left to right; text that came from a value is not expanded
// again. With HOME set to /u, "%HOME%/x" becomes "/u/x".
std::string ExpandLocked(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    std::size_t close = text.find('%', i + 1);
    // A percent sign without a partner is ordinary text, so "100% done" stays as it is.
    if (close == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    std::string_view name = text.substr(i + 1, close - i - 1);
    if (auto value = LookupLocked(name)) {
      out += *value;
    } else {
      // An unset name keeps its percent signs, and so does "%%", whose empty name is not valid.
      // The closing sign is used up with it: in "%A%B%" with only B set, B is not expanded.
      out.append(text.substr(i, close - i + 1));
    }
    i = close + 1;
  }
  return out;
}

std::atomic<std::uint64_t>& Changes() {
  static std::atomic<std::uint64_t> changes{0};
  return changes;
}

bool SetLocked(std::string_view name, const char* value) {
  // Counted before the change, but under the mutex: whoever sees the new count and then calls
  // GetEnv waits for the change to finish. A change that fails is counted too, which costs only a
  // needless read.
  Changes().fetch_add(1, std::memory_order_release);
  std::string n(name);
  // A null value removes the variable, while an empty one sets it to empty text.
  int rc = value != nullptr ? ::setenv(n.c_str(), value, 1) : ::unsetenv(n.c_str());
  if (rc != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

// Returns the characters needed with the nul, whether or not they were copied. "abc" returns 4; a
// buffer of 4 is filled, and one of 3 is left untouched.
template <class CharT>
DWORD CopyOutWithNul(const std::basic_string<CharT>& value, CharT* buffer, DWORD size) {
  if (buffer != nullptr && value.size() < size) {
    std::memcpy(buffer, value.data(), value.size() * sizeof(CharT));
    buffer[value.size()] = CharT{};
  }
  return static_cast<DWORD>(value.size() + 1);
}

}  // namespace

std::optional<std::string> GetEnv(std::string_view name) {
  std::lock_guard<std::mutex> guard(EnvMutex());
  return LookupLocked(name);
}

std::uint64_t EnvironmentChanges() { return Changes().load(std::memory_order_acquire); }

bool SetEnv(std::string_view name, const std::optional<std::string>& value) {
  if (!ValidName(name)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::lock_guard<std::mutex> guard(EnvMutex());
  return SetLocked(name, value ? value->c_str() : nullptr);
}

std::string ExpandEnvironment(std::string_view text) {
  std::lock_guard<std::mutex> guard(EnvMutex());
  return ExpandLocked(text);
}

std::u16string ExpandEnvironment(std::u16string_view text) {
  return qv::text::Utf8ToUtf16(ExpandEnvironment(qv::text::Utf16ToUtf8(text)));
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  std::lock_guard<std::mutex> guard(EnvMutex());
  // Saved by exact name, as the restore writes that name. A look-up without case could pick up
  // "Path" for "PATH" and leave a second variable behind.
  previous_ = ExactLocked(name_);
  SetLocked(name_, value ? value->c_str() : nullptr);
}

// Puts back the saved value, or removes the variable if there was none. Overlapping scopes for one
// name must end in reverse order, or an older value is restored over the right one.
ScopedEnv::~ScopedEnv() {
  std::lock_guard<std::mutex> guard(EnvMutex());
  SetLocked(name_, previous_ ? previous_->c_str() : nullptr);
}

}  // namespace qv::sys

DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size) {
  if (name == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The last error is set on both outcomes, so it tells an unset variable from one that is set but
  // empty.
  auto value = qv::sys::GetEnv(name);
  if (!value) {
    ::SetLastError(static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    return 0;
  }
  ::SetLastError(ERROR_SUCCESS);
  return qv::sys::CopyTextIfItFits(*value, buffer, size);
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (name == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto value = qv::sys::GetEnv(qv::text::Utf16ToUtf8(name));
  if (!value) {
    ::SetLastError(static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    return 0;
  }
  ::SetLastError(ERROR_SUCCESS);
  return qv::sys::CopyTextIfItFits(qv::text::Utf8ToUtf16(*value), buffer, size);
}

BOOL SetEnvironmentVariableA(const char* name, const char* value) {
  if (name == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null value stays an empty optional, which SetEnv takes as a request to remove the variable.
  std::optional<std::string> v;
  if (value != nullptr) v = value;
  return qv::sys::SetEnv(name, v) ? TRUE : FALSE;
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  if (name == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<std::string> v;
  if (value != nullptr) v = qv::text::Utf16ToUtf8(value);
  return qv::sys::SetEnv(qv::text::Utf16ToUtf8(name), v) ? TRUE : FALSE;
}

DWORD ExpandEnvironmentStringsA(const char* source, char* destination, DWORD size) {
  if (source == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The count includes the nul, so even an empty result gives 1 and 0 is left to mean failure.
  return qv::sys::CopyOutWithNul(qv::sys::ExpandEnvironment(std::string_view(source)), destination, size);
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
  if (source == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Size and result count UTF-16 units here, not bytes.
  return qv::sys::CopyOutWithNul(qv::sys::ExpandEnvironment(std::u16string_view(source)), destination, size);
}
