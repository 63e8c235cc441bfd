/*
 * Holds a root and at most one open key, both used for reading only. SetRootKey and OpenKey close
 * the current key before anything else. The value readers work on the open key and find nothing
 * when there is none.
 */
#include "shared/settings/qv_registry.h"

#include <cstring>
#include <vector>

namespace qv::shared {

void TQvRegistry::SetRootKey(HKEY root) {
  CloseKey();
  root_ = root;
}

bool TQvRegistry::OpenKey(std::string_view path) {
  // Closing first means that after a failed open no key is open, so later reads come back empty
  // instead of answering from the previous key.
  CloseKey();
  HKEY key = nullptr;
  if (RegOpenKeyExA(root_, std::string(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  key_ = key;
  return true;
}

void TQvRegistry::CloseKey() {
  if (key_ != nullptr) RegCloseKey(key_);
  // Clearing the handle keeps a second call, such as the destructor's, from closing it twice.
  key_ = nullptr;
}

bool TQvRegistry::KeyExists(std::string_view path) const {
  HKEY key = nullptr;
  // The path counts from the open key when there is one, else from the root, whereas OpenKey
  // starts at the root every time.
  if (RegOpenKeyExA(key_ ? key_ : root_, std::string(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

bool TQvRegistry::ValueExists(std::string_view name) const {
  if (key_ == nullptr) return false;
  DWORD size = 0;
  return RegQueryValueExA(key_, std::string(name).c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

std::string TQvRegistry::ReadString(std::string_view name) const {
  if (key_ == nullptr) return {};
  const std::string value_name(name);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key_, value_name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
  // Expandable texts are accepted, but their %NAME% parts are returned unexpanded.
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) return {};
  std::vector<BYTE> data(size);
  if (RegQueryValueExA(key_, value_name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return {};
  const char* chars = reinterpret_cast<const char*>(data.data());
  // The bounded length copes with stored data that has no terminating 0.
  return std::string(chars, strnlen(chars, size));
}

std::optional<int> TQvRegistry::ReadInteger(std::string_view name) const {
  if (key_ == nullptr) return std::nullopt;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key_, std::string(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return std::nullopt;
  // The bits are kept, so a stored 0xFFFFFFFF comes back as -1.
  return static_cast<int>(value);
}

}  // namespace qv::shared
