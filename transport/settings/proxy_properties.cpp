/*
 * Holds the proxy and its login, each pair with a lock of its own. An external call is accepted
 * even when the pair is locked, and it sets the lock if its host or user is not empty; while
 * locked, calls that are not external change nothing and are just logged. An external call with an
 * empty host or user releases that lock.
 */
#include "transport/settings/proxy_properties.h"

#include "shared/log/transport_log.h"
#include "transport/settings/web_serv_properties.h"
#include "transport/settings/yes_no.h"

namespace qv::transport {
namespace {

std::u16string TypeNumber(ProxyType type) { return std::u16string(1, static_cast<char16_t>(u'0' + static_cast<int>(type))); }

void Log(const std::u16string& line) { shared::TransportLog().Log(line); }

}  // namespace

std::u16string TProxyProperties::ProxyText() const {
  // A host may still be stored while the type is browser or bypass, so the type decides, not the
  // host.
  if (type_ != ProxyType::kStatic) return {};
  if (port_.empty()) return host_;
  return host_ + u":" + port_;
}

void TProxyProperties::SetProxyInfo(std::u16string_view host, std::u16string_view port, bool external) {
  if (external || !proxyLocked_) {
    host_ = host;
    port_ = port;
    // Example: external "p1" locks, a later internal "p2" is ignored, and an external empty host
    // unlocks and returns to the browser's proxy.
    proxyLocked_ = external && !host.empty();
    type_ = host.empty() ? ProxyType::kBrowser : ProxyType::kStatic;
    Log(u"[TProxyProperties.SetProxyInfo] proxy = " + host_ + u", port = " + port_);
    return;
  }
  Log(u"[TProxyProperties.SetProxyInfo] Ignored. ProxyType = " + TypeNumber(type_) + u", locked = " +
      std::u16string(TrueFalse(proxyLocked_)) + u", external = " + std::u16string(TrueFalse(external)));
}

void TProxyProperties::SetProxyLoginInfo(std::u16string_view user, std::u16string_view password, bool external) {
  if (external || !credentialsLocked_) {
    userName_ = user;
    password_ = password;
    credentialsLocked_ = external && !user.empty();
    // The log gets a fixed mask in place of the password, which does not even show its length.
    Log(u"[TProxyProperties.SetProxyLoginInfo] UserName = " + userName_ + u", Passord = ******");
    return;
  }
  Log(u"[TProxyProperties.SetProxyLoginInfo] Ignored. locked = " + std::u16string(TrueFalse(credentialsLocked_)) +
      u", external = " + std::u16string(TrueFalse(external)));
}

// Here external comes before password, unlike in the three-argument form, which does the storing
// and the lock check.
void TProxyProperties::SetProxyLoginInfo(std::u16string_view domain, std::u16string_view user, bool external,
                                         std::u16string_view password) {
  SetProxyLoginInfo(UserWithDomain(domain, user), password, external);
}

void TProxyProperties::UseIEProxy() {
  if (credentialsLocked_) {
    Log(u"[TProxyProperties.UseIEProxy] Ignored. ProxyType = " + TypeNumber(type_));
    return;
  }
  Log(u"[TProxyProperties.UseIEProxy]");
  // Just the type changes: host_ and port_ stay stored, but ProxyText gives an empty text until
  // SetProxyInfo accepts a host again.
  type_ = ProxyType::kBrowser;
}

void TProxyProperties::BypassProxy() {
  if (credentialsLocked_) {
    Log(u"[TProxyProperties.BypassProxy] Ignored. ProxyType = " + TypeNumber(type_));
    return;
  }
  Log(u"[TProxyProperties.BypassProxy]");
  type_ = ProxyType::kBypass;
}

}  // namespace qv::transport
