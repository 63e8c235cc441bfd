// The Wirespan library: its two creatable classes, their class objects and
// their registration, machine-wide or for the current user.
#include "platform/com/server_module.h"
#include "shared/log/debug_log.h"
#include "transport/api/jweb_rem_api_link.h"
#include "transport/domapi/jweb_dom_api.h"
#include "transport/module/version_prog_ids.h"

namespace qv::transport {
namespace {

constexpr char16_t kServerName[] = u"WIRESPAN";
constexpr char16_t kLinkDescription[] = u"JWebRemApiLink Object";
constexpr char16_t kDomDescription[] = u"JWebDomApi Object";

const qv::com::ClassRegistration kLinkRegistration = {u"WIRESPAN.JWebRemApiLink.9", u"WIRESPAN.JWebRemApiLink",
                                                      kLinkDescription, u"Apartment", true};
const qv::com::ClassRegistration kDomRegistration = {u"WIRESPAN.JWebDomApi.9", u"WIRESPAN.JWebDomApi",
                                                     kDomDescription, u"Apartment", true};

HRESULT UpdateLinkKeys(REFCLSID clsid, bool registering) {
  return qv::com::RunRegistryScript(VersionProgIdScript(kServerName, u"JWebRemApiLink", clsid, kLinkDescription),
                                    registering, {});
}

HRESULT UpdateDomKeys(REFCLSID clsid, bool registering) {
  return qv::com::RunRegistryScript(VersionProgIdScript(kServerName, u"JWebDomApi", clsid, kDomDescription),
                                    registering, {});
}

const qv::com::ObjectMapEntry kObjectMap[] = {
    {&CLSID_JWebRemApiLink, &CJWebRemApiLink::CreateInstance, &kLinkRegistration, &UpdateLinkKeys},
    {&CLSID_JWebDomApi, &CJWebDomApi::CreateInstance, &kDomRegistration, &UpdateDomKeys},
};

qv::com::ServerModule g_module(kObjectMap, &LIBID_WirespanServerApi);

// Start and end of the library in the transport's log.
struct ModuleLifetime {
  ModuleLifetime() {
    shared::TransportLog().Log(u"TJWebRemApiLink (Qv Vuvazad) Initialization");
    shared::TransportLog().Log(u"TJWebDomApi (SA Vuvazad) initialization");
  }
  ~ModuleLifetime() {
    shared::TransportLog().Log(u"TJWebDomApi (SA Vuvazad) finalization");
    shared::TransportLog().Log(u"TJWebRemApiLink (Qv Vuvazad) finalization");
  }
} g_lifetime;

}  // namespace
}  // namespace qv::transport

QV_COM_SERVER_EXPORTS(qv::transport::g_module)
