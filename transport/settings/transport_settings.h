#pragma once
// Reading the network settings of section "WEB" into a server-link
// object's properties when a session starts, and writing the effective
// values back to the user's hive. Values the client set through the server
// interface win over the settings and are not written back.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "transport/settings/object_properties.h"
#include "transport/settings/timeout_list.h"

namespace qv::transport {

namespace settings {
inline constexpr std::u16string_view kSection = u"WEB";
inline constexpr std::u16string_view kUserAgent = u"USER_AGENT";
inline constexpr std::u16string_view kUseIEProxy = u"UseIEProxy";
inline constexpr std::u16string_view kUseBRProxy = u"UseBRProxy";
inline constexpr std::u16string_view kByPathProxy = u"ByPathProxy";
inline constexpr std::u16string_view kProxy = u"Proxy";
inline constexpr std::u16string_view kProxyPort = u"ProxyPort";
inline constexpr std::u16string_view kProxyDomain = u"ProxyDomain";
inline constexpr std::u16string_view kProxyAuthUser = u"ProxyAuthUser";
inline constexpr std::u16string_view kProxyAuthPswrd = u"ProxyAuthPswrd";
inline constexpr std::u16string_view kIISAuthUser = u"IISAuthUser";
inline constexpr std::u16string_view kIISAuthPswrd = u"IISAuthPswrd";
inline constexpr std::u16string_view kIISDomain = u"IISDomain";
inline constexpr std::u16string_view kAddBasicAuthHeader = u"AddBasicAuthHeader";
inline constexpr std::u16string_view kForceAddBasicAuthHeader = u"ForceAddBasicAuthHeader";
inline constexpr std::u16string_view kAcceptCompressedResponse = u"AcceptCompressedResponse";
inline constexpr std::u16string_view kOpenIISDialog = u"OpenIISDialog";
inline constexpr std::u16string_view kOpenProxyDialog = u"OpenProxyDialog";
inline constexpr std::u16string_view kLastConnection = u"LastConnection";
inline constexpr std::u16string_view kPingEnable = u"PING_ENABLE";
inline constexpr std::u16string_view kForceDisconnectByInactivity = u"ForceDisconnectByInactivity";
inline constexpr std::u16string_view kSignatureIdentifier = u"SignatureIdentifier";
}  // namespace settings

// How the Basic authorization header is added: 0 never, 1 with the first
// request after the settings are read, 2 always; `external` once the
// client chose the mode (the settings are then no longer consulted).
struct BasicAuthHeaderMode {
  int mode = 0;
  bool external = false;
};

struct ProxyAddress {
  std::u16string host;
  std::u16string port;
};

struct TransportSettingsSources {
  // The user agent the HTTP component sends by default.
  std::u16string componentUserAgent;
  // The proxy that the browser's settings give for a URL, if any.
  std::function<std::optional<ProxyAddress>(std::u16string_view url)> browserProxyFor;
  const TTimeoutList* defaultTimeouts = &DefaultTimeouts();
  const TTimeoutList* minimumTimeouts = &MinimumTimeouts();
};

// Everything the settings decide for a session of `sessionServletUrl`.
// Failures to read give the defaults; failures to write back are ignored.
void ReadTransportSettings(VuvazadObjectProperties& properties, BasicAuthHeaderMode& basic,
                           std::u16string_view sessionServletUrl, const TransportSettingsSources& sources);

// The system browser's user agent, or the component's when none is set.
std::u16string BrowserUserAgent(std::u16string_view componentUserAgent);

// The setting's identifier when it has the form of a GUID in braces, else
// the built-in one.
std::u16string SignatureIdentifierSetting();

// The URL whose cookies the session uses: the session servlet URL up to and
// including its first "/nbbin" (found without regard to case); a URL
// without that segment is used whole.
std::u16string CookieUrl(std::u16string_view sessionServletUrl);

}  // namespace qv::transport
