/*
 * Two read-only registry lookups. Each opens the key with query access only and closes it before
 * returning, so no handle outlives a call. A key that cannot be opened for whatever reason counts
 * as missing.
 */
#include "platform/com/registry_text.h"

#include <cstring>
#include <vector>

namespace qv::com::detail {

bool KeyExists(HKEY root, std::u16string_view subkey) {
  const std::u16string path(subkey);
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::optional<std::u16string> ReadString(HKEY root, std::u16string_view subkey, std::u16string_view name) {
  const std::u16string path(subkey);
  const std::u16string value_name(name);
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  std::optional<std::u16string> result;
  // The first query, without a buffer, learns type and byte size; the second fetches the data. A
  // value that outgrows that size in between fails the second query and yields nullopt.
  if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::vector<BYTE> data(size + sizeof(char16_t));
    if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      // Sizes are in bytes: "ab" stored with its NUL is 6 bytes, so 3 units, cut to 2 below.
      std::u16string text(size / sizeof(char16_t), u'\0');
      if (size) std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      result = std::move(text);
    }
  }
  RegCloseKey(key);
  return result;
}

}  // namespace qv::com::detail
