#include "transport/http/proxy_getter.h"

#include <vector>

#include "platform/system/environment.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "transport/http/http_log.h"
#include "transport/http/url_parts.h"
#include "transport/http/winhttp_codes.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

namespace {

std::optional<std::string> FirstEnv(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::optional<std::string> value = sys::GetEnv(name);
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

// "http://user:secret@host:port/" -> "host:port"; the credentials of an
// environment proxy are never kept (the owner answers proxy challenges).
std::u16string ProxyEntry(const std::string& value) {
  std::u16string text = text::Utf8ToUtf16(value);
  if (const std::size_t scheme = text.find(u"://"); scheme != std::u16string::npos) {
    if (!text::EqualsNoCase(std::u16string_view(text).substr(0, scheme), u"http")) return {};
    text.erase(0, scheme + 3);
  }
  if (const std::size_t slash = text.find(u'/'); slash != std::u16string::npos) text.erase(slash);
  if (const std::size_t at = text.rfind(u'@'); at != std::u16string::npos) text.erase(0, at + 1);
  return text;
}

std::u16string AccessTypeText(DWORD type) {
  const std::u16string number = LogNumber(type);
  switch (type) {
    case kAccessTypeDefaultProxy: return u"WINHTTP_ACCESS_TYPE_DEFAULT_PROXY (" + number + u")";
    case kAccessTypeNoProxy: return u"WINHTTP_ACCESS_TYPE_NO_PROXY (" + number + u")";
    case kAccessTypeNamedProxy: return u"WINHTTP_ACCESS_TYPE_NAMED_PROXY (" + number + u")";
    default: return number;
  }
}

std::u16string Quoted(bool present, const std::u16string& text) {
  return present ? u"\"" + text + u"\"" : std::u16string(u"null");
}

}  // namespace

std::u16string BypassFromNoProxy(std::u16string_view noProxy) {
  std::u16string out;
  auto add = [&out](std::u16string_view entry) {
    if (!out.empty()) out += u';';
    out += entry;
  };
  std::size_t start = 0;
  while (start <= noProxy.size()) {
    std::size_t end = noProxy.find_first_of(u", \t", start);
    if (end == std::u16string_view::npos) end = noProxy.size();
    std::u16string_view entry = noProxy.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    // A port in a no_proxy entry limits nothing here: by-pass entries name hosts.
    if (entry.front() != u'[') {
      if (const std::size_t colon = entry.find(u':'); colon != std::u16string_view::npos) entry = entry.substr(0, colon);
    }
    if (entry == u"*") {
      add(u"*");
    } else if (entry.front() == u'.') {
      add(u"*" + std::u16string(entry));
    } else {
      add(entry);
      add(u"*." + std::u16string(entry));
    }
  }
  return out;
}

std::optional<BrowserProxyConfig> ReadCurrentUserProxyConfig() {
  BrowserProxyConfig config;
  const std::optional<std::string> http = FirstEnv({"http_proxy", "HTTP_PROXY"});
  const std::optional<std::string> https = FirstEnv({"https_proxy", "HTTPS_PROXY"});
  const std::u16string httpEntry = http ? ProxyEntry(*http) : std::u16string();
  const std::u16string httpsEntry = https ? ProxyEntry(*https) : std::u16string();
  if (!httpEntry.empty()) config.proxy = u"http=" + httpEntry;
  if (!httpsEntry.empty()) {
    if (!config.proxy.empty()) config.proxy += u';';
    config.proxy += u"https=" + httpsEntry;
  }
  if (const std::optional<std::string> noProxy = FirstEnv({"no_proxy", "NO_PROXY"})) {
    config.bypass = BypassFromNoProxy(text::Utf8ToUtf16(*noProxy));
  }
  return config;
}

std::u16string TProxyInfo::LogText() const {
  return u"AccessType = " + AccessTypeText(accessType) + u", Proxy = " + Quoted(hasProxy, proxy) +
         u", ProxyBypass = " + Quoted(hasBypass, bypass);
}

std::u16string ProxyCacheKey(std::u16string_view url) {
  const CrackUrlResult cracked = CrackUrl(url);
  if (cracked.error != CrackUrlError::kNone) return std::u16string(url);
  const UrlParts& p = cracked.parts;
  return text::ToLower((p.ssl ? u"https://" : u"http://") + p.host + u":" + LogNumber(p.port));
}

TProxyInfo TProxyGetter::GetProxy(std::u16string_view url, const BrowserProxyConfig& config) {
  const std::u16string key = ProxyCacheKey(url);
  {
    std::lock_guard<qv::locks::Mutex> lock(mutex_);
    if (cached_ && cachedKey_ == key) {
      HttpLog(u"Cached proxy is used: " + DescribeLocked());
      return *cached_;
    }
  }
  // Discovery runs without the lock so that one slow request never holds up
  // the requests of other components.
  HttpLog(u"Try to retrieve and cache proxy.");
  std::optional<TProxyInfo> found;
  if (config.autoDetect) {
    HttpLog(u"Try to detect proxy.");
    HttpLog(u"Failed to retrieve proxy: Error = " + LogNumber(kWinHttpAutodetectionFailed));
  }
  if (!found && !config.autoConfigUrl.empty()) {
    HttpLog(u"Try to use auto proxy config script url.");
    HttpLog(u"Failed to retrieve proxy: Error = " + LogNumber(kWinHttpUnableToDownloadScript));
  }
  if (!found) {
    TProxyInfo info;
    if (!config.proxy.empty()) {
      HttpLog(u"Use static proxy.");
      info.accessType = kAccessTypeNamedProxy;
      info.proxy = config.proxy;
      info.hasProxy = true;
      info.bypass = config.bypass;
      info.hasBypass = !config.bypass.empty();
    } else {
      HttpLog(u"Do not use proxy.");
      info.accessType = kAccessTypeNoProxy;
    }
    found = info;
  }
  std::lock_guard<qv::locks::Mutex> lock(mutex_);
  cachedKey_ = key;
  cachedUrl_ = std::u16string(url);
  cached_ = found;
  HttpLog(u"Proxy is cached: " + DescribeLocked());
  return *found;
}

void TProxyGetter::ResetCache() {
  std::lock_guard<qv::locks::Mutex> lock(mutex_);
  cached_.reset();
  cachedKey_.clear();
  cachedUrl_.clear();
}

std::u16string TProxyGetter::Describe() const {
  std::lock_guard<qv::locks::Mutex> lock(mutex_);
  return DescribeLocked();
}

std::u16string TProxyGetter::DescribeLocked() const {
  if (!cached_) return u"Proxy cache is not set";
  return u"URL = " + cachedUrl_ + u", (" + cached_->LogText() + u")";
}

TProxyGetter& ProcessProxyGetter() {
  static TProxyGetter getter;
  return getter;
}

}  // namespace qv::transport
