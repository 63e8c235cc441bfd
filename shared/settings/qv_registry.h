#pragma once
// A registry object that opens every key for reading only, for settings
// that the shared units read but never write.
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace qv::shared {

class TQvRegistry {
 public:
  TQvRegistry() = default;
  TQvRegistry(const TQvRegistry&) = delete;
  TQvRegistry& operator=(const TQvRegistry&) = delete;
  ~TQvRegistry() { CloseKey(); }

  HKEY RootKey() const { return root_; }
  // Closes the open key first.
  void SetRootKey(HKEY root);
  REGSAM Access() const { return KEY_READ; }

  // Opens a key below the root; a key is never created.
  bool OpenKey(std::string_view path);
  void CloseKey();
  bool KeyExists(std::string_view path) const;
  bool ValueExists(std::string_view name) const;
  // The value's text, empty when it is missing or not a text.
  std::string ReadString(std::string_view name) const;
  // A DWORD value; nothing when it is missing or of another type.
  std::optional<int> ReadInteger(std::string_view name) const;

 private:
  HKEY root_ = HKEY_CURRENT_USER;
  HKEY key_ = nullptr;
};

}  // namespace qv::shared
