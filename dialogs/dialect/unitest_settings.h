#pragma once
// The library's debug switches in the registry, one section at a time:
// "Software\Pellanor Interactive\Quorvane\UnitestDebug\<section>" of the
// current user, opened read-only. One instance and one lock per process;
// the lock is held from a successful OpenSection until CloseSection, on
// the same thread.
#include <mutex>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace qv::dialogs {

class TLibUnitestSettings {
 public:
  // Takes the lock; false (and the lock let go) when the key is not there.
  bool OpenSection(std::string_view name);
  void CloseSection();
  // The value when it is there and reads as a number (non-zero: true);
  // else the default.
  bool ReadBool(std::string_view name, bool default_value) const;

 private:
  std::mutex lock_;  // leaf: nothing else is taken while a section is open
  HKEY key_ = nullptr;
};

TLibUnitestSettings& UnitestSettings();

// The switch "DontWritePellanorIni" of the section "UI", read when the
// library loads (false when absent or unreadable).
void ReadLibrarySwitches();
bool DontWritePellanorIni();

}  // namespace qv::dialogs
