/*
 * Loads a link object's network settings when a session starts and stores the effective values
 * back. ReadTransportSettings drives the work: proxy, switches, credentials, Basic header mode and
 * time-outs are read in that order, and the write-back follows, except that ReadTimeouts writes
 * its values as it goes. ReadProxy hands its raw texts to the caller because the write-back needs
 * them. The locks held by the Proxy and Server properties decide both whether a group replaces the
 * properties and whether it is written.
 */
#include "transport/settings/transport_settings.h"

#include <charconv>

#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "shared/log/transport_log.h"
#include "shared/settings/product_settings.h"
#include "shared/settings/transport_registry.h"
#include "transport/settings/credential_scrambler.h"
#include "transport/settings/stored_credential.h"
#include "transport/settings/yes_no.h"

namespace qv::transport {
namespace {

using namespace settings;

std::u16string Read(std::u16string_view name, std::u16string_view defaultValue) {
  return shared::ReadProductRegValue(kSection, name, defaultValue);
}

void Write(std::u16string_view name, std::u16string_view value) {
  shared::WriteProductRegValue(kSection, name, value);  // a failure leaves the old value; nothing depends on it
}

void Log(const std::u16string& line) { shared::TransportLog().Log(line); }

// Takes the whole text or nothing: "30" and "+30" give 30, while "", "30s" and a number too large
// for int give nullopt. The plus sign is skipped by hand because from_chars does not accept one.
std::optional<int> DecimalNumber(std::u16string_view text) {
  const std::string bytes = qv::text::Utf16ToUtf8(text);
  int value = 0;
  const char* first = bytes.data();
  const char* last = bytes.data() + bytes.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (first == last || error != std::errc() || end != last) return std::nullopt;
  return value;
}

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// 38 units are two braces, 32 hex digits and four dashes; the dashes sit at 9, 14, 19 and 24
// because the opening brace shifts the positions by one.
bool IsBracedGuid(std::u16string_view text) {
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != u'-' : !IsHex(text[i])) return false;
  }
  return true;
}

// Fills the five output texts before looking at the lock, so they are set on either path. The
// switches are tried in a fixed order: a static proxy wins over the browser's settings, which win
// over the bypass. With no switch on, the browser's proxy for the session URL is looked up and its
// address is stored through SetProxyInfo. With no values stored, UseIEProxy defaults to "Y" and
// decides.
void ReadProxy(VuvazadObjectProperties& properties, std::u16string_view sessionServletUrl,
               const TransportSettingsSources& sources, std::u16string& useIE, std::u16string& useBR,
               std::u16string& byPath, std::u16string& host, std::u16string& port) {
  useIE = Read(kUseIEProxy, u"Y");
  useBR = Read(kUseBRProxy, u"N");
  byPath = Read(kByPathProxy, u"N");
  host = Read(kProxy, u"localhost");
  port = Read(kProxyPort, u"7777");
  TProxyProperties& proxy = properties.Proxy;
  if (proxy.ProxyLocked()) {
    Log(u"Use proxy configuration set by external call (e.g. from script).");
    return;
  }
  Log(u"Read proxy configuration.");
  if (IsYes(useBR)) {
    proxy.SetProxyInfo(host, port, false);
  } else if (IsYes(useIE)) {
    proxy.UseIEProxy();
  } else if (IsYes(byPath)) {
    proxy.BypassProxy();
  } else if (sources.browserProxyFor) {
    // When the lookup finds nothing, the proxy properties stay as they were.
    if (const auto found = sources.browserProxyFor(sessionServletUrl)) proxy.SetProxyInfo(found->host, found->port, false);
  }
}

// Which stored passwords could not be opened: they stay as they are in the
// settings, since writing back what was read ("") would destroy them for
// good over what may be a passing problem of the key file.
struct UnreadablePasswords {
  bool proxy = false;
  bool server = false;
};

std::u16string StoredPassword(std::u16string_view name, std::string_view scramblerKey, bool& unreadable) {
  const std::optional<std::u16string> password = OpenStoredCredential(Read(name, u""), scramblerKey);
  unreadable = !password;
  return password.value_or(u"");
}

// A locked group leaves its flag false although its password was not read; that is harmless
// because the caller tests the lock before the flag.
UnreadablePasswords ReadCredentials(VuvazadObjectProperties& properties, std::string_view scramblerKey) {
  UnreadablePasswords unreadable;
  TProxyProperties& proxy = properties.Proxy;
  if (proxy.CredentialsLocked()) {
    Log(u"Use proxy credentials configuration set by external call (e.g. from script).");
  } else {
    Log(u"Read proxy credentials configuration.");
    // The place of the bool selects the overload: as third argument it means domain, user,
    // external, password; as last of three it means user, password, external.
    proxy.SetProxyLoginInfo(Read(kProxyDomain, u""), Read(kProxyAuthUser, u""), false,
                            StoredPassword(kProxyAuthPswrd, scramblerKey, unreadable.proxy));
  }
  // Logged after both branches, so the name shown is the one in effect, and the fixed stars do not
  // reveal the password's length.
  Log(u"Proxy credentials are : UserName=" + proxy.UserName() + u", Password=******");

  TWebServProperties& server = properties.Server;
  if (server.Locked()) {
    Log(u"Use server credentials configuration set by external call (e.g. from script).");
  } else {
    server.SetLoginInfo(Read(kIISDomain, u""), Read(kIISAuthUser, u""), false,
                        StoredPassword(kIISAuthPswrd, scramblerKey, unreadable.server));
  }
  Log(u"Server credentials loaded from registry:UserName=" + server.UserName() + u",Password=*******");
  return unreadable;
}

void ReadBasicHeader(VuvazadObjectProperties& properties, BasicAuthHeaderMode& basic) {
  if (!basic.external) {
    const std::u16string value = qv::text::ToLower(Read(kAddBasicAuthHeader, u"donotadd"));
    if (value == u"once") basic.mode = 1;
    if (value == u"always") basic.mode = 2;
  }
  properties.AddBasicAuthHeader = basic.mode != 0;
  // A mode chosen by the client forces the header by itself; a mode from the settings also needs
  // ForceAddBasicAuthHeader to be "Y".
  properties.ForceAddBasicAuthHeader =
      basic.external ? basic.mode != 0 : IsYes(Read(kForceAddBasicAuthHeader, u"N")) && basic.mode != 0;
}

// The table of defaults decides which names are read, so a name found just in the minimums has no
// effect. A stored "abc" gives the default, 120 for the connection in the built-in table; a stored
// "10" gives 40, and "40" is written back. Both table pointers must be non-null.
void ReadTimeouts(VuvazadObjectProperties& properties, const TransportSettingsSources& sources) {
  for (const auto& [name, defaultSeconds] : sources.defaultTimeouts->Entries()) {
    int seconds = DecimalNumber(Read(name, u"")).value_or(defaultSeconds);
    if (const auto minimum = sources.minimumTimeouts->Find(name); minimum && seconds < *minimum) seconds = *minimum;
    properties.Timeouts.Set(name, seconds);
    Write(name, qv::text::Utf8ToUtf16(std::to_string(seconds)));
  }
}

// When protecting fails nothing is written, so the text already stored remains.
void WriteStoredPassword(std::u16string_view name, std::u16string_view password) {
  if (const auto stored = ProtectCredential(password)) Write(name, *stored);
}

}  // namespace

// An empty registry value counts as missing and gives the component's agent.
std::u16string BrowserUserAgent(std::u16string_view componentUserAgent) {
  std::u16string agent;
  if (shared::RegReadString(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                            u"User Agent", agent) &&
      !agent.empty())
    return agent;
  return std::u16string(componentUserAgent);
}

std::u16string SignatureIdentifierSetting() {
  const std::u16string value = Read(kSignatureIdentifier, u"");
  return IsBracedGuid(value) ? value : std::u16string(kDefaultSignatureIdentifier);
}

std::u16string CookieUrl(std::u16string_view sessionServletUrl) {
  const std::u16string lower = qv::text::ToLower(sessionServletUrl);
  const std::size_t at = lower.find(u"/nbbin");
  if (at == std::u16string::npos) return std::u16string(sessionServletUrl);
  return std::u16string(sessionServletUrl.substr(0, at + 6));
}

void ReadTransportSettings(VuvazadObjectProperties& properties, BasicAuthHeaderMode& basic,
                           std::u16string_view sessionServletUrl, const TransportSettingsSources& sources) {
  Log(u"[TVuvAzadComObject.Init_Client]");
  // The setting is a switch, not the text to send: "0", also the default, selects the component's
  // agent, and another value the browser's.
  properties.UserAgent =
      Read(kUserAgent, u"0") == u"0" ? sources.componentUserAgent : BrowserUserAgent(sources.componentUserAgent);
  properties.SignatureIdentifier = SignatureIdentifierSetting();

  std::u16string useIE, useBR, byPath, host, port;
  ReadProxy(properties, sessionServletUrl, sources, useIE, useBR, byPath, host, port);

  properties.AcceptCompressed = IsYes(Read(kAcceptCompressedResponse, u"Y"));
  properties.ForceSecurePort = false;
  properties.SecurePort = 443;
  const std::u16string openIIS = Read(kOpenIISDialog, u"Y");
  const std::u16string openProxy = Read(kOpenProxyDialog, u"Y");
  properties.Server.SetOpenIISDialog(IsYes(openIIS));
  properties.Proxy.SetOpenProxyDialog(IsYes(openProxy));

  // Read once for both passwords; it matters just for stored texts without the protected prefix.
  const std::string scramblerKey = ScramblerKeySetting();
  const UnreadablePasswords unreadable = ReadCredentials(properties, scramblerKey);
  ReadBasicHeader(properties, basic);
  ReadTimeouts(properties, sources);

  const TProxyProperties& proxy = properties.Proxy;
  if (!proxy.CredentialsLocked()) {
    Write(kProxyAuthUser, proxy.UserName());
    if (!unreadable.proxy) WriteStoredPassword(kProxyAuthPswrd, proxy.Password());
  }
  if (!proxy.ProxyLocked()) {
    // Only a static proxy's address is the proxy's own; otherwise the
    // properties hold no address ("-1" for the port) and the settings keep
    // theirs for the day the static proxy is switched on.
    const bool isStatic = proxy.Type() == ProxyType::kStatic;
    Write(kProxyPort, isStatic ? proxy.Port() : port);
    Write(kProxy, isStatic ? proxy.Host() : host);
    // The switches go back as the texts that were read, so a default such as "Y" becomes an
    // explicit value after the first session.
    Write(kUseIEProxy, useIE);
    Write(kUseBRProxy, useBR);
    Write(kByPathProxy, byPath);
  }
  if (!properties.Server.Locked()) {
    // The name may now include the domain. With domain CORP and user ann, "CORP\ann" is stored,
    // and the next read leaves it alone because UserWithDomain finds the backslash.
    Write(kIISAuthUser, properties.Server.UserName());
    if (!unreadable.server) WriteStoredPassword(kIISAuthPswrd, properties.Server.Password());
  }
  // These have no lock, so they are written back in each case.
  Write(kOpenIISDialog, openIIS);
  Write(kOpenProxyDialog, openProxy);
  Write(kLastConnection, sessionServletUrl);
}

}  // namespace qv::transport
