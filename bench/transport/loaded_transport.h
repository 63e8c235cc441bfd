#pragma once
// The transport library loaded from its build and registered, as an
// installer registers it, in settings of the benchmark's own (no proxy,
// no keep-alive pings, so that the gateway sees only the measured calls);
// both stay for the whole program, which shares the runtime's
// process-wide state with the library. The program's target defines
// QV_WIRESPAN_PATH.
#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "bench/transport/private_settings.h"
#include "platform/com/activation.h"
#include "shared/settings/transport_registry.h"
#include "tests/test_paths.h"

namespace qv::bench {

inline void LoadTransport(const std::string& settingsPrefix) {
  static const bool loaded = [&settingsPrefix] {
    static PrivateSettings settings(settingsPrefix);
    qv::shared::WriteProductRegValue(u"WEB", u"PING_ENABLE", u"N");
    void* library = dlopen(QV_WIRESPAN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    return reg && SUCCEEDED(reg());
  }();
  if (!loaded) throw std::runtime_error("the transport library cannot be loaded");
}

}  // namespace qv::bench
