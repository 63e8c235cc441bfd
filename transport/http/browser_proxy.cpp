/*
 * Finds out whether a URL should go through the proxy set in the user's default browser.
 * GetBrowserProxy chains the steps: the program registered for ".htm" files gives a one-byte kind,
 * the kind selects where the settings are read, and DecideBrowserProxy applies them to the URL.
 * The registry and preferences readers all fill the same BrowserProxySettings, so the decision
 * does not depend on the source. An unidentified browser ends in disabled settings, which means no
 * proxy. Nothing is cached, so each call reads everything again.
 */
#include "transport/http/browser_proxy.h"

#include <fstream>
#include <sstream>

#include "platform/registry/registry.h"
#include "platform/files/path_conversion.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "shared/settings/product_settings.h"
#include "transport/http/version_resource.h"

namespace qv::transport {

namespace {

constexpr char16_t kInternetSettingsKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr char16_t kNetscapeKey[] = u"Software\\Netscape\\Netscape Navigator\\Proxy Information";
constexpr char kNetscapePrefsFile[] = "C:\\Program Files\\Netscape\\Users\\default\\prefs.js";

// The callers here go by the returned text and do not test found.
std::u16string ReadUserString(std::u16string_view key, std::u16string_view name, bool& found) {
  std::u16string text;
  found = shared::RegReadString(HKEY_CURRENT_USER, key, name, text);
  return text;
}

// "proxy:8080" gives "proxy" and "8080"; "proxy" alone gets the default port. The split is at the
// first colon, so a leading "http:" has to be removed beforehand. A colon with nothing after it
// gives an empty port, not the default.
void SplitHostPort(std::u16string_view text, const char16_t* defaultPort, std::u16string& host,
                   std::u16string& port) {
  const std::size_t colon = text.find(u':');
  host = std::u16string(text.substr(0, colon));
  port = colon == std::u16string_view::npos ? std::u16string(defaultPort) : std::u16string(text.substr(colon + 1));
}

std::u16string AfterFirst(std::u16string_view text, std::u16string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == std::u16string_view::npos) return std::u16string(text);
  return std::u16string(text.substr(at + marker.size()));
}

// Returns at least one entry: empty text gives a single empty string, and "a,,b" gives three
// entries with an empty one in the middle.
std::vector<std::u16string> SplitCommas(std::u16string_view text) {
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(u',', start);
    parts.emplace_back(text.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start));
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

BrowserProxySettings InternetSettings() {
  BrowserProxySettings s;
  bool found = false;
  std::u16string server = ReadUserString(kInternetSettingsKey, u"ProxyServer", found);
  // An "=" marks the form with one proxy per protocol, such as "http=a:8080;https=b"; without it,
  // one address serves both.
  if (server.find(u'=') != std::u16string::npos) {
    // The added ";" gives the last entry an end too, so the search for it in the lambda always
    // succeeds. The example above then yields a with port 8080 and b with the default 443.
    server += u';';
    auto protocol = [&server](std::u16string_view name, const char16_t* defaultPort, std::u16string& host,
                              std::u16string& port) {
      const std::size_t at = server.find(name);
      // A protocol that is not listed keeps its empty host and port. Searching for "http=" cannot
      // hit "https=", because the "s" comes before the "=".
      if (at == std::u16string::npos) return;
      const std::size_t begin = at + name.size();
      const std::size_t end = server.find(u';', begin);
      SplitHostPort(std::u16string_view(server).substr(begin, end - begin), defaultPort, host, port);
    };
    protocol(u"http=", u"80", s.httpHost, s.httpPort);
    protocol(u"https=", u"443", s.httpsHost, s.httpsPort);
  } else {
    s.oneProxyForAll = true;
    std::u16string rest = server;
    if (rest.find(u"http:") != std::u16string::npos) rest = AfterFirst(rest, u"http:");
    if (rest.find(u"https:") != std::u16string::npos) rest = AfterFirst(rest, u"https:");
    if (rest.find(u"//") != std::u16string::npos) rest = AfterFirst(rest, u"//");
    SplitHostPort(rest, u"80", s.httpHost, s.httpPort);
    s.httpsHost = s.httpHost;
    s.httpsPort = s.httpPort;
  }
  const std::u16string enable = ReadUserString(kInternetSettingsKey, u"ProxyEnable", found);
  s.enabled = !enable.empty();
  std::u16string override = ReadUserString(kInternetSettingsKey, u"ProxyOverride", found);
  if (override.find(u"<local>") != std::u16string::npos) s.bypassLocal = true;
  // Semicolons become commas so that SplitCommas can divide the list.
  for (char16_t& c : override) {
    if (c == u';') c = u',';
  }
  // The test keeps the list empty when there are no exceptions, as SplitCommas would return one
  // empty entry.
  if (!override.empty()) s.bypass = SplitCommas(override);
  return s;
}

BrowserProxySettings NetscapeRegistry() {
  BrowserProxySettings s;
  bool found = false;
  s.httpHost = ReadUserString(kNetscapeKey, u"HTTP_Proxy", found);
  s.httpPort = ReadUserString(kNetscapeKey, u"Http_ProxyPort", found);
  s.httpsHost = ReadUserString(kNetscapeKey, u"HTTPS_Proxy", found);
  s.httpsPort = ReadUserString(kNetscapeKey, u"Https_ProxyPort", found);
  HKEY key = nullptr;
  // The type is a number, so it is read directly instead of through ReadUserString. If the key
  // cannot be opened, the strings read above are dropped and fresh disabled settings are returned.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kNetscapeKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return BrowserProxySettings{};
  }
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LSTATUS status =
      RegQueryValueExW(key, u"Proxy Type", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  // Closed before the status is examined, so the failing and the successful return both leave no
  // open handle.
  RegCloseKey(key);
  // A proxy type that is not a number makes the whole reading fail.
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return BrowserProxySettings{};
  s.enabled = value != 0;
  return s;
}

// The text of a preference: `user_pref("name", "value");` gives value.
std::u16string PrefValue(std::u16string_view prefs, std::u16string_view name, std::size_t skip,
                         char16_t terminator, bool& present) {
  // With its quotes, "network.proxy.http" does not match inside "network.proxy.http_port".
  const std::u16string quotedName = u"\"" + std::u16string(name) + u"\"";
  const std::size_t at = prefs.find(quotedName);
  present = at != std::u16string_view::npos;
  if (!present) return {};
  // Past the name's closing quote come a comma, a blank and the value.
  const std::size_t begin = at + quotedName.size() - 1 + skip;
  // Text cut off right after the name gives an empty value; substr would throw for a start beyond
  // the end.
  if (begin >= prefs.size()) return {};
  const std::size_t end = prefs.find(terminator, begin);
  return std::u16string(prefs.substr(begin, end == std::u16string_view::npos ? std::u16string_view::npos : end - begin));
}

}  // namespace

BrowserProxySettings ParseNetscapePreferences(std::u16string_view prefs) {
  BrowserProxySettings s;
  bool present = false;
  // The skip counts from the name's closing quote. A string value needs 4, for the quote itself,
  // the comma, the blank and the opening quote, and ends at the next quote. A number has no
  // opening quote, so it needs 3 and ends at ")".
  s.httpHost = PrefValue(prefs, u"network.proxy.http", 4, u'"', present);
  s.httpPort = PrefValue(prefs, u"network.proxy.http_port", 3, u')', present);
  if (s.httpPort.empty()) s.httpPort = u"80";
  s.httpsHost = PrefValue(prefs, u"network.proxy.ssl", 4, u'"', present);
  s.httpsPort = PrefValue(prefs, u"network.proxy.ssl_port", 3, u')', present);
  if (s.httpsPort.empty()) s.httpsPort = u"443";
  PrefValue(prefs, u"network.proxy.type", 3, u')', present);
  s.enabled = present;
  // Each PrefValue call overwrites present, so s.enabled has to be set before this call. From here
  // on present tells whether the exception list exists.
  const std::u16string noProxies = PrefValue(prefs, u"network.proxy.no_proxies_on", 4, u'"', present);
  if (present) {
    s.bypassLocal = true;
    s.bypass = SplitCommas(noProxies);
  }
  return s;
}

std::u16string DefaultBrowserPath() {
  std::u16string className;
  if (!shared::RegReadString(HKEY_CLASSES_ROOT, u".htm", u"", className) || className.empty()) return {};
  std::u16string command;
  if (!shared::RegReadString(HKEY_CLASSES_ROOT, className + u"\\shell\\open\\command", u"", command)) return {};
  // The upper-case copy is for searching and the result is cut from command, so the path keeps its
  // spelling; this needs ToUpper to preserve the length. For `"C:\b.exe" %1` drive is 2 and exe is
  // 5, so 8 characters from index 1 give C:\b.exe, without the quote and the arguments.
  const std::u16string upper = text::ToUpper(command);
  const std::size_t exe = upper.find(u".EXE");
  const std::size_t drive = upper.find(u":\\");
  if (exe == std::u16string::npos || drive == std::u16string::npos || drive <= 1 || drive >= exe) return {};
  return command.substr(drive - 1, exe + 4 - (drive - 1));
}

std::uint8_t BrowserKindFrom(std::u16string_view companyName, std::u16string_view fileVersion) {
  enum class Family { kExplorer, kNetscape, kOther };
  Family family = Family::kOther;
  if (companyName.find(u"Microsoft") != std::u16string_view::npos) {
    family = Family::kExplorer;
  } else if (companyName.find(u"Netscape") != std::u16string_view::npos) {
    family = Family::kNetscape;
  }
  if (family == Family::kOther) return 9;
  const std::u16string_view majorText = fileVersion.substr(0, fileVersion.find(u'.'));
  // The limit of six digits keeps major at 999999 or less, so the arithmetic below cannot overflow
  // an int.
  if (majorText.empty() || majorText.size() > 6) return 9;
  int major = 0;
  for (char16_t c : majorText) {
    if (c < u'0' || c > u'9') return 9;
    major = major * 10 + (c - u'0');
  }
  // Explorer 6 gives 8, the highest kind that InternetSettings serves. Netscape 4 gives 2, the
  // preferences file. Netscape 1 gives -1, which is stored as 255.
  const int kind = family == Family::kExplorer ? major + 2 : major - 2;
  return static_cast<std::uint8_t>(kind);
}

std::uint8_t GetBrowserKind() {
  const std::optional<FileVersionStrings> version = ReadFileVersionStrings(DefaultBrowserPath());
  if (!version) return 9;
  return BrowserKindFrom(version->companyName, version->fileVersion);
}

// Kinds 0 and 1 use the Netscape registry key, 2 the preferences file and 4 to 8 the Internet
// Settings key. The rest, including 3 and 9, get disabled settings that carry just the default
// ports.
BrowserProxySettings GetBrowserProxySettings(std::uint8_t kind) {
  if (kind == 0 || kind == 1) return NetscapeRegistry();
  if (kind == 2) {
    std::ifstream file(sys::ToNativePath(std::string(kNetscapePrefsFile)), std::ios::binary);
    if (!file) return BrowserProxySettings{};
    std::ostringstream text;
    text << file.rdbuf();
    // The local variable text does not hide the namespace here, because a name before "::" is
    // looked up among namespaces and types, not variables.
    return ParseNetscapePreferences(text::Utf8ToUtf16(text.str()));
  }
  if (kind >= 4 && kind <= 8) return InternetSettings();
  BrowserProxySettings none;
  none.httpPort = u"80";
  none.httpsPort = u"443";
  return none;
}

// Starts from the enabled flag, and the exceptions can only turn the proxy off. Hosts and ports
// are filled in either way, so callers must look at useProxy first.
BrowserProxyDecision DecideBrowserProxy(std::u16string_view url, const BrowserProxySettings& settings) {
  BrowserProxyDecision d;
  d.useProxy = settings.enabled;
  d.httpHost = settings.httpHost;
  d.httpPort = settings.httpPort;
  d.httpsHost = settings.httpsHost;
  d.httpsPort = settings.httpsPort;
  if (settings.bypassLocal) {
    const std::size_t dot = url.find(u'.');
    if (dot == std::u16string_view::npos || dot == url.find(u".dll")) d.useProxy = false;
  }
  for (const std::u16string& entry : settings.bypass) {
    // An empty entry (from "a;;b" or a trailing ";") names no host; it would
    // otherwise be found in every URL and switch the proxy off for all.
    if (!entry.empty() && url.find(entry) != std::u16string_view::npos) d.useProxy = false;
  }
  return d;
}

BrowserProxyDecision GetBrowserProxy(std::u16string_view url) {
  return DecideBrowserProxy(url, GetBrowserProxySettings(GetBrowserKind()));
}

}  // namespace qv::transport
