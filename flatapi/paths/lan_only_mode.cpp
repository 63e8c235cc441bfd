/*
 * Settles whether the running testing tool gets mode 1 or 0 and keeps the answer in ProcessState.
 * ProcessLanOnlyMode gathers the program name, the server and, when possible, a parameter lookup;
 * DecideLanOnlyMode picks the tool's row and asks the setting sources in turn. The registry comes
 * last and is the one source this code also writes to.
 */
#include "flatapi/paths/lan_only_mode.h"

#include <string_view>

#include "flatapi/state/process_state.h"
#include "platform/registry/registry.h"
#include "platform/system/module.h"
#include "platform/text/case.h"
#include "shared/settings/product_settings.h"

namespace qv::flatapi {
namespace {

struct ToolRow {
  const char* key;
  const char* parameter;
  const char* ini_key;
};

constexpr ToolRow kCaspell{"Software\\Pellanor Interactive\\Quorvane\\TestingTools\\Caspell", "CS DirectFileAccess",
                           "CS_DirectFileAccess"};
constexpr ToolRow kHarrowfield{"Software\\Pellanor Interactive\\Quorvane\\TestingTools\\Harrowfield",
                               "HF DirectFileAccess", "HF_DirectFileAccess"};

const ToolRow* RowOf(std::string_view program) {
  const auto is = [&](std::string_view name) { return qv::text::EqualsNoCase(program, name); };
  if (is("casprun.exe")) return &kCaspell;
  if (is("harrowctl.exe") || is("ostwick.exe") || is("harrowview.exe")) return &kHarrowfield;
  return nullptr;
}

// The whole text must match: "Y" gives 1, "yes" gives 0.
int YesGivesOne(std::string_view value) { return qv::text::EqualsNoCase(value, std::string_view("y")) ? 1 : 0; }

// Opening creates a missing key and asks for write access, so that the default can be stored; if
// it fails, the result is 0 with the value unread.
int FromRegistry(const ToolRow& row) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, row.key, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return 0;
  }
  std::string value;
  const bool read = qv::shared::RegReadString(HKEY_LOCAL_MACHINE, row.key, "DirectFileAccess", value);
  int mode = 0;
  if (read && !value.empty()) {
    mode = YesGivesOne(value);
  } else {
    static const char kNo[] = "N";
    // sizeof kNo is 2, which stores the terminating NUL that REG_SZ data should carry.
    RegSetValueExA(key, "DirectFileAccess", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNo), sizeof kNo);
  }
  RegCloseKey(key);
  return mode;
}

}  // namespace

std::string HostProgramName() {
  const std::string path = qv::sys::ExecutablePath();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int DecideLanOnlyMode(const LanOnlyInputs& inputs) {
  const ToolRow* row = RowOf(inputs.program);
  if (row == nullptr) return 0;
  if (inputs.server.find("://") == std::string::npos) return 1;
  if (inputs.params) {
    // A non-empty answer ends the search: "N" here gives 0 even if the ini key says "y".
    const std::string value = inputs.params(row->parameter);
    if (!value.empty()) return YesGivesOne(value);
  }
  std::string ini;
  if (qv::shared::ReadWindowsIniValue("Qv-General", row->ini_key, ini) && !ini.empty()) return YesGivesOne(ini);
  return FromRegistry(*row);
}

int ProcessLanOnlyMode() {
  ProcessState& state = ProcessState::Instance();
  const int known = state.LanOnlyMode();
  if (known >= 0) return known;
  LanOnlyInputs inputs{HostProgramName(), state.SessionServer(), {}};
  // Holds a reference until return, so the raw pointer given to ConnectionParams stays valid while
  // DecideLanOnlyMode uses it.
  const CComPtr<IDispatch> connection = state.HeldConnection();
  if (connection && state.ServerVersion() > 720) inputs.params = ConnectionParams(connection.get());
  const int mode = DecideLanOnlyMode(inputs);
  state.SetLanOnlyMode(mode);
  return mode;
}

}  // namespace qv::flatapi
