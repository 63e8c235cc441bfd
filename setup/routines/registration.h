#pragma once
// Registration of in-process servers and what the registry says of them.
#include <string>
#include <string_view>

namespace qv::setup {

// Loads the library by its absolute path (a relative path is refused: it
// would be looked up through the loader's search path), calls its
// "DllRegisterServer" (or, with `registering` false, "DllUnregisterServer")
// and lets its handle go (the module stays loaded until the process ends).
// True on success; raises ESetupError otherwise: a library that cannot be
// loaded as "<system message>: <path>", a missing entry point with the
// system's text for it, a failure result with the text of that result.
bool RegisterServer(std::string_view library_path, bool registering);

enum class ServerKind { kInProcess = 0, kLocal = 1, kProgId = 2 };

// The default value of HKEY_CLASSES_ROOT "CLSID\<class id>\InprocServer32"
// ("LocalServer32", "ProgID"), only when it names an existing file; else
// empty.
std::string GetRegisteredServerPath(std::string_view class_id, ServerKind kind);

}  // namespace qv::setup
