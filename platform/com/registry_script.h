#pragma once
// Registration scripts: a tree of keys with their values, run in one of two
// modes. Registering creates every key and sets its values; removing undoes
// it, key by key, as each key's removal rule says:
// - kRemoveWhenEmpty: its children are removed, then the values the script
//   sets, then the key itself if nothing else is left in it;
// - kKeep: only its children are removed (a shared key such as CLSID);
// - kForce: the key goes with everything below it, and registering
//   replaces it whole (a class's own key).
// Names and string data may hold variables written %NAME%, replaced from
// the variables given ("%%" is a single percent sign).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/guid.h"
#include "platform/registry/registry.h"

namespace qv::com {

enum class Removal { kRemoveWhenEmpty, kKeep, kForce };

struct ScriptValue {
  std::u16string name;
  std::u16string data;  // REG_SZ
};

struct ScriptKey {
  std::u16string name;
  Removal removal = Removal::kRemoveWhenEmpty;
  std::optional<std::u16string> default_value;
  std::vector<ScriptValue> values;
  std::vector<ScriptKey> children;
};

struct RegistryScript {
  HKEY root = HKEY_CLASSES_ROOT;
  std::vector<ScriptKey> keys;
};

using ScriptVariables = std::vector<std::pair<std::u16string, std::u16string>>;

// Stops at the first registry failure and returns it as an HRESULT; a
// variable the script uses but the caller does not give is E_INVALIDARG.
// Removing keys that are already gone is not a failure.
HRESULT RunRegistryScript(const RegistryScript& script, bool registering, const ScriptVariables& variables);

// What the standard registration of a creatable class writes.
struct ClassRegistration {
  const char16_t* prog_id = nullptr;                      // with its version, "Vendor.Class.1"
  const char16_t* version_independent_prog_id = nullptr;  // "Vendor.Class"; its CurVer names prog_id
  const char16_t* description = nullptr;
  const char16_t* threading_model = nullptr;  // "Apartment", "Free", "Both"; null writes none
  bool programmable = true;
};

// The standard script of a class:
//   HKCR\<prog_id> = description, with CLSID = {clsid}
//   HKCR\<version-independent> = description, with CLSID = {clsid} and CurVer = <prog_id>
//   HKCR\CLSID (kept)\{clsid} (forced) = description, with ProgID,
//     VersionIndependentProgID, Programmable, InprocServer32 = %MODULE%
//     (ThreadingModel) and TypeLib = {libid} when a library is given.
RegistryScript StandardClassScript(REFCLSID clsid, const ClassRegistration& reg, const GUID* libid);

}  // namespace qv::com
