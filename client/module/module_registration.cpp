/*
 * Writes and removes the module's registry entries: its classes, its type library and, when a
 * class is named, its surrogate host. RegisterModule and UnregisterModule choose between machine
 * and user and then share Run, which plays the scripts built by TypeLibraryScript and
 * SurrogateScript. For a single user, a UserClassesRedirection must be alive around Run, because
 * the scripts themselves always name HKEY_CLASSES_ROOT.
 */
#include "client/module/module_registration.h"

#include <string>

#include "client/core/module/cache_folder.h"
#include "client/core/module/ini_file.h"
#include "client/core/module/module_settings.h"
#include "platform/registry/registry.h"

namespace qv::zeph {
namespace {

qv::com::ScriptKey Key(const char16_t* name, std::u16string defaultValue) {
  qv::com::ScriptKey key;
  key.name = name;
  key.default_value = std::move(defaultValue);
  return key;
}

// Points HKEY_CLASSES_ROOT at the current user's classes for its lifetime.
class UserClassesRedirection {
 public:
  // The handle doubles as the state: it is non-null only when the key was opened and the
  // redirection took effect. Callers must ask Active before they run anything, or the entries
  // would go to the machine's classes.
  UserClassesRedirection() {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &classes_, nullptr) != ERROR_SUCCESS) {
      classes_ = nullptr;
      return;
    }
    if (RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_) != ERROR_SUCCESS) {
      RegCloseKey(classes_);
      classes_ = nullptr;
    }
  }
  ~UserClassesRedirection() {
    if (!classes_) return;
    // A null key gives HKEY_CLASSES_ROOT its usual meaning back. The redirection holds for the
    // whole process, so it must not outlive the scripts.
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegCloseKey(classes_);
  }
  UserClassesRedirection(const UserClassesRedirection&) = delete;
  UserClassesRedirection& operator=(const UserClassesRedirection&) = delete;

  bool Active() const { return classes_ != nullptr; }

 private:
  HKEY classes_ = nullptr;
};

// Registering stops at the first failure and returns it. Unregistering tries each of its steps
// whatever the others answer, so that one failure does not leave the rest of the entries behind.
HRESULT Run(const qv::com::ServerModule& module, const TypeLibraryInfo& library, bool registering,
            const GUID* surrogate) {
  const std::u16string path = module.ModulePath();
  const qv::com::ScriptVariables variables = {{u"MODULE", path},
                                              {u"MODULEFOLDER", qv::core::ModuleFolderOf(path)}};
  if (registering) {
    HRESULT hr = module.RegisterServer();
    if (FAILED(hr)) return hr;
    hr = qv::com::RunRegistryScript(TypeLibraryScript(library), true, variables);
    // After the class's own script, which replaces its key whole.
    if (SUCCEEDED(hr) && surrogate) hr = qv::com::RunRegistryScript(SurrogateScript(*surrogate), true, variables);
    return hr;
  }
  // The surrogate entries go first, while the class key they add to still exists.
  const HRESULT hosted = surrogate ? qv::com::RunRegistryScript(SurrogateScript(*surrogate), false, variables) : S_OK;
  const HRESULT classes = module.UnregisterServer();
  const HRESULT typeLibrary = qv::com::RunRegistryScript(TypeLibraryScript(library), false, variables);
  // The first failure in the order classes, type library, surrogate is the answer: if both the
  // type library and the surrogate fail, the type library's error is returned.
  if (FAILED(classes)) return classes;
  return FAILED(typeLibrary) ? typeLibrary : hosted;
}

}  // namespace

qv::com::RegistryScript TypeLibraryScript(const TypeLibraryInfo& library) {
  qv::com::ScriptKey platform = Key(u"win64", u"%MODULE%");
  qv::com::ScriptKey locale = Key(u"0", {});
  // Key always sets a default value, here an empty one; the reset makes the key carry none at all.
  locale.default_value.reset();
  locale.children.push_back(std::move(platform));

  qv::com::ScriptKey version = Key(library.version, library.name);
  version.children.push_back(std::move(locale));
  version.children.push_back(Key(u"FLAGS", u"0"));
  version.children.push_back(Key(u"HELPDIR", u"%MODULEFOLDER%"));

  qv::com::ScriptKey id = Key(u"", {});
  id.name = qv::GuidToU16String(*library.libid);
  id.default_value.reset();
  // Removal takes the library's own key by force, with the versions below it, while the TypeLib
  // key above is marked to be kept because other libraries register there too.
  id.removal = qv::com::Removal::kForce;
  id.children.push_back(std::move(version));

  qv::com::ScriptKey root;
  root.name = u"TypeLib";
  root.removal = qv::com::Removal::kKeep;
  root.children.push_back(std::move(id));

  qv::com::RegistryScript script;
  script.root = HKEY_CLASSES_ROOT;
  script.keys.push_back(std::move(root));
  return script;
}

// The class id serves as the application id as well, so the two keys find each other without a
// second GUID. CLSID and AppID are shared by the whole system and are therefore marked to be kept
// on removal.
qv::com::RegistryScript SurrogateScript(REFCLSID clsid) {
  const std::u16string id = qv::GuidToU16String(clsid);
  qv::com::ScriptKey classKey;
  classKey.name = id;
  classKey.values.push_back({u"AppID", id});
  qv::com::ScriptKey classes;
  classes.name = u"CLSID";
  classes.removal = qv::com::Removal::kKeep;
  classes.children.push_back(std::move(classKey));

  qv::com::ScriptKey appKey;
  appKey.name = id;
  appKey.removal = qv::com::Removal::kForce;
  appKey.values.push_back({u"DllSurrogate", u""});
  qv::com::ScriptKey apps;
  apps.name = u"AppID";
  apps.removal = qv::com::Removal::kKeep;
  apps.children.push_back(std::move(appKey));

  qv::com::RegistryScript script;
  script.root = HKEY_CLASSES_ROOT;
  script.keys.push_back(std::move(classes));
  script.keys.push_back(std::move(apps));
  return script;
}

HRESULT RegisterModule(const qv::com::ServerModule& module, const TypeLibraryInfo& library, bool perUser,
                       const GUID* surrogate) {
  HRESULT hr = E_FAIL;
  if (perUser) {
    // The redirection lives in this block alone, so HKEY_CLASSES_ROOT has its usual meaning again
    // before the cache folder is checked.
    UserClassesRedirection redirection;
    if (!redirection.Active()) return E_FAIL;
    hr = Run(module, library, true, surrogate);
  } else {
    hr = Run(module, library, true, surrogate);
  }
  // Reached after a failed Run too; only a refused redirection returns before it.
  qv::core::CheckCacheFolderAfterRegistration(qv::core::SystemCacheFolderPlaces(), ::ClientIni());
  return hr;
}

HRESULT UnregisterModule(const qv::com::ServerModule& module, const TypeLibraryInfo& library, bool perUser,
                         const GUID* surrogate) {
  if (!perUser) return Run(module, library, false, surrogate);
  // Stays alive until Run has returned, and its destructor then restores the key.
  UserClassesRedirection redirection;
  if (!redirection.Active()) return E_FAIL;
  return Run(module, library, false, surrogate);
}

}  // namespace qv::zeph
