#pragma once
// Environment variables. Names are looked up exactly first and then without
// regard to case, because the system's names ("TEMP", "VUVAZAD_LOG_MASK")
// come from a platform where the environment ignores case. All calls of
// this file are serialised, so they are safe between threads; code that
// calls setenv directly is not covered.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/types.h"
#include "platform/system/last_error.h"

// Returns the length without the NUL when the value fits in `size`
// characters, else the size needed NUL included (nothing copied); 0 with
// ERROR_ENVVAR_NOT_FOUND when the variable is not set.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size);
inline DWORD GetEnvironmentVariable(LPCWSTR name, LPWSTR buffer, DWORD size) {
  return GetEnvironmentVariableW(name, buffer, size);
}

// A null value removes the variable. FALSE with ERROR_INVALID_PARAMETER for
// an empty name or one holding "=".
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
BOOL SetEnvironmentVariableA(const char* name, const char* value);
inline BOOL SetEnvironmentVariable(LPCWSTR name, LPCWSTR value) { return SetEnvironmentVariableW(name, value); }

// Replaces each %NAME% of a set variable by its value. A reference to a
// variable that is not set (an empty name, "%%", included) stays as written
// and scanning goes on after its closing percent; a percent without a
// closing one stays. Returns the size of the result NUL included, also when
// it does not fit in `size` (then nothing is copied); 0 on failure.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
DWORD ExpandEnvironmentStringsA(const char* source, char* destination, DWORD size);
inline DWORD ExpandEnvironmentStrings(LPCWSTR source, LPWSTR destination, DWORD size) {
  return ExpandEnvironmentStringsW(source, destination, size);
}

namespace qv::sys {

std::optional<std::string> GetEnv(std::string_view name);
// Counts the changes made through this file (SetEnv, ScopedEnv and the
// SetEnvironmentVariable calls): an answer read from the environment stays
// right while the count has not moved.
std::uint64_t EnvironmentChanges();
// std::nullopt removes the variable; false for an invalid name.
bool SetEnv(std::string_view name, const std::optional<std::string>& value);
std::string ExpandEnvironment(std::string_view text);
std::u16string ExpandEnvironment(std::u16string_view text);

// Sets or removes a variable for a scope and restores the old state.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace qv::sys
