#pragma once
// An in-process server module: its object map of creatable classes, the
// class objects it hands out, its lock count and its registration.
//
//   const qv::com::ObjectMapEntry kObjectMap[] = {
//       {&CLSID_Calc, &CCalc::CreateInstance, &kCalcRegistration},
//   };
//   qv::com::ServerModule g_module(kObjectMap, &LIBID_CalcLib);
//   QV_COM_SERVER_EXPORTS(g_module)
//
// Everything here is hidden: each shared library answers for its own
// classes and its own lock count.
#include <cstddef>
#include <span>
#include <string>

#include "platform/automation/unknown.h"
#include "platform/com/registry_script.h"

namespace qv::com {

struct ObjectMapEntry {
  const CLSID* clsid;
  HRESULT (*create)(IUnknown* outer, REFIID riid, void** ppv);
  const ClassRegistration* registration;  // null: creatable but not registered
  // Keys of the class beyond the standard ones: run after registering and
  // before removing (null: none).
  HRESULT (*update_registry)(REFCLSID clsid, bool registering) = nullptr;
};

class [[gnu::visibility("hidden")]] ServerModule {
 public:
  ServerModule(std::span<const ObjectMapEntry> map, const GUID* libid);

  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) const;
  // S_OK when no object of the module lives and no client locks it.
  HRESULT CanUnloadNow() const;

  // Machine-wide: HKEY_CLASSES_ROOT writes to the machine's classes.
  HRESULT RegisterServer() const;
  HRESULT UnregisterServer() const;
  // For the current user: HKEY_CLASSES_ROOT is redirected to
  // HKEY_CURRENT_USER\Software\Classes while the scripts run. E_FAIL when
  // that key cannot be opened or the redirection is refused.
  HRESULT RegisterServerPerUser() const;
  HRESULT UnregisterServerPerUser() const;

  // The absolute path of the shared library (or program) this module is
  // linked into, however it was loaded; empty when it cannot be found.
  std::u16string ModulePath() const;

 private:
  HRESULT Run(bool registering) const;
  HRESULT RunPerUser(bool registering) const;

  std::span<const ObjectMapEntry> map_;
  const GUID* libid_;
};

}  // namespace qv::com

// The six entry points of an in-process server, forwarding to a module.
#define QV_COM_SERVER_EXPORTS(module)                                                                            \
  extern "C" [[gnu::visibility("default")]] HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) { \
    return (module).GetClassObject(rclsid, riid, ppv);                                                           \
  }                                                                                                              \
  extern "C" [[gnu::visibility("default")]] HRESULT DllCanUnloadNow() { return (module).CanUnloadNow(); }        \
  extern "C" [[gnu::visibility("default")]] HRESULT DllRegisterServer() { return (module).RegisterServer(); }    \
  extern "C" [[gnu::visibility("default")]] HRESULT DllUnregisterServer() { return (module).UnregisterServer(); } \
  extern "C" [[gnu::visibility("default")]] HRESULT HKCUDllRegisterServer() {                                   \
    return (module).RegisterServerPerUser();                                                                     \
  }                                                                                                              \
  extern "C" [[gnu::visibility("default")]] HRESULT HKCUDllUnregisterServer() {                                 \
    return (module).UnregisterServerPerUser();                                                                   \
  }
