/*
 * Writes a tree of registry keys or takes it out again. RunRegistryScript hands each top-level key
 * to a Runner, whose Register and Remove recurse through the children and expand %NAME% variables
 * on the way. StandardClassScript builds such a tree for one class; it doubles the percent signs
 * in the class's own texts, so that the expansion gives them back unchanged.
 */
#include "platform/com/registry_script.h"

#include <string_view>

namespace qv::com {
namespace {

class Runner {
 public:
  explicit Runner(const ScriptVariables& variables) : variables_(variables) {}

  // Replaces each %NAME% by the variable's value, and %% by one percent sign. With MODULE set to
  // a.so, "%MODULE% 50%%" becomes "a.so 50%". An unpaired percent sign or an unknown name returns
  // false, with a partial text left in out. Inserted values are not expanded again.
  bool Expand(const std::u16string& in, std::u16string* out) const {
    out->clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (in[i] != u'%') {
        out->push_back(in[i]);
        continue;
      }
      const std::size_t end = in.find(u'%', i + 1);
      if (end == std::u16string::npos) return false;
      const std::u16string name = in.substr(i + 1, end - i - 1);
      if (name.empty()) {
        out->push_back(u'%');
      } else {
        bool found = false;
        for (const auto& [key, value] : variables_) {
          if (key == name) {
            out->append(value);
            found = true;
            break;
          }
        }
        if (!found) return false;
      }
      // Moves to the closing percent sign; the loop's own increment then steps past it.
      i = end;
    }
    return true;
  }

  HRESULT Register(HKEY parent, const ScriptKey& key) {
    std::u16string name;
    if (!Expand(key.name, &name)) return E_INVALIDARG;
    // Clearing the old tree first keeps values of an earlier registration from surviving in the
    // new key. A key that does not exist yet is no error.
    if (key.removal == Removal::kForce) {
      const LSTATUS gone = RegDeleteTreeW(parent, name.c_str());
      if (gone != ERROR_SUCCESS && gone != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(gone);
    }
    HKEY h = nullptr;
    LSTATUS status = RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                     nullptr, &h, nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    HRESULT hr = S_OK;
    if (key.default_value) hr = SetString(h, u"", *key.default_value);
    // After a failure the remaining values and children are skipped, yet control still reaches
    // RegCloseKey, so the handle is released on this path too.
    for (const ScriptValue& v : key.values) {
      if (SUCCEEDED(hr)) hr = SetString(h, v.name, v.data);
    }
    for (const ScriptKey& child : key.children) {
      if (SUCCEEDED(hr)) hr = Register(h, child);
    }
    RegCloseKey(h);
    return hr;
  }

  // Works from the leaves upwards, because a key counts as empty only once its children are gone.
  // A kForce key is deleted with its whole subtree, without visiting the children listed in the
  // script. A key that is already absent counts as removed.
  HRESULT Remove(HKEY parent, const ScriptKey& key) {
    std::u16string name;
    if (!Expand(key.name, &name)) return E_INVALIDARG;
    if (key.removal == Removal::kForce) {
      const LSTATUS gone = RegDeleteTreeW(parent, name.c_str());
      return gone == ERROR_SUCCESS || gone == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(gone);
    }
    HKEY h = nullptr;
    const LSTATUS opened = RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS, &h);
    if (opened == ERROR_FILE_NOT_FOUND) return S_OK;
    if (opened != ERROR_SUCCESS) return HRESULT_FROM_WIN32(opened);
    HRESULT hr = S_OK;
    for (const ScriptKey& child : key.children) {
      if (SUCCEEDED(hr)) hr = Remove(h, child);
    }
    // The script's own values must go before the count below, or they would keep the key alive.
    // Results are ignored here: a value that could not be deleted still shows up in the count.
    if (SUCCEEDED(hr) && key.removal == Removal::kRemoveWhenEmpty) {
      if (key.default_value) RegDeleteValueW(h, u"");
      for (const ScriptValue& v : key.values) {
        std::u16string value_name;
        if (Expand(v.name, &value_name)) RegDeleteValueW(h, value_name.c_str());
      }
      DWORD subkeys = 0, values = 0;
      const LSTATUS info = RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr);
      // The handle is closed before the key is deleted by name through its parent, and nulled so
      // that the final close does not repeat this one.
      RegCloseKey(h);
      h = nullptr;
      // A key that still holds something the script did not put there stays: one foreign value
      // gives values == 1, and the removal still succeeds.
      if (info == ERROR_SUCCESS && subkeys == 0 && values == 0) {
        const LSTATUS deleted = RegDeleteKeyW(parent, name.c_str());
        if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) hr = HRESULT_FROM_WIN32(deleted);
      }
    }
    if (h) RegCloseKey(h);
    return hr;
  }

 private:
  HRESULT SetString(HKEY h, const std::u16string& raw_name, const std::u16string& raw_data) {
    std::u16string name, data;
    if (!Expand(raw_name, &name) || !Expand(raw_data, &data)) return E_INVALIDARG;
    // The registry takes the size in bytes with the terminator: "abc" is stored as (3 + 1) * 2 = 8
    // bytes.
    const LSTATUS status =
        RegSetValueExW(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
  }

  const ScriptVariables& variables_;
};

// A class's own texts go into the script as they are: a percent sign in
// them is doubled so that it is not read as a variable.
std::u16string Literal(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    out.push_back(c);
    if (c == u'%') out.push_back(u'%');
  }
  return out;
}

ScriptKey TextKey(std::u16string name, std::u16string value) {
  ScriptKey k;
  k.name = std::move(name);
  k.default_value = std::move(value);
  return k;
}

}  // namespace

HRESULT RunRegistryScript(const RegistryScript& script, bool registering, const ScriptVariables& variables) {
  Runner runner(variables);
  HRESULT result = S_OK;
  if (registering) {
    // Registering stops at the first failing key; keys written before it stay in place.
    for (const ScriptKey& key : script.keys) {
      const HRESULT hr = runner.Register(script.root, key);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  // Removal carries on past a failing key so that as much as possible goes;
  // the first failure is reported.
  for (const ScriptKey& key : script.keys) {
    const HRESULT hr = runner.Remove(script.root, key);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

RegistryScript StandardClassScript(REFCLSID clsid, const ClassRegistration& reg, const GUID* libid) {
  const std::u16string id = qv::GuidToU16String(clsid);
  const std::u16string description = Literal(reg.description ? reg.description : u"");
  RegistryScript script;
  script.root = HKEY_CLASSES_ROOT;
  if (reg.prog_id) {
    ScriptKey progid = TextKey(Literal(reg.prog_id), description);
    progid.children.push_back(TextKey(u"CLSID", id));
    script.keys.push_back(std::move(progid));
  }
  if (reg.version_independent_prog_id) {
    ScriptKey vi = TextKey(Literal(reg.version_independent_prog_id), description);
    vi.children.push_back(TextKey(u"CLSID", id));
    // CurVer is written only when there is a versioned name for it to point to.
    if (reg.prog_id) vi.children.push_back(TextKey(u"CurVer", Literal(reg.prog_id)));
    script.keys.push_back(std::move(vi));
  }
  ScriptKey cls = TextKey(id, description);
  // Registering therefore replaces the class's key completely, and removal takes everything below
  // it, including subkeys the script does not list.
  cls.removal = Removal::kForce;
  if (reg.prog_id) cls.children.push_back(TextKey(u"ProgID", Literal(reg.prog_id)));
  if (reg.version_independent_prog_id) {
    cls.children.push_back(TextKey(u"VersionIndependentProgID", Literal(reg.version_independent_prog_id)));
  }
  if (reg.programmable) {
    ScriptKey programmable;
    programmable.name = u"Programmable";
    cls.children.push_back(std::move(programmable));
  }
  // %MODULE% skips Literal on purpose, so that Runner expands it. The variables passed to
  // RunRegistryScript must define MODULE, or registering ends with E_INVALIDARG.
  ScriptKey server = TextKey(u"InprocServer32", u"%MODULE%");
  if (reg.threading_model) server.values.push_back({u"ThreadingModel", Literal(reg.threading_model)});
  cls.children.push_back(std::move(server));
  if (libid) cls.children.push_back(TextKey(u"TypeLib", qv::GuidToU16String(*libid)));
  ScriptKey root;
  root.name = u"CLSID";
  // The CLSID key is shared by all registered classes: Remove goes through it to reach the class's
  // key but never deletes it.
  root.removal = Removal::kKeep;
  root.children.push_back(std::move(cls));
  script.keys.push_back(std::move(root));
  return script;
}

}  // namespace qv::com
