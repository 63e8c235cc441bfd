/*
 * Reads debug switches from the current user's registry and caches one of them for the process. A
 * section is opened, read and closed in that order, and the shared settings object holds the key
 * and the lock in between. ReadLibrarySwitches makes that round and stores the answer in an
 * atomic, so DontWritePellanorIni needs neither the lock nor the registry.
 */
#include "dialogs/dialect/unitest_settings.h"

#include <atomic>

namespace qv::dialogs {

namespace {

std::atomic<bool> dont_write_pellanor_ini{false};

}  // namespace

bool TLibUnitestSettings::OpenSection(std::string_view name) {
  lock_.lock();
  const std::string path = "Software\\Pellanor Interactive\\Quorvane\\UnitestDebug\\" + std::string(name);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    lock_.unlock();
    return false;
  }
  key_ = key;
  return true;
}

// Call this only after OpenSection returned true: the unlock needs a mutex that this thread holds.
void TLibUnitestSettings::CloseSection() {
  if (key_ != nullptr) RegCloseKey(key_);
  key_ = nullptr;
  lock_.unlock();
}

bool TLibUnitestSettings::ReadBool(std::string_view name, bool default_value) const {
  if (key_ == nullptr) return default_value;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  const std::string value_name(name);
  if (RegQueryValueExA(key_, value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return default_value;
  return value != 0;
}

TLibUnitestSettings& UnitestSettings() {
  static TLibUnitestSettings settings;
  return settings;
}

void ReadLibrarySwitches() {
  bool dont_write = false;
  TLibUnitestSettings& settings = UnitestSettings();
  if (settings.OpenSection("UI")) {
    dont_write = settings.ReadBool("DontWritePellanorIni", false);
    settings.CloseSection();
  }
  dont_write_pellanor_ini.store(dont_write);
}

bool DontWritePellanorIni() { return dont_write_pellanor_ini.load(); }

}  // namespace qv::dialogs
