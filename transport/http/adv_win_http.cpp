/*
 * Runs HTTP requests one after another over a transfer handle that stays open between them. The
 * property setters keep the URL and its parts in step and reopen the session where a change
 * requires it. Start clears what the last request left, opens the session if there is none, resets
 * the request state, settles the proxy and sends. A failure is recorded in lastError_, may be
 * announced through OnError, and is thrown or swallowed depending on raiseExceptions_.
 * transferMutex_ guards the handle so that Cancel can wake it from another thread.
 */
#include "transport/http/adv_win_http.h"

#include <cstdio>
#include <typeinfo>

#include "platform/automation/winerror.h"
#include "platform/system/debug_output.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "shared/settings/product_settings.h"
#include "shared/settings/transport_registry.h"
#include "transport/errors/transport_errors.h"
#include "transport/http/http_log.h"
#include "transport/http/inet_error.h"
#include "transport/http/tls_policy.h"
#include "transport/http/url_parts.h"
#include "transport/http/win_http_transfer.h"
#include "transport/http/winhttp_codes.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

namespace {

constexpr char16_t kDefaultUserAgent[] = u"Quorvane Wirespan HTTP client";

// Derived classes are tested before their bases. EClientCertificateError is also an
// EUncatchableError and an EOleSysError, so testing a base first would log the wrong name.
std::u16string ClassNameOf(const std::exception& failure) {
  if (dynamic_cast<const EClientCertificateError*>(&failure)) return u"EClientCertificateError";
  if (dynamic_cast<const EUncatchableError*>(&failure)) return u"EUncatchableError";
  if (dynamic_cast<const EInetError*>(&failure)) return u"EInetError";
  if (dynamic_cast<const EOleException*>(&failure)) return u"EOleException";
  if (dynamic_cast<const EOleSysError*>(&failure)) return u"EOleSysError";
  return u"Exception";
}

std::u16string AddressText(const void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", address);
  return text::Utf8ToUtf16(text);
}

}  // namespace

TAdvWinHttp::TAdvWinHttp(TProxyGetter& proxyGetter, sys::Clock* clock)
    : proxyGetter_(proxyGetter), clock_(clock != nullptr ? clock : &sys::SystemClock()), userAgent_(kDefaultUserAgent) {
  // ifAcceptCompressedResponse is not in the initial set, so gzip is not offered until the owner
  // adds that flag.
  internetFlags_ = TInternetFlags{ifIgnoreCertCnInvalid, ifIgnoreCertDateInvalid, ifIgnoreRedirectToHttp,
                                  ifIgnoreRedirectToHttps, ifKeepConnection,      ifNoUi,
                                  ifReload};
  SetInternetFlags(internetFlags_);
}

TAdvWinHttp::~TAdvWinHttp() {
  // Set before anything is torn down, so that Fire stays silent and no handler receives a
  // component that is being destroyed.
  destroying_ = true;
  browserConfigAcquired_ = false;
  browserConfig_ = BrowserProxyConfig{};
  cancelled_.store(true);
  UnInitialize();
  const std::u16string line = u"TAdvWinHttp(" + AddressText(this) + u") Destroyed";
  HttpLog(line);
  OutputDebugStringW(line.c_str());
}

// --- Properties ---------------------------------------------------------------

void TAdvWinHttp::SetUserAgent(std::u16string_view userAgent) {
  HttpLog(u"[TAdvWinHttp.SetUserAgent] useragent = " + std::u16string(userAgent));
  // An unchanged value must not reopen the session, since that discards the transfer handle and
  // the connections it keeps alive.
  if (userAgent == userAgent_) return;
  userAgent_ = userAgent;
  if (SessionOpen()) {
    UnInitialize();
    Initialize();
  }
}

void TAdvWinHttp::SetProxy(std::u16string_view proxy) {
  HttpLog(u"[TAdvWinHttp.SetProxy] proxy = " + std::u16string(proxy));
  // Compared with the current proxy_, which Initialize itself may have replaced with the browser's
  // proxy or cleared.
  if (proxy == proxy_) return;
  proxy_ = proxy;
  if (SessionOpen()) {
    UnInitialize();
    Initialize();
  }
}

void TAdvWinHttp::SetSSL(bool ssl) {
  // The port is not adjusted: after SetSSL(true) a port_ of 80 stays 80 until SetPort or SetURL
  // changes it.
  ssl_ = ssl;
  ComposeURL();
}

void TAdvWinHttp::SetURL(std::u16string_view url) {
  // The whole URL is checked before anything changes, so a URL that cannot
  // be used leaves the component as it was.
  const CrackUrlResult cracked = CrackUrl(url);
  switch (cracked.error) {
    case CrackUrlError::kNone:
      break;
    // Leaves lastError_ as it was, whereas the two cases below record a number as well.
    case CrackUrlError::kInvalidProtocol:
      throw EInetError("Invalid protocol");
    case CrackUrlError::kInvalidUrl:
      lastError_ = kWinHttpInvalidUrl;
      throw EInetError(text::Utf16ToUtf8(GetErrorText(kWinHttpInvalidUrl)));
    case CrackUrlError::kTooLong:
      lastError_ = ERROR_INSUFFICIENT_BUFFER;
      throw EInetError(text::Utf16ToUtf8(GetErrorText(ERROR_INSUFFICIENT_BUFFER)));
  }
  const UrlParts& parts = cracked.parts;
  hostName_ = parts.host;
  urlPath_ = parts.path;
  extraInfo_ = NormalizeExtraInfo(parts.extraInfo);
  ssl_ = parts.ssl;
  port_ = parts.port;
  // A URL without a user name keeps the credentials set earlier. One with a user name replaces
  // both, even when its password is empty.
  if (!parts.userName.empty()) {
    userName_ = parts.userName;
    password_ = parts.password;
  }
  ComposeURL();
}

void TAdvWinHttp::SetHostName(std::u16string_view host) {
  hostName_ = host;
  ComposeURL();
}

void TAdvWinHttp::SetPort(int port) {
  port_ = port;
  ComposeURL();
}

void TAdvWinHttp::SetURLPath(std::u16string_view path) {
  urlPath_ = path;
  ComposeURL();
}

void TAdvWinHttp::SetExtraInfo(std::u16string_view extraInfo) {
  extraInfo_ = NormalizeExtraInfo(extraInfo);
  ComposeURL();
}

void TAdvWinHttp::ComposeURL() { url_ = ComposeUrl(ssl_, hostName_, port_, urlPath_, extraInfo_); }

std::string TAdvWinHttp::Text() const {
  const std::string_view bytes = responseStream_.Bytes();
  // With no zero byte, find returns npos and substr keeps the whole body. The bytes "ab", zero,
  // "c" give "ab".
  return std::string(bytes.substr(0, bytes.find('\0')));
}

void TAdvWinHttp::SetText(std::string_view body) {
  bodyStream_.Assign(body);
  // RequestBodyStream prefers the upload stream, so leaving it attached would hide the new text.
  uploadStream_ = nullptr;
}

TStream& TAdvWinHttp::RequestBodyStream() {
  // The stream belongs to the caller and has to live as long as it is attached.
  if (uploadStream_ != nullptr) return *uploadStream_;
  return bodyStream_;
}

void TAdvWinHttp::SetInternetFlags(TInternetFlags flags) {
  internetFlags_ = flags;
  if (flags.Has(ifAcceptCompressedResponse)) {
    bool present = false;
    for (const std::u16string& line : requestHeaders_) {
      // The check keeps repeated calls from adding the line twice. It matches this exact spelling,
      // while the removal below ignores case and drops any line that contains the header name.
      if (line == u"Accept-Encoding: gzip") present = true;
    }
    if (!present) requestHeaders_.push_back(u"Accept-Encoding: gzip");
  } else {
    std::erase_if(requestHeaders_, [](const std::u16string& line) {
      return text::ToUpper(line).find(u"ACCEPT-ENCODING") != std::u16string::npos;
    });
  }
}

// --- Events -------------------------------------------------------------------

void TAdvWinHttp::Fire(const THttpEvent& event) {
  // An empty std::function would throw when called, so events without a handler are skipped here.
  if (destroying_ || !event) return;
  event(*this);
}

// Plain Fire lets a handler's exception travel on into the request; status events go through here
// so that a faulty handler cannot end the transfer.
void TAdvWinHttp::FireStatus(const THttpEvent& event, const char* status) {
  try {
    Fire(event);
  } catch (const std::exception& failure) {
    const std::u16string line = u"glbWinHttpCallback error. TAdvWinHttp(" + AddressText(this) +
                                u").IstCallback(" + LogText(status) + u", Error: " + ClassNameOf(failure) + u", " +
                                LogText(failure.what());
    HttpLogError(line);
    OutputDebugStringW(line.c_str());
  } catch (...) {
    const std::u16string line =
        u"glbWinHttpCallback error. TAdvWinHttp(" + AddressText(this) + u").IstCallback(" + LogText(status) + u")";
    HttpLogError(line);
    OutputDebugStringW(line.c_str());
  }
}

void TAdvWinHttp::SetLastErrorCode(DWORD code) {
  // Stored before the event, so that an OnError handler reads the new code from LastError. Zero
  // and "pending" are not failures and raise no event.
  lastError_ = code;
  if (code != 0 && code != kErrorIoPending) Fire(OnError);
}

std::u16string TAdvWinHttp::GetErrorText(DWORD code) { return qv::transport::GetErrorText(code); }

// Records the code, announces it and then decides whether to throw. Pending, certificate-needed,
// secure-failure and client-certificate codes return to the caller, as does a resend request when
// tolerateResend is set; other non-zero codes throw EInetError. A tolerated code stays in
// lastError_, so the caller has to look there.
void TAdvWinHttp::INetCheck(DWORD code, bool tolerateResend) {
  lastError_ = code;
  if (code == 0) return;
  // Raised before the codes are sorted, so the owner also hears of failures that are tolerated
  // below.
  if (code != kErrorIoPending) Fire(OnError);
  HttpLog(u"[TAdvWinHttp.InetCheck] LastError = " + LogNumber(code));
  if (code == kErrorIoPending || code == kWinHttpClientAuthCertNeeded ||
      (tolerateResend && code == kWinHttpResendRequest)) {
    return;
  }
  if (code == kWinHttpSecureFailure) {
    HttpLog(u"[TAdvWinHttp.INetCheck] " + GetErrorText(code));
    return;
  }
  if (IsClientCertError(code)) {
    HttpLog(u"[TAdvWinHttp.INetCheck] catches error of client certificate");
    return;
  }
  HttpLog(u"Unkown LastError in TAdvWinHttp.INetCheck = " + LogNumber(code));
  throw EInetError(text::Utf16ToUtf8(GetErrorText(code)));
}

void TAdvWinHttp::LogSecureFailure(DWORD failureFlags) {
  const std::u16string text = SecureFailureText(failureFlags);
  // Kept for FailureText until the next Start clears it.
  failureText_ = text;
  HttpLogError(text);
  const std::u16string debug = u"[WIRE_SPAN] -- " + text;
  OutputDebugStringW(debug.c_str());
}

// --- Session ------------------------------------------------------------------

bool TAdvWinHttp::SessionOpen() const {
  std::lock_guard<qv::locks::Mutex> lock(transferMutex_);
  return transfer_ != nullptr;
}

bool TAdvWinHttp::Initialize() {
  // Success shows in SessionOpen, which Start asks afterwards, and not in the return value. The
  // proxy mode is settled first, then the transfer handle is created and the product settings are
  // read.
  browserConfigAcquired_ = false;
  sessionKeyGetProxy_ = keyGetProxy_;
  switch (keyGetProxy_) {
    case TKeyGetProxy::BR:
      HttpLog(u"[TAdvWinHttp.Initialize] Open with BR proxy:" + proxy_);
      break;
    case TKeyGetProxy::IE: {
      HttpLog(u"[TAdvWinHttp.Initialize] Choose IE proxy. Try to get it.");
      browserConfig_ = BrowserProxyConfig{};
      if (std::optional<BrowserProxyConfig> config = ReadCurrentUserProxyConfig()) {
        // The browser's proxy replaces proxy_, and the acquired flag makes SetProxyParams look up
        // a proxy for each request's URL. If the read fails, proxy_ keeps its earlier value.
        browserConfig_ = *config;
        browserConfigAcquired_ = true;
        proxy_ = browserConfig_.proxy;
        HttpLog(u"[TAdvWinHttp.Initialize] IE proxy is " + proxy_ + u".");
      } else {
        HttpLog(u"[TAdvWinHttp.Initialize] Cannot get IE Proxy.");
      }
      if (!proxy_.empty()) {
        HttpLog(u"[TAdvWinHttp.Initialize] Open with IE proxy = " + proxy_ + u", bypass = " + browserConfig_.bypass);
      } else {
        HttpLog(u"[TAdvWinHttp.Initialize] Open without proxy");
        proxy_.clear();
      }
      break;
    }
    case TKeyGetProxy::ByPass:
      HttpLog(u"[TAdvWinHttp.Initialize] Open without proxy");
      proxy_.clear();
      break;
    default:
      HttpLog(u"[TAdvWinHttp.Initialize] Unknown proxy option = " + LogNumber(static_cast<int>(keyGetProxy_)) +
              u". Open without proxy.");
      proxy_.clear();
      break;
  }
  try {
    // Built and checked in a local first. The lock is needed just for the hand-over, and Cancel
    // cannot meet a handle that is unusable.
    auto transfer = std::make_unique<Transfer>(*this);
    if (!transfer->Valid()) {
      lastError_ = kWinHttpInternalError;
      throw EInetError(text::Utf16ToUtf8(GetErrorText(kWinHttpInternalError)));
    }
    {
      std::lock_guard<qv::locks::Mutex> lock(transferMutex_);
      transfer_ = std::move(transfer);
    }
    allowBasicOverHttp_ = text::EqualsNoCase(
        shared::ReadProductRegValue(std::u16string_view(u"WEB"), u"AllowBasicAuthOverHttp", u"N"), u"Y");
    trustedCaFile_ = text::Utf16ToUtf8(shared::ReadProductRegValue(std::u16string_view(u"WEB"), u"TrustedCAFile", u""));
    std::int32_t maxMB = 0;
    // The shift turns megabytes into bytes: the default 256 becomes 268435456. A missing, zero or
    // negative setting selects the default. Widening to 64 bits before the shift keeps large
    // settings from overflowing.
    maxDecompressedBytes_ = (shared::ReadProductRegInteger(u"WEB", u"MaxDecompressedAnswerMB", maxMB) && maxMB > 0
                                 ? static_cast<std::uint64_t>(maxMB)
                                 : kDefaultMaxDecompressedMB)
                            << 20;
    if (ssl_) {
      SetEnabledSecureProtocols();
      InitializeCertificateSecurityFlags();
    }
  } catch (const std::exception& failure) {
    HttpLog(u"[TAdvWinHttp.Initialize] " + LogText(failure.what()));
    // When exceptions are off and the handle was unusable, transfer_ stays empty; Start then finds
    // no session and records the internal error.
    if (raiseExceptions_) throw;
  }
  return false;
}

bool TAdvWinHttp::UnInitialize() {
  HttpLog(u"[TAdvWinHttp.UnInitialize] start");
  CloseRequest();
  // The handle is moved out under the lock but destroyed after it is released. Cancel is not held
  // up while connections close, and finds either a live handle or none.
  std::unique_ptr<Transfer> closing;
  {
    std::lock_guard<qv::locks::Mutex> lock(transferMutex_);
    closing = std::move(transfer_);
  }
  closing.reset();
  return true;
}

void TAdvWinHttp::CloseRequest() {
  requestOpen_ = false;
  // A cancellation belongs to one request, so it must not carry over to the next.
  cancelled_.store(false);
}

void TAdvWinHttp::SetEnabledSecureProtocols() {
  std::int32_t stored = 0;
  DWORD mask = kDefaultSecureProtocolMask;
  if (shared::ReadProductRegInteger(u"WEB", u"EnabledSecureProtocols", stored)) {
    // The stored value is a bit mask. It is used as it stands as long as ProtocolRangeFromMask
    // finds a version range in it.
    mask = static_cast<DWORD>(stored);
    HttpLog(u"[TAdvWinHttp.SetEnabledSecureProtocols] Stored value is " + LogHex8(mask) + u".");
  } else {
    HttpLog(u"[TAdvWinHttp.SetEnabledSecureProtocols] Cannot read. Default value is used.");
  }
  if (!ProtocolRangeFromMask(mask)) {
    // A mask without any TLS version (SSL 3.0 alone) is refused; the
    // session keeps the default versions.
    lastError_ = ERROR_INVALID_PARAMETER;
    HttpLog(u"TAdvWinHttp.SetEnabledSecureProtocols] error = " + LogNumber(lastError_) + u", " +
            GetErrorText(lastError_));
    mask = kDefaultSecureProtocolMask;
  }
  // Assigned after the check, so the member receives either an accepted setting or the default,
  // not a refused mask.
  enabledSecureProtocols_ = mask;
}

void TAdvWinHttp::InitializeCertificateSecurityFlags() {
  std::int32_t stored = 0;
  if (shared::ReadProductRegInteger(u"WEB", u"IgnoreSecurityFlags", stored)) {
    certSecurityFlags_ = SecurityFlagsFromSetting(static_cast<DWORD>(stored));
  } else {
    // nullopt tells "no setting" apart from a stored 0, which is passed on as a value of its own.
    certSecurityFlags_ = SecurityFlagsFromSetting(std::nullopt);
    HttpLog(u"[TAdvWinHttp.InitializeCertificateSecurityFlags] Can not read ignore security flags. Default value is "
            u"used.");
  }
  HttpLog(u"[TAdvWinHttp.InitializeCertificateSecurityFlags] Security flags to use is " +
          LogHex8(certSecurityFlags_));
}

void TAdvWinHttp::SetCertificateSecurityFlags() {
  // Logs the flags and changes nothing; their value was fixed by
  // InitializeCertificateSecurityFlags.
  HttpLog(u"[TAdvWinHttp.SetCertificateSecurityFlags] " + LogHex8(certSecurityFlags_));
}

// --- Running a request ----------------------------------------------------------

bool TAdvWinHttp::Run(DWORD timeoutMs) {
  lastError_ = 0;
  const bool started = Start(true, timeoutMs);
  // True from Start is not enough, because INetCheck lets some codes return without an exception
  // and leaves them in lastError_.
  return started && lastError_ == 0;
}

void TAdvWinHttp::Cancel() {
  // The flag is set before the wake-up, so the woken transfer already sees it. Holding the lock
  // during Wakeup keeps UnInitialize from taking the handle away and destroying it meanwhile.
  cancelled_.store(true);
  std::lock_guard<qv::locks::Mutex> lock(transferMutex_);
  if (transfer_) transfer_->Wakeup();
}

// The first parameter is ignored: the request runs on the calling thread in either case.
bool TAdvWinHttp::Start(bool /*synchronous*/, DWORD timeoutMs) {
  lastError_ = 0;
  failureText_.clear();
  cancelled_.store(false);
  stopReading_.store(false);
  bytesSent_ = 0;
  lastSendBytes_ = 0;
  totalReceived_ = 0;
  newestChunkSize_ = 0;
  newestChunkPosition_ = 0;
  newestReceivedCount_ = 0;
  // Results of the previous request are wiped up front, so after an early failure the owner finds
  // an empty answer and not an old one.
  responseStream_.Clear();
  // A time-out of 10000 allows 10000 ms for connecting and 5000 ms for each send or receive wait.
  // Zero leaves connectTimeout_ at its earlier value.
  if (timeoutMs > 0) connectTimeout_ = timeoutMs / 2;
  requestConnectTimeout_ = timeoutMs;
  // Outside the try block because Initialize applies raiseExceptions_ itself.
  if (!SessionOpen()) Initialize();
  try {
    if (!SessionOpen()) {
      lastError_ = kWinHttpInternalError;
      throw EInetError(text::Utf16ToUtf8(GetErrorText(kWinHttpInternalError)));
    }
    // Has to come before SetProxyParams, since it clears the requestProxy_ that SetProxyParams
    // fills.
    OpenRequest();
    SetProxyParams();
    if (ssl_) SetCertificateSecurityFlags();
    // Answered challenges are counted per request, so a new request starts with the full
    // allowance.
    authCount_ = 0;
    SendRequest();
    return true;
  } catch (const std::exception& failure) {
    HttpLog(u"Reset proxy cache: Exception (" + ClassNameOf(failure) + u"), \"" + LogText(failure.what()) + u"\"");
    // The cached proxy may be the reason for the failure, so the next lookup starts afresh.
    proxyGetter_.ResetCache();
    // An EUncatchableError, such as a client certificate failure, leaves here even when
    // raiseExceptions_ is false.
    if (raiseExceptions_ || dynamic_cast<const EUncatchableError*>(&failure) != nullptr) throw;
    return false;
  } catch (...) {
    HttpLog(u"Reset proxy cache: Exception (unknown), \"\"");
    proxyGetter_.ResetCache();
    if (raiseExceptions_) throw;
    return false;
  }
}

void TAdvWinHttp::OpenRequest() {
  // Forgets the status, headers, authentication state, certificate and proxy of the previous
  // request. certDialogCount_ is deliberately not among them, because the limit on certificate
  // choices holds for the component's lifetime.
  requestOpen_ = true;
  statusCode_ = 0;
  responseHeaders_.clear();
  headersDelivered_ = false;
  serverAuth_ = TargetAuth{};
  proxyAuth_ = TargetAuth{};
  requestCertificate_.reset();
  requestProxy_.reset();
  redirectLocation_.clear();
}

void TAdvWinHttp::SetProxyParams() {
  // True just when the session was opened in IE mode and the browser settings could be read.
  // Otherwise requestProxy_ stays empty, as OpenRequest left it.
  if (browserConfigAcquired_) {
    HttpLog(u"[TAdvWinHttp.SetProxyParams] IE ProxyConfigAcquired");
    // Asked per request and not per session, because the browser configuration can give different
    // proxies for different URLs.
    requestProxy_ = proxyGetter_.GetProxy(url_, browserConfig_);
  } else {
    HttpLog(u"[TAdvWinHttp.SetProxyParams] No additional proxy config required.");
  }
}

}  // namespace qv::transport
