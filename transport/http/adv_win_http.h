#pragma once
// TAdvWinHttp: the HTTP component through which every request of the
// transport reaches the server's gateway. A request thread creates one
// component, fills its properties and event handlers, calls Run (or Start)
// and reads the answer from the response stream while the component raises
// its events on that thread.
//
// One transfer handle per component, reused across requests, so that
// connections to the server are kept alive between requests. The component
// answers 401 and 407 challenges itself (so the number of answered
// challenges and the single-sign-on refusal are its own decisions), presents
// a client certificate when the server asks for one, adds the cookie and
// compression headers, keeps TLS to the versions and tolerances the settings
// allow, and decompresses gzip answers.
//
// A request that went out whole is never sent again by the transfer
// library: when its connection ends before the status line, Run fails with
// 12030 and the owner decides (the server may have carried it out).
//
// Threads: every operation runs on the owner's thread, except Cancel, which
// any thread may call while a request runs.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/types.h"
#include "platform/system/clock.h"
#include "transport/http/auth_challenge.h"
#include "transport/http/cert_callbacks.h"
#include "transport/http/cert_store.h"
#include "transport/http/gzip_decoder.h"
#include "transport/http/proxy_getter.h"
#include "transport/http/stream.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

class TAdvWinHttp;

// How the session finds its proxy.
enum class TKeyGetProxy : int {
  BR = 0,      // the static Proxy
  IE = 1,      // the current user's browser settings (the environment here)
  ByPass = 2,  // no proxy
};

// Request flags; only ifAcceptCompressedResponse changes what is sent, the
// others are kept for the owners that set them.
enum TInternetFlag : std::uint32_t {
  ifCacheIfNetFail = 0,
  ifDontCache,
  ifHyperLink,
  ifIgnoreCertCnInvalid,
  ifIgnoreCertDateInvalid,
  ifIgnoreRedirectToHttp,
  ifIgnoreRedirectToHttps,
  ifKeepConnection,
  ifNeedFile,
  ifNoAuth,
  ifNoAutoRedirect,
  ifNoCacheWrite,
  ifNoCookies,
  ifNoUi,
  ifPragmaNoCache,
  ifReload,
  ifResynchronize,
  ifAcceptCompressedResponse,
};

// A set of TInternetFlag values, bit n for flag n.
class TInternetFlags {
 public:
  constexpr TInternetFlags() = default;
  constexpr TInternetFlags(std::initializer_list<TInternetFlag> flags) {
    for (TInternetFlag f : flags) bits_ |= 1u << f;
  }
  constexpr bool Has(TInternetFlag f) const { return (bits_ >> f) & 1u; }
  constexpr TInternetFlags With(TInternetFlag f) const { return FromBits(bits_ | (1u << f)); }
  constexpr TInternetFlags Without(TInternetFlag f) const { return FromBits(bits_ & ~(1u << f)); }
  constexpr std::uint32_t Bits() const { return bits_; }
  static constexpr TInternetFlags FromBits(std::uint32_t bits) {
    TInternetFlags flags;
    flags.bits_ = bits & 0x3FFFFu;
    return flags;
  }
  friend constexpr bool operator==(TInternetFlags, TInternetFlags) = default;

 private:
  std::uint32_t bits_ = 0;
};

using THttpEvent = std::function<void(TAdvWinHttp& sender)>;

class TAdvWinHttp {
 public:
  static constexpr int kMaxCertificatesPerSend = 5;
  static constexpr int kMaxCertificateDialogs = 3;
  // TLS 1.2 and 1.3 (see tls_policy.h).
  static constexpr DWORD kDefaultSecureProtocolMask = 0x2800;
  // A gzip answer may not decompress to more than this many megabytes,
  // unless the "WEB" setting MaxDecompressedAnswerMB says otherwise.
  static constexpr std::uint64_t kDefaultMaxDecompressedMB = 256;

  // The proxy getter is shared by every component of the process; the
  // clock times the send and receive time-outs (the process clock when
  // none is given).
  explicit TAdvWinHttp(TProxyGetter& proxyGetter = ProcessProxyGetter(), sys::Clock* clock = nullptr);
  ~TAdvWinHttp();
  TAdvWinHttp(const TAdvWinHttp&) = delete;
  TAdvWinHttp& operator=(const TAdvWinHttp&) = delete;

  // --- Properties -----------------------------------------------------------

  // Send and receive time-out in milliseconds; Start overwrites it with
  // half its own time-out.
  DWORD ConnectTimeout() const { return connectTimeout_; }
  void SetConnectTimeout(DWORD ms) { connectTimeout_ = ms; }
  // False: failures inside the operations are logged and swallowed, and the
  // owner judges the outcome by LastError, Run's result and the events.
  bool RaiseExceptions() const { return raiseExceptions_; }
  void SetRaiseExceptions(bool raise) { raiseExceptions_ = raise; }
  const std::u16string& UserAgent() const { return userAgent_; }
  // A different value reopens an open session.
  void SetUserAgent(std::u16string_view userAgent);
  // Proxy list for KeyGetProxy BR ("host:port" or "http=h1:p1;https=h2:p2");
  // a different value reopens an open session.
  const std::u16string& Proxy() const { return proxy_; }
  void SetProxy(std::u16string_view proxy);
  TKeyGetProxy KeyGetProxy() const { return keyGetProxy_; }
  // Takes effect when the session is opened next.
  void SetKeyGetProxy(TKeyGetProxy key) { keyGetProxy_ = key; }

  bool SSL() const { return ssl_; }
  void SetSSL(bool ssl);
  const std::u16string& URL() const { return url_; }
  // Splits the URL into the parts below; a URL that cannot be split raises
  // EInetError ("Invalid protocol" for a scheme other than http and https)
  // and leaves URL and parts as they were.
  void SetURL(std::u16string_view url);
  const std::u16string& HostName() const { return hostName_; }
  void SetHostName(std::u16string_view host);
  int Port() const { return port_; }
  void SetPort(int port);
  const std::u16string& URLPath() const { return urlPath_; }
  void SetURLPath(std::u16string_view path);
  const std::u16string& ExtraInfo() const { return extraInfo_; }
  // A value that does not begin with "?" or "#" is stored with "?" in front.
  void SetExtraInfo(std::u16string_view extraInfo);

  const std::u16string& UserName() const { return userName_; }
  void SetUserName(std::u16string_view user) { userName_ = user; }
  const std::u16string& Password() const { return password_; }
  void SetPassword(std::u16string_view password) { password_ = password; }
  const std::u16string& ProxyUserName() const { return proxyUserName_; }
  void SetProxyUserName(std::u16string_view user) { proxyUserName_ = user; }
  const std::u16string& ProxyPassword() const { return proxyPassword_; }
  void SetProxyPassword(std::u16string_view password) { proxyPassword_ = password; }

  // Kept for the owners that set it; the component shows no dialog.
  bool DefaultUi() const { return defaultUi_; }
  void SetDefaultUi(bool value) { defaultUi_ = value; }
  // Extra request header lines "Name: value". A line holding a line break
  // is never sent.
  std::vector<std::u16string>& RequestHeaders() { return requestHeaders_; }
  const std::vector<std::u16string>& RequestHeaders() const { return requestHeaders_; }
  // Kept; not sent.
  std::vector<std::u16string>& AcceptTypes() { return acceptTypes_; }
  const std::u16string& Method() const { return method_; }
  void SetMethod(std::u16string_view method) { method_ = method; }
  // The response body up to its first zero byte.
  std::string Text() const;
  // Replaces the request body and detaches the upload stream.
  void SetText(std::string_view body);
  int AuthRetries() const { return authRetries_; }
  void SetAuthRetries(int retries) { authRetries_ = retries; }
  TInternetFlags InternetFlags() const { return internetFlags_; }
  // With ifAcceptCompressedResponse, "Accept-Encoding: gzip" joins the
  // request headers; without it every Accept-Encoding line leaves them.
  void SetInternetFlags(TInternetFlags flags);
  const std::u16string& Cookie() const { return cookie_; }
  void SetCookie(std::u16string_view cookie) { cookie_ = cookie; }
  // Send Basic credentials before any challenge; cleared once they went out.
  bool UseBasicAuthHeader() const { return useBasicAuthHeader_; }
  void SetUseBasicAuthHeader(bool value) { useBasicAuthHeader_ = value; }
  const std::shared_ptr<TCertCallbacks>& CertCallbacks() const { return certCallbacks_; }
  void SetCertCallbacks(std::shared_ptr<TCertCallbacks> callbacks) { certCallbacks_ = std::move(callbacks); }
  OwnerWindow OwnerHWND() const { return ownerHwnd_; }
  void SetOwnerHWND(OwnerWindow owner) { ownerHwnd_ = owner; }

  // --- Events (raised on the thread that runs the request) ------------------

  THttpEvent OnClosingConnection;
  THttpEvent OnConnectedToServer;
  THttpEvent OnConnectingToServer;
  THttpEvent OnConnectionClosed;
  THttpEvent OnIntermediateResponse;
  THttpEvent OnNameResolved;
  THttpEvent OnReceivingResponse;
  THttpEvent OnResponseReceived;
  THttpEvent OnRedirect;
  THttpEvent OnRequestComplete;
  THttpEvent OnRequestSent;
  THttpEvent OnResolvingName;
  THttpEvent OnSendingRequest;
  THttpEvent OnStateChange;  // never raised by this component
  THttpEvent OnHeadersAvailable;
  THttpEvent OnDataAvailable;
  THttpEvent OnNeedAuth;
  THttpEvent OnNeedProxyAuth;
  THttpEvent OnError;
  THttpEvent OnExitTotal;  // never raised by this component

  // --- Running a request ----------------------------------------------------

  // Clears LastError, runs Start with the time-out and answers whether it
  // returned true with LastError still 0.
  bool Run(DWORD timeoutMs);
  // Runs one request to the end. The time-out (ms) bounds connecting; half
  // of it bounds each wait for sending or receiving. False when a failure
  // was swallowed (RaiseExceptions false).
  bool Start(bool synchronous, DWORD timeoutMs);
  // Any thread: the running request stops at its next step with LastError
  // 12017. A Cancel before Start has no effect on it.
  void Cancel();
  // The owner ends reading early (the answer it needs is complete).
  void StopReading() { stopReading_.store(true); }

  // A body read from a stream (not owned) instead of Text.
  void SetUploadStream(TStream* stream) { uploadStream_ = stream; }
  TStream* UploadStream() const { return uploadStream_; }
  TStream& RequestBodyStream();

  // --- Run-time state -------------------------------------------------------

  DWORD LastError() const { return lastError_; }
  // What the component knows about the last failure beyond its number (the
  // certificate problem of a secure failure); empty when nothing.
  const std::u16string& FailureText() const { return failureText_; }
  void SetLastErrorCode(DWORD code);
  int GetResponseStatusCode();
  int StatusCode() const { return statusCode_; }
  // The lines of the last response, the status line first.
  const std::vector<std::u16string>& ResponseHeaders() const { return responseHeaders_; }
  TMemoryStream& ResponseStream() { return responseStream_; }
  std::int64_t NewestChunkPosition() const { return newestChunkPosition_; }
  std::int64_t NewestChunkSize() const { return newestChunkSize_; }
  std::int64_t TotalReceived() const { return totalReceived_; }
  std::int64_t BytesSent() const { return bytesSent_; }
  std::int64_t LastSendBytes() const { return lastSendBytes_; }
  std::int64_t NewestReceivedCount() const { return newestReceivedCount_; }
  const std::u16string& ServerName() const { return serverName_; }
  const std::u16string& ServerAddress() const { return serverAddress_; }
  const std::u16string& RedirectLocation() const { return redirectLocation_; }
  DWORD CertificateSecurityFlags() const { return certSecurityFlags_; }
  DWORD EnabledSecureProtocols() const { return enabledSecureProtocols_; }
  bool SessionOpen() const;

  // --- Operations of the session and of client certificates ------------------

  bool Initialize();
  bool UnInitialize();
  void CloseRequest();
  // The certificate to present: the applied one, else one chosen through
  // the chooser (at most 3 times per component). Raises
  // EClientCertificateError when there is none.
  CertContextPtr GetClientCertificate();
  void SetCertApplied(bool applied);
  void ApplyCertificateToConnection(const CertContextPtr& certificate);
  void SetCertificateSecurityFlags();
  void SetEnabledSecureProtocols();
  void InitializeCertificateSecurityFlags();

  // The text of an error number (see winhttp_codes.h).
  static std::u16string GetErrorText(DWORD code);

 private:
  struct Transfer;
  struct TransferRequest;
  friend struct Transfer;

  enum class Phase { kNotSent, kSendFailed, kAnswered };

  struct TargetAuth {
    DWORD scheme = 0;
    std::u16string user;
    std::u16string password;
    AuthChallenge challenge;  // the Digest challenge answered
    std::uint32_t nonceCount = 0;
  };

  void ComposeURL();
  void OpenRequest();
  void SendRequest();
  void SetProxyParams();
  // One send with its re-sends for client certificates; false when nothing
  // was sent (an empty upload stream).
  bool SendOnce();
  bool WhetherClientCertErrorProcessed(int& attempt, int& certCount, bool& appliedBefore, const char16_t* logName,
                                       bool clientCertificateFailure);
  void ApplyClientCertificate();
  void ApplyCookies();
  // What the transfer library is told for one send of this request.
  void BuildTransferRequest(TransferRequest& request);
  void ProcessPreconfigAuthenticationWhenRequired();
  enum class AuthorizeResult { kDone, kFailed, kRejected };
  AuthorizeResult TryToAuthorize(DWORD target, DWORD scheme, std::u16string_view password, std::u16string_view user);
  // True when the request is to be sent again.
  bool RequestComplete();
  void CompleteResponse();
  bool NeedAuth(int status) const;
  bool PerformAuthentication(int status);
  bool SetAuthenticationParams(DWORD target, std::u16string_view user, std::u16string_view password);
  void GetHeaders();
  void ReceiveBody();
  // Appends a piece of the answer body to the response stream and tells the
  // owner.
  void DeliverChunk(std::string_view chunk);
  // Notes why the body is not the answer (LastError 12152 once the request
  // completes) and raises it.
  [[noreturn]] void FailDecoding(const std::string& reason);
  // Whether the request's headers offer gzip.
  bool GzipOffered() const;
  void INetCheck(DWORD code, bool tolerateResend);
  void LogSecureFailure(DWORD failureFlags);
  void Fire(const THttpEvent& event);
  // A status event: failures of its handler are logged, never passed on.
  void FireStatus(const THttpEvent& event, const char* status);
  std::u16string HeaderValue(std::u16string_view name) const;
  std::vector<std::string> HeaderValues(std::u16string_view name) const;

  // Settings and properties.
  TProxyGetter& proxyGetter_;
  sys::Clock* clock_;
  DWORD connectTimeout_ = 30000;
  bool raiseExceptions_ = true;
  std::u16string userAgent_;
  std::u16string proxy_;
  TKeyGetProxy keyGetProxy_ = TKeyGetProxy::BR;
  bool ssl_ = false;
  std::u16string url_;
  std::u16string hostName_ = u"localhost";
  int port_ = 80;
  std::u16string urlPath_;
  std::u16string extraInfo_;
  std::u16string userName_;
  std::u16string password_;
  std::u16string proxyUserName_;
  std::u16string proxyPassword_;
  bool defaultUi_ = true;
  std::vector<std::u16string> requestHeaders_;
  std::vector<std::u16string> acceptTypes_;
  std::u16string method_ = u"GET";
  int authRetries_ = 3;
  TInternetFlags internetFlags_;
  std::u16string cookie_;
  bool useBasicAuthHeader_ = false;
  std::shared_ptr<TCertCallbacks> certCallbacks_;
  OwnerWindow ownerHwnd_ = 0;

  // Session.
  std::unique_ptr<Transfer> transfer_;
  mutable qv::locks::Mutex transferMutex_{qv::locks::Rank::kLeaf, "http transfer"};  // guards transfer_ against Cancel from other threads
  // What the open session was opened with: KeyGetProxy changes nothing
  // until the session is opened again.
  TKeyGetProxy sessionKeyGetProxy_ = TKeyGetProxy::BR;
  bool browserConfigAcquired_ = false;
  BrowserProxyConfig browserConfig_;
  DWORD enabledSecureProtocols_ = kDefaultSecureProtocolMask;
  DWORD certSecurityFlags_ = 0;
  bool allowBasicOverHttp_ = false;
  std::string trustedCaFile_;
  // Limit of a decompressed answer ("WEB" setting MaxDecompressedAnswerMB).
  std::uint64_t maxDecompressedBytes_ = kDefaultMaxDecompressedMB << 20;
  bool destroying_ = false;

  // Request.
  bool requestOpen_ = false;
  DWORD requestConnectTimeout_ = 0;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> stopReading_{false};
  DWORD lastError_ = 0;
  std::u16string failureText_;
  int statusCode_ = 0;
  std::vector<std::u16string> responseHeaders_;
  bool headersDelivered_ = false;
  TMemoryStream responseStream_;
  TMemoryStream bodyStream_;
  TStream* uploadStream_ = nullptr;
  std::int64_t newestChunkPosition_ = 0;
  std::int64_t newestChunkSize_ = 0;
  std::int64_t totalReceived_ = 0;
  std::int64_t bytesSent_ = 0;
  std::int64_t lastSendBytes_ = 0;
  std::int64_t newestReceivedCount_ = 0;
  int authCount_ = 0;
  int certDialogCount_ = 0;
  std::vector<AuthChallenge> currentChallenges_;
  TargetAuth serverAuth_;
  TargetAuth proxyAuth_;
  CertContextPtr requestCertificate_;
  std::optional<TProxyInfo> requestProxy_;
  std::u16string serverName_;
  std::u16string serverAddress_;
  std::u16string redirectLocation_;
  // What the last transfer left for the completion of the request.
  bool gzipBody_ = false;
  std::unique_ptr<GzipDecoder> gzip_;
  std::int64_t compressedSize_ = 0;
  // The body could not be read as the answer (an encoding the request did
  // not offer, a decompressed size over the limit, a corrupt gzip body).
  DWORD decodeError_ = 0;
  DWORD bodyError_ = 0;
  std::exception_ptr bodyFailure_;
  Phase phase_ = Phase::kNotSent;
};

}  // namespace qv::transport
