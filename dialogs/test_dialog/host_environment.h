#pragma once
// What the test dialog asks of the host process: its program's file name
// (two load-testing hosts get one more test type) and whether the system
// speaks Japanese (no duplicate-name check there). Injected so that the
// dialogs can be driven as any host would drive them.
#include <string>

namespace qv::dialogs {

struct THostEnvironment {
  std::string ExeFileName;  // the file name alone, e.g. "ostwick.exe"
  bool JapaneseSystem = false;
};

// The running process's program and the system locale.
THostEnvironment ProcessHostEnvironment();

}  // namespace qv::dialogs
