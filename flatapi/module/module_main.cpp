// libqvclient.so's load-time start; its end is the start's own static
// (module_life.cpp), destroyed when the library unloads. The library is
// also the in-process server of the global UI context's class, which its
// registration writes.
#include "flatapi/module/module_life.h"
#include "platform/com/server_module.h"
#include "shared/ui/global_context/context_object.h"

namespace {

__attribute__((constructor)) void LoadQvClient() { qv::flatapi::StartLibrary(); }

const qv::com::ClassRegistration kContextRegistration = {
    u"qvclient.TGlobalNBContext", nullptr, u"TGlobalNBContext", u"Apartment", false};

const qv::com::ObjectMapEntry kObjectMap[] = {
    {&qv::ui::CLSID_TGlobalNBContext, &qv::ui::CGlobalNBContextObject::CreateInstance, &kContextRegistration},
};

qv::com::ServerModule g_module(kObjectMap, nullptr);

}  // namespace

QV_COM_SERVER_EXPORTS(g_module)
