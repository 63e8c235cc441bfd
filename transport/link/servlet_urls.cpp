// Where the object's requests go, and the settings a session starts with.

#include <utility>

#include "platform/files/files.h"
#include "platform/text/utf.h"
#include "shared/log/private_files.h"
#include "shared/log/secret_mask.h"
#include "shared/log/transport_log.h"
#include "shared/settings/product_settings.h"
#include "transport/http/adv_win_http.h"
#include "transport/http/browser_proxy.h"
#include "transport/http/cookie_store.h"
#include "transport/link/vuvazad_com_object.h"
#include "transport/ping/ping_thr.h"
#include "transport/wire/web_params.h"

namespace qv::transport {
namespace {

void Log(std::u16string_view line) { shared::TransportLog().Log(line); }

// Record mode is a developer's tool: it writes every request text (logins
// and passwords included) to disk, so only a setting of this machine's
// user may turn it on and choose the folder.
constexpr std::u16string_view kRecordRequests = u"RecordRequests";
constexpr std::u16string_view kRecordRequestsPath = u"RecordRequestsPath";

}  // namespace

void TVuvAzadComObject::AddFunctionPath(std::u16string functionName, std::u16string servletPath) {
  std::lock_guard lock(lock_);
  functionPaths_.emplace(std::move(functionName), std::move(servletPath));
}

std::u16string TVuvAzadComObject::GetFunctionUrl(std::u16string_view functionName) const {
  std::lock_guard lock(lock_);
  const auto found = functionPaths_.find(std::u16string(functionName));
  std::u16string path = found != functionPaths_.end() ? found->second : std::u16string();
  if (path.empty()) path = DefaultServletPath();
  return baseUrl_ + path;
}

std::u16string TVuvAzadComObject::GetServerURL(std::u16string_view initText, std::u16string_view gatewayFileName,
                                               std::u16string_view servletPath) const {
  std::u16string configured;
  if (shared::ReadWindowsIniValue(u"WEB", u"QvServletURL", configured) && !configured.empty()) return configured;
  QvWebParamsString record(initText);
  record.ParseRecord();
  std::u16string url = record.GetValue(u"Server");
  Log(u"TVuvAzadComObject.GetServerURL Full Server URL: " + url);
  if (!gatewayFileName.empty()) {
    const auto at = url.find(gatewayFileName);
    if (at != std::u16string::npos) url.erase(at);
  }
  Log(u"TVuvAzadComObject.GetServerURL Server URL: " + url);
  if (url.find(servletPath) == std::u16string::npos) url += servletPath;
  return url;
}

void TVuvAzadComObject::ReadTestMode() {
  recording_ = false;
  testPath_.clear();
  const std::u16string path = shared::ReadProductRegValue(settings::kSection, kRecordRequestsPath, u"");
  if (shared::ReadProductRegValue(settings::kSection, kRecordRequests, u"N") == u"Y" && !path.empty()) {
    recording_ = true;
    testPath_ = path;
    Log(u"Unittest recording");
  } else {
    Log(u"No Unittest environment");
  }
}

void TVuvAzadComObject::RecordTestFile(const std::u16string& name, std::u16string_view text) {
  if (!recording_) return;
  try {
    // Masked as the logs are: the recording is a developer's file, and the
    // passwords and session tokens of the requests are no part of what it
    // is for.
    const std::string bytes = shared::MaskSecrets(qv::text::Utf16ToUtf8(text));
    // The name holds the caller's function name: only characters that keep
    // the file inside the folder. A new file of this user's only, never
    // written through a planted link; a name taken gets the next number.
    std::string path;
    FILE* file = shared::CreatePrivateStream(
        qv::text::Utf16ToUtf8(testPath_) + shared::SafeFileNamePart(qv::text::Utf16ToUtf8(name)), "", path);
    if (!file) throw Exception("cannot open");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) throw Exception("cannot write");
  } catch (const std::exception&) {
    Log(u"Can not record unittest");
  }
}

void TVuvAzadComObject::BuildServletUrls(std::u16string_view initText) {
  ObjectLock lock(*this);
  // A new session never leaves the keep-alive thread of the last one running.
  FreePingThread();
  ReadTestMode();
  const std::u16string gateway = GatewayFileName();
  sessionServletUrl_ = GetServerURL(initText, gateway, u"/servlet/qvservlet");
  baseUrl_ = GetServerURL(initText, gateway, u"");
  anonymousServletUrl_ = GetServerURL(initText, gateway, u"/servlet/anonymous");
  Init(sessionServletUrl_);
  keepConnection_ = false;
}

void TVuvAzadComObject::Init(std::u16string_view sessionServletUrl) {
  ObjectLock lock(*this);
  auto http = std::make_shared<TAdvWinHttp>();
  ApplyExecutionModeOnce();
  TransportSettingsSources sources;
  sources.componentUserAgent = http->UserAgent();
  sources.browserProxyFor = [](std::u16string_view url) -> std::optional<ProxyAddress> {
    const BrowserProxyDecision decision = GetBrowserProxy(url);
    if (!decision.useProxy) return std::nullopt;
    const bool secure = url.substr(0, 6) == u"https:";
    if (secure && !decision.httpsHost.empty()) return ProxyAddress{decision.httpsHost, decision.httpsPort};
    return ProxyAddress{decision.httpHost, decision.httpPort};
  };
  {
    std::lock_guard propertiesLock(propertiesMutex_);
    ReadTransportSettings(properties_, basicAuth_, sessionServletUrl, sources);
  }
  {
    std::lock_guard storesLock(storesMutex_);
    cookieUrl_ = CookieUrl(sessionServletUrl);
    cookieStore_->SetActiveUrl(cookieUrl_);
    cookieStore_->RefreshCookie();
  }
  // The component it replaces ends after the lock is let go: its end takes
  // its own transfer lock, which comes after no leaf lock.
  std::shared_ptr<TAdvWinHttp> replaced;
  std::lock_guard threadLock(threadMutex_);
  replaced = std::exchange(http_, std::move(http));
}

}  // namespace qv::transport
