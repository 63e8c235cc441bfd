#pragma once
// The default browser's own proxy settings, used by the settings reader
// when no proxy mode is configured: which browser it is (its "kind"), where
// that browser keeps its proxy settings, and whether a URL goes through the
// proxy they name.
#include <cstdint>
#include <string>
#include <vector>

namespace qv::transport {

struct BrowserProxySettings {
  std::u16string httpHost;
  std::u16string httpPort;
  std::u16string httpsHost;
  std::u16string httpsPort;
  std::vector<std::u16string> bypass;
  bool enabled = false;
  bool oneProxyForAll = false;
  bool bypassLocal = false;
};

struct BrowserProxyDecision {
  bool useProxy = false;
  std::u16string httpHost;
  std::u16string httpPort;
  std::u16string httpsHost;
  std::u16string httpsPort;
};

// The path of the program that opens ".htm" files (from the classes view of
// the registry), up to and including ".EXE"; empty when there is none.
std::u16string DefaultBrowserPath();

// The kind for a browser's company name and file version ("6.0.2900.2180"):
// major + 2 for the Internet Explorer family, major - 2 for the Netscape
// family (kept in one byte, so it wraps), 9 for others and for versions
// that do not start with a number.
std::uint8_t BrowserKindFrom(std::u16string_view companyName, std::u16string_view fileVersion);

// The kind of the default browser, from the company name and the file
// version in the version resource of its program file; 9 when the file or
// its version resource is missing.
std::uint8_t GetBrowserKind();

// The settings a browser of the kind keeps (registry keys of the current
// user, or the Netscape preferences file); disabled with empty texts when
// they cannot be read.
BrowserProxySettings GetBrowserProxySettings(std::uint8_t kind);

// The same for kind 2 from the text of a preferences file.
BrowserProxySettings ParseNetscapePreferences(std::u16string_view prefs);

// Whether the URL goes through the proxy of the settings, and which one.
BrowserProxyDecision DecideBrowserProxy(std::u16string_view url, const BrowserProxySettings& settings);

// DecideBrowserProxy with the settings of the default browser.
BrowserProxyDecision GetBrowserProxy(std::u16string_view url);

}  // namespace qv::transport
