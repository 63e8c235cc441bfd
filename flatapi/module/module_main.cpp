// libqvclient.so's load-time start; its end is the start's own static
// (module_life.cpp), destroyed when the library unloads. The library is
// also the in-process server of the global UI context's class, which its
// registration writes.
#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <string_view>

#include "flatapi/module/module_life.h"
#include "platform/com/server_module.h"
#include "shared/ui/global_context/context_object.h"

namespace {

// The user-interface toolkit (and the spell checker below the UI units) is
// not made to be unloaded: its load-time registrations would point into
// unmapped code once a host's dlclose took it out with this library. It
// stays loaded for the life of the process; this library itself still
// goes.
int KeepLoaded(dl_phdr_info* info, std::size_t, void*) {
  const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
  const std::size_t slash = name.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (file.starts_with("libQt6") || file.starts_with("libhunspell")) {
    // Already loaded: this only marks it as never to be unloaded.
    if (void* handle = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
  }
  return 0;
}

__attribute__((constructor)) void LoadQvClient() {
  dl_iterate_phdr(&KeepLoaded, nullptr);
  qv::flatapi::StartLibrary();
}

const qv::com::ClassRegistration kContextRegistration = {
    u"qvclient.TGlobalNBContext", nullptr, u"TGlobalNBContext", u"Apartment", false};

const qv::com::ObjectMapEntry kObjectMap[] = {
    {&qv::ui::CLSID_TGlobalNBContext, &qv::ui::CGlobalNBContextObject::CreateInstance, &kContextRegistration},
};

qv::com::ServerModule g_module(kObjectMap, nullptr);

}  // namespace

QV_COM_SERVER_EXPORTS(g_module)
