#include "platform/system/module.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include "platform/automation/winerror.h"
#include "platform/system/last_error.h"
#include "platform/text/utf.h"

namespace qv::sys {
namespace {

std::string Absolute(const char* path) {
  char resolved[PATH_MAX];
  if (::realpath(path, resolved) != nullptr) return resolved;
  return path;
}

// The file mapped at the address, as the kernel names it: absolute and
// resolved, whatever name the module was loaded by. Empty when none is.
std::string MappedFile(const void* address) {
  std::ifstream maps("/proc/self/maps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  for (std::string line; std::getline(maps, line);) {
    // start-end perms offset device inode path
    std::istringstream fields(line);
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    std::string perms, offset, device, inode;
    if (!(fields >> std::hex >> start >> dash >> end >> perms >> offset >> device >> inode) || dash != '-') continue;
    if (at < start || at >= end) continue;
    std::string path;
    std::getline(fields >> std::ws, path);
    return !path.empty() && path.front() == '/' ? path : std::string();
  }
  return {};
}

// The file of a module loaded by a relative name, resolved the first time
// it is asked for and then kept: once the file is replaced or removed while
// the module runs, the kernel names the mapping "<path> (deleted)", and the
// path it was loaded from is the module's path all the same.
std::string ResolvedOnce(HMODULE base, const char* loadedName, const void* address) {
  static std::mutex mutex;
  static std::map<std::pair<HMODULE, std::string>, std::string> known;
  const std::lock_guard lock(mutex);
  auto key = std::make_pair(base, std::string(loadedName));
  if (const auto found = known.find(key); found != known.end()) return found->second;
  std::string path = MappedFile(address);
  if (!path.empty()) known.emplace(std::move(key), path);
  return path;
}

struct ModuleInfo {
  HMODULE base = nullptr;
  std::string path;
};

bool Find(const void* address, ModuleInfo& info) {
  Dl_info dl{};
  link_map* map = nullptr;
  if (::dladdr1(address, &dl, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || dl.dli_fbase == nullptr) {
    return false;
  }
  info.base = dl.dli_fbase;
  // The program itself has no name in its link map entry, and the name the
  // loader has for it may be relative to a folder that is no longer current.
  if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') {
    info.path = ExecutablePath();
  } else if (map->l_name[0] == '/') {
    info.path = Absolute(map->l_name);
  } else {
    // Loaded by a path relative to the folder that was current then: the
    // loader keeps that name, which now may lead nowhere or elsewhere.
    info.path = ResolvedOnce(info.base, map->l_name, address);
  }
  return !info.path.empty();
}

// A module's own path, resolved while it loads (this code is part of every
// module that asks for its path), before its file can be replaced.
[[maybe_unused]] const bool kOwnPathResolved = [] {
  ModuleInfo info;
  Find(reinterpret_cast<const void*>(&ExecutablePath), info);
  return true;
}();

template <class CharT>
DWORD CopyPath(const std::basic_string<CharT>& path, CharT* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < size) {
    std::memcpy(buffer, path.data(), path.size() * sizeof(CharT));
    buffer[path.size()] = CharT{};
    ::SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
  }
  std::memcpy(buffer, path.data(), (size - 1) * sizeof(CharT));
  buffer[size - 1] = CharT{};
  ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

// The path of a module handle (its load address); empty when no module
// starts there.
std::string PathOfHandle(HMODULE module) {
  if (module == nullptr) return ExecutablePath();
  ModuleInfo info;
  if (!Find(module, info) || info.base != module) return {};
  return info.path;
}

}  // namespace

HMODULE ModuleFromAddress(const void* address) {
  ModuleInfo info;
  return Find(address, info) ? info.base : nullptr;
}

std::string ModulePath(const void* address) {
  ModuleInfo info;
  return Find(address, info) ? info.path : std::string();
}

std::string ModuleFolder(const void* address) {
  std::string path = ModulePath(address);
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace qv::sys

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  std::string path = qv::sys::PathOfHandle(module);
  if (path.empty()) {
    ::SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return qv::sys::CopyPath(path, buffer, size);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  std::string path = qv::sys::PathOfHandle(module);
  if (path.empty()) {
    ::SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return qv::sys::CopyPath(qv::text::Utf8ToUtf16(path), buffer, size);
}
