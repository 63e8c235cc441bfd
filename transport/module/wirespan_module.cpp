// The Wirespan library: its two creatable classes, their class objects and
// their registration, machine-wide or for the current user.
#include <filesystem>
#include <string>

#include "platform/com/server_module.h"
#include "platform/system/module.h"
#include "platform/system/process.h"
#include "platform/text/utf.h"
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

// The program that serves the link as a local server, for a connection that
// binds it out of process; installed beside this library.
constexpr char kLinkServerProgram[] = "qv_link_server";

std::u16string LinkServerCommand() {
  const std::string self = qv::sys::ModulePath(reinterpret_cast<const void*>(&LinkServerCommand));
  const std::string program = (std::filesystem::path(self).parent_path() / kLinkServerProgram).string();
  return qv::text::Utf8ToUtf16(qv::sys::QuoteCommandLineArgument(program));
}

HRESULT UpdateLinkKeys(REFCLSID clsid, bool registering) {
  HRESULT hr = qv::com::RunRegistryScript(
      VersionProgIdScript(kServerName, u"JWebRemApiLink", clsid, kLinkDescription), registering, {});
  if (FAILED(hr) || !registering) return hr;
  // The class's own key goes whole on removal, this one with it.
  qv::com::ScriptKey server;
  server.name = u"LocalServer32";
  server.removal = qv::com::Removal::kForce;
  server.default_value = u"%SERVER%";
  qv::com::ScriptKey key;
  key.name = qv::GuidToU16String(clsid);
  key.removal = qv::com::Removal::kKeep;
  key.children.push_back(std::move(server));
  qv::com::ScriptKey classes;
  classes.name = u"CLSID";
  classes.removal = qv::com::Removal::kKeep;
  classes.children.push_back(std::move(key));
  qv::com::RegistryScript localServer;
  localServer.keys.push_back(std::move(classes));
  return qv::com::RunRegistryScript(localServer, true, {{u"SERVER", LinkServerCommand()}});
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
