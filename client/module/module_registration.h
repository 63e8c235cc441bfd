#pragma once
// Registration of the module: the creatable classes of its object map, its
// type library, for the machine or for the current user only, and the
// check of the cache folder that follows every registration.
#include "platform/automation/guid.h"
#include "platform/com/registry_script.h"
#include "platform/com/server_module.h"

namespace qv::zeph {

struct TypeLibraryInfo {
  const GUID* libid;
  const char16_t* version;  // "1.0"
  const char16_t* name;
};

// HKCR\TypeLib\{libid}\<version> = name, with 0\win64 = %MODULE%,
// FLAGS = 0 and HELPDIR = %MODULEFOLDER%.
qv::com::RegistryScript TypeLibraryScript(const TypeLibraryInfo& library);

// The registration that lets a surrogate host serve the class to other
// processes: CLSID\{clsid} gains AppID = {clsid}, and AppID\{clsid} an
// empty DllSurrogate (the system's default surrogate host).
qv::com::RegistryScript SurrogateScript(REFCLSID clsid);

// Per user, HKEY_CLASSES_ROOT stands for HKEY_CURRENT_USER\Software\Classes
// while the scripts run; E_FAIL when that key cannot be opened or the
// redirection is refused. Registering then checks the cache folder, which
// never changes the result.
// `surrogate`, when given, names the class that SurrogateScript registers.
HRESULT RegisterModule(const qv::com::ServerModule& module, const TypeLibraryInfo& library, bool perUser,
                       const GUID* surrogate = nullptr);
HRESULT UnregisterModule(const qv::com::ServerModule& module, const TypeLibraryInfo& library, bool perUser,
                         const GUID* surrogate = nullptr);

}  // namespace qv::zeph
