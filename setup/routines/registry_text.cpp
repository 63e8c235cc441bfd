/*
 * Writes one text value below a registry key, opening or creating the key first and closing it
 * again whether or not the write succeeded.
 */
#include "setup/routines/registry_text.h"

#include <string>

namespace qv::setup {

bool WriteRegistryText(HKEY root, std::string_view key_path, std::string_view name, std::string_view value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, std::string(key_path).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const std::string data(value);
  // The size counts the terminating null, as REG_SZ data requires: "abc" is written as 4 bytes.
  const LSTATUS status =
      RegSetValueExA(key, std::string(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>(data.size() + 1));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

}  // namespace qv::setup
