/*
 * Finds the ProgID of a class id, through an installed resolver if there is one and otherwise from
 * the registry. A lock guards the shared resolver. An empty text stands for a null class id or a
 * failed registry read.
 */
#include "client/core/progid_lookup.h"

#include <mutex>
#include <vector>

#include "platform/registry/registry.h"

namespace qv::core {
namespace {

// HKEY_CLASSES_ROOT\CLSID\{...}\ProgID, its default value.
std::u16string RegisteredProgId(REFCLSID clsid) {
  const std::u16string path = u"CLSID\\" + qv::GuidToU16String(clsid) + u"\\ProgID";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  std::u16string progId;
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_SZ) {
    // One zeroed element more than the value needs, so the text ends even if the stored value has
    // no NUL: 10 bytes give 6 elements.
    std::vector<char16_t> data(bytes / sizeof(char16_t) + 1, u'\0');
    if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes) ==
        ERROR_SUCCESS) {
      progId = data.data();  // up to the terminating NUL
    }
  }
  RegCloseKey(key);
  return progId;
}

std::mutex& ResolverLock() {
  static std::mutex lock;
  return lock;
}

ProgIdResolver& Resolver() {
  static ProgIdResolver resolver;
  return resolver;
}

}  // namespace

std::u16string ProgIdOf(REFCLSID clsid) {
  if (clsid == GUID_NULL) return {};
  ProgIdResolver resolver;
  {
    std::lock_guard<std::mutex> hold(ResolverLock());
    // Copied under the lock and called after its release, so a resolver may itself call
    // SetProgIdResolver without deadlock.
    resolver = Resolver();
  }
  return resolver ? resolver(clsid) : RegisteredProgId(clsid);
}

ProgIdResolver SetProgIdResolver(ProgIdResolver resolver) {
  std::lock_guard<std::mutex> hold(ResolverLock());
  // The swap leaves the earlier resolver in the parameter, and returning it lets the caller put it
  // back later.
  std::swap(Resolver(), resolver);
  return resolver;
}

}  // namespace qv::core
