// Sending a request, answering its challenges and client-certificate
// requests, and completing it with headers and body.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/automation/winerror.h"
#include "platform/crypto/hex.h"
#include "platform/crypto/random.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "transport/errors/transport_errors.h"
#include "transport/http/adv_win_http.h"
#include "transport/http/cookie_text.h"
#include "transport/http/http_log.h"
#include "transport/http/inet_error.h"
#include "transport/http/proxy_list.h"
#include "transport/http/tls_policy.h"
#include "transport/http/url_parts.h"
#include "transport/http/win_http_transfer.h"
#include "transport/http/winhttp_codes.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

namespace {

// Serialises applying certificates and their applied flag: the certificate
// callbacks may be shared by every component of the process.
qv::locks::RecursiveMutex& CertificateLock() {
  // Built on the first call and shared by all instances. It is recursive because
  // ApplyClientCertificate holds it while ApplyCertificateToConnection calls SetCertApplied, which
  // locks it again on the same thread; a plain mutex would deadlock there.
  static qv::locks::RecursiveMutex lock{qv::locks::Rank::kLeafOuter, "certificate choice"};
  return lock;
}

// Counted in UTF-16 units, for the user name and the password separately: 255 passes, 256 is
// rejected.
constexpr std::size_t kMaxCredentialLength = 255;
constexpr char16_t kZrnChallenge[] = u"OAuth realm=\"zrn\"";

// Letters, digits, '-' and '_' only, so a method name cannot bring a space or a line break into
// the request line.
bool IsMethodChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A header line that may go on the wire: no line break or NUL inside (which
// would add lines of the caller's choosing to the request) and a name.
bool IsSendableHeader(std::string_view line) {
  // One pass: find_first_of would search the three characters per byte.
  for (const char c : line)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  const std::size_t colon = line.find(':');
  // A colon at index 0 means an empty name, so ": x" is refused while "A:" passes with an empty
  // value.
  return colon != std::string_view::npos && colon > 0;
}

// The result is a view into the caller's line and must not outlive it. Without a colon, find gives
// npos and the whole line counts as the name.
std::string_view HeaderName(std::string_view line) {
  std::string_view name = line.substr(0, line.find(':'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// 16 random bytes give 32 hex characters, drawn anew for every Digest header.
std::string ClientNonce() {
  const std::vector<std::uint8_t> bytes = crypto::RandomBytes(16);
  return crypto::HexEncode(bytes);
}

// An exception_ptr shows its type only when rethrown and caught. The pointer must not be null,
// which holds for the caller, as it passes std::current_exception() from inside a handler.
bool IsUncatchable(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EUncatchableError&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::u16string MessageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return text::Utf8ToUtf16(e.what());
  } catch (...) {
    return u"unknown failure";
  }
}

}  // namespace

// --- Sending --------------------------------------------------------------------

void TAdvWinHttp::SendRequest() {
  // One pass per challenge answered; the passes end with an answer, an
  // error or the last challenge allowed.
  while (SendOnce()) {
    // True here means that a challenge was dealt with and the request must go out again; SendOnce
    // then rebuilds it with the credentials now stored.
    if (!RequestComplete()) return;
  }
}

// Returns false only for an empty upload. True does not mean success: a send that failed without
// throwing also returns true, and RequestComplete then sees status 0 and finishes the request.
bool TAdvWinHttp::SendOnce() {
  const bool complex = uploadStream_ != nullptr;
  HttpLog(complex ? u"[TAdvWinHttp.SendComplexRequest]" : u"[TAdvWinHttp.SendRequest]");
  bytesSent_ = 0;
  int attempt = 0;
  int certCount = 0;
  bool appliedBefore = false;
  const int maxAttempts = complex ? 10 : 2;
  const char16_t* certLog = complex ? u"[TAdvWinHttp.SendComplexRequest.WhetherClientCertErrorProcessed] result = "
                                    : u"[TAdvWinHttp.SendRequest.WhetherClientCertErrorProcessed] result=";
  // The first pass always runs. Later ones need kWinHttpResendRequest in lastError_ and stay
  // within 2 attempts, or 10 with an upload stream. Handling a client certificate sets attempt
  // back to 0, which lets the loop go on whatever lastError_ holds.
  while (attempt == 0 || (attempt < maxAttempts && lastError_ == kWinHttpResendRequest)) {
    ++attempt;
    if (complex) {
      HttpLog(u"WinHttp_SendComplexRequest attempt: " + LogNumber(attempt));
      // Nothing to send: the request ends here, without completion.
      if (uploadStream_->Size() == 0) return false;
      // An earlier attempt or challenge round may have read the stream to its end; without the
      // rewind the next one would send a short or empty body.
      uploadStream_->Seek(0, SeekOrigin::kBeginning);
    }
    ApplyCookies();
    // Has to run before BuildTransferRequest, which turns the serverAuth_ filled here into the
    // Authorization header.
    ProcessPreconfigAuthenticationWhenRequired();
    if (!requestHeaders_.empty()) {
      HttpLog(complex ? u"[TAdvWinHttp.SendComplexRequest] ApplyHeaders" : u"[TAdvWinHttp.SendRequest] ApplyHeaders");
    }
    if (complex) {
      const std::uint64_t size = static_cast<std::uint64_t>(uploadStream_->Size());
      char hex[20];
      // Sixteen digits and the closing NUL take 17 of the 20 bytes; a size of 255 is logged as
      // 00000000000000FF.
      std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(size));
      HttpLog(u"[TAdvWinHttp.SendComplexRequest] SendRequest(ContentLength = " + LogNumber(static_cast<std::int64_t>(size)) +
              u" [" + LogText(hex) + u"])");
    } else {
      HttpLog(u"[TAdvWinHttp.SendRequest] SendRequest");
    }

    TransferRequest request;
    BuildTransferRequest(request);
    // The same object serves every attempt and challenge round, so the results of the last one are
    // cleared before Perform. A leftover bodyFailure_ would be rethrown for the wrong pass, and a
    // leftover headersDelivered_ would make GetHeaders return early, so the next challenge would
    // be missed.
    lastError_ = 0;
    gzipBody_ = false;
    gzip_.reset();
    compressedSize_ = 0;
    decodeError_ = 0;
    bodyError_ = 0;
    bodyFailure_ = nullptr;
    headersDelivered_ = false;
    responseHeaders_.clear();
    const Transfer::Outcome outcome = transfer_->Perform(request);

    if (outcome.answered) {
      phase_ = Phase::kAnswered;
      // libcurl reports CURLE_WRITE_ERROR when the receiver refuses data. With stopReading_ set,
      // that is the owner's own stop and not a failed body.
      const bool stoppedByOwner = stopReading_.load() && outcome.code == CURLE_WRITE_ERROR;
      if (outcome.code != CURLE_OK && !stoppedByOwner && !bodyFailure_) {
        // Only recorded here. ReceiveBody raises it later, so status and headers can still be read
        // when the body broke off. A stored bodyFailure_ takes precedence, as it is the exception
        // itself.
        bodyError_ = TransferErrorCode(outcome.code, outcome.facts);
      }
      HttpLog(complex ? u"[TAdvWinHttp.SendComplexRequest] ReceiveResponse" : u"[TAdvWinHttp.SendRequest] ReceiveResponse");
      return true;
    }
    phase_ = Phase::kSendFailed;
    if (bodyFailure_) {
      // The upload stream failed while being read.
      std::exception_ptr failure = bodyFailure_;
      // Cleared before the rethrow so that the failure is raised once; the local copy keeps the
      // exception alive.
      bodyFailure_ = nullptr;
      std::rethrow_exception(failure);
    }
    if (outcome.secureFailureFlags != 0) LogSecureFailure(outcome.secureFailureFlags);
    INetCheck(TransferErrorCode(outcome.code, outcome.facts), true);
    const bool clientCertificateFailure = !outcome.facts.serverCertRejected;
    // Either way the loop condition decides next: a handled certificate error has set attempt to 0
    // and so sends again, anything else goes on only for kWinHttpResendRequest.
    if (WhetherClientCertErrorProcessed(attempt, certCount, appliedBefore, certLog, clientCertificateFailure)) continue;
  }
  // Reached without an answer. phase_ is still kSendFailed, which makes GetResponseStatusCode
  // report 0.
  return true;
}

bool TAdvWinHttp::WhetherClientCertErrorProcessed(int& attempt, int& certCount, bool& appliedBefore,
                                                  const char16_t* logName, bool clientCertificateFailure) {
  // A server certificate that fails verification is not mended by a client
  // certificate: only the client's own certificate failures lead here.
  const bool applies = clientCertificateFailure && IsClientCertError(lastError_) && certCount < kMaxCertificatesPerSend;
  HttpLog(logName + LogBool(applies));
  if (!applies) return false;
  // A second round means the certificate applied in the first did not help. Clearing the flag
  // stops GetClientCertificate from returning the same one again and leads it to the dialog. In
  // the first round the flag is left alone, so a certificate already chosen through the shared
  // callbacks is tried before the user is asked.
  if (appliedBefore) SetCertApplied(false);
  ApplyClientCertificate();
  // The new certificate gets a full set of attempts. Since attempt no longer bounds the loop,
  // certCount does, up to kMaxCertificatesPerSend.
  attempt = 0;
  ++certCount;
  appliedBefore = true;
  return true;
}

void TAdvWinHttp::ApplyClientCertificate() {
  // Held over both the choice and the applying, dialog included, so that components sharing the
  // callbacks cannot choose at the same time or see the flag between the two steps.
  std::lock_guard<qv::locks::RecursiveMutex> lock(CertificateLock());
  // Throws EClientCertificateError when no certificate can be had; neither SendOnce nor
  // SendRequest catches it, so it ends the request.
  const CertContextPtr certificate = GetClientCertificate();
  ApplyCertificateToConnection(certificate);
  SetCertificateSecurityFlags();
}

CertContextPtr TAdvWinHttp::GetClientCertificate() {
  HttpLog(u"[TAdvHttp.GetClientCertificate]");
  if (!certCallbacks_) throw EClientCertificateError();
  const bool applied = certCallbacks_->GetIsCertAppliedFlag();
  HttpLog(u"[TAdvHttp.GetClientCertificate] isCertApplied = " + LogBool(applied));
  if (applied) return certCallbacks_->GetCertContext();
  const bool mayShow = certCallbacks_->GetShowCertDlgFlag();
  HttpLog(u"[TAdvHttp.GetClientCertificate] isShowCertDlg = " + LogBool(mayShow) +
          u", FShowedCertDlgCount = " + LogNumber(certDialogCount_));
  if (!mayShow || certDialogCount_ >= kMaxCertificateDialogs) throw EClientCertificateError();
  // Counted before the dialog opens, so one closed without a choice uses up a turn too.
  ++certDialogCount_;
  CertContextPtr chosen = SelectCertificateFromStore(ownerHwnd_);
  if (!chosen) throw EClientCertificateError();
  HttpLog(u"[TAdvHttp.GetClientCertificate] Call certifcate callbacks");
  certCallbacks_->SetCertContext(chosen);
  certCallbacks_->SetIsCertAppliedFlag(true);
  // Reads back what the callbacks hold instead of returning the choice itself, so the connection
  // gets the same context as others who ask them. A null result is dealt with in
  // ApplyCertificateToConnection.
  return certCallbacks_->GetCertContext();
}

void TAdvWinHttp::SetCertApplied(bool applied) {
  // Takes the lock itself because it is called both under it, from ApplyCertificateToConnection,
  // and without it, from WhetherClientCertErrorProcessed.
  std::lock_guard<qv::locks::RecursiveMutex> lock(CertificateLock());
  if (certCallbacks_) certCallbacks_->SetIsCertAppliedFlag(applied);
}

void TAdvWinHttp::ApplyCertificateToConnection(const CertContextPtr& certificate) {
  HttpLog(u"[TAdvWinHttp.ApplyCertificateToConnection]");
  if (!certificate) {
    // Without a context the flag must not stay set, or the next round would fetch the missing
    // certificate again instead of asking. requestCertificate_ and lastError_ keep their values.
    SetCertApplied(false);
    HttpLog(u"[TAdvWinHttp.ApplyCertificateToConnection] certContext is null.");
    return;
  }
  // Takes effect with the next BuildTransferRequest, which compares it with the certificate of the
  // open connection.
  requestCertificate_ = certificate;
  lastError_ = 0;
  SetCertApplied(true);
  HttpLog(u"Cert is applied");
}

void TAdvWinHttp::ApplyCookies() {
  HttpLog(u"ApplyCookies");
  // Nothing is attached to the request here, only logged with the values masked;
  // BuildTransferRequest merges cookie_ into the Cookie header.
  if (cookie_.empty()) return;
  HttpLog(u"cookie = " + MaskCookieValues(cookie_));
  HttpLog(u"WinHttpAddRequestHeaders bResult = 1; LastError = 0");
}

void TAdvWinHttp::ProcessPreconfigAuthenticationWhenRequired() {
  static constexpr char16_t kName[] = u"ProcessPreconfigAuthenticationWhenRequired";
  if (!useBasicAuthHeader_) {
    HttpLog(std::u16string(kName) + u": Disabled.");
    return;
  }
  // Fired before userName_ is read, which lets the handler supply the name and password.
  Fire(OnNeedAuth);
  if (userName_.empty()) {
    HttpLog(std::u16string(kName) + u": Skipped because user name is not set.");
    return;
  }
  if (TryToAuthorize(kAuthTargetServer, kAuthSchemeBasic, password_, userName_) == AuthorizeResult::kDone) {
    // Done once: serverAuth_ now holds the credentials for the passes that follow. After a failure
    // the flag stays set, so the next attempt fires OnNeedAuth and tries again.
    useBasicAuthHeader_ = false;
    HttpLog(std::u16string(kName) + u": Completed.");
  } else {
    HttpLog(std::u16string(kName) + u": Failed.");
  }
}

// Sends nothing; it checks the credentials and stores them for BuildTransferRequest. The caller
// treats the failures differently: kRejected ends the request, kFailed lets it go out again
// without credentials. The password comes before the user name, the reverse of
// SetAuthenticationParams, and as both are string views the compiler would not notice a swap.
TAdvWinHttp::AuthorizeResult TAdvWinHttp::TryToAuthorize(DWORD target, DWORD scheme, std::u16string_view password,
                                                         std::u16string_view user) {
  HttpLog(u"[TAdvWinHttp.TryToAuthorize] AuthType = " + LogNumber(target) + u", Scheme = " + LogNumber(scheme) +
          u", UserName = " + std::u16string(user) + u", Password = ******");
  if (user.size() > kMaxCredentialLength || password.size() > kMaxCredentialLength) {
    // Cutting them would send other credentials than the owner gave.
    HttpLog(u"[TAdvWinHttp.TryToAuthorize] failed. LastError = " + LogNumber(ERROR_INVALID_PARAMETER) +
            u" (credentials longer than 255 characters)");
    return AuthorizeResult::kRejected;
  }
  if (scheme != kAuthSchemeBasic && scheme != kAuthSchemeDigest && scheme != kAuthSchemeNtlm) {
    HttpLog(u"[TAdvWinHttp.TryToAuthorize] failed. LastError = " + LogNumber(ERROR_INVALID_PARAMETER));
    return AuthorizeResult::kFailed;
  }
  if (scheme == kAuthSchemeBasic && target == kAuthTargetServer && !ssl_ && !allowBasicOverHttp_) {
    HttpLog(u"[TAdvWinHttp.TryToAuthorize] failed. LastError = " + LogNumber(ERROR_ACCESS_DENIED) +
            u" (Basic credentials are not sent over plain http)");
    return AuthorizeResult::kFailed;
  }
  // Filled aside and moved into place at the end, so the failing returns leave the stored
  // credentials as they were. The new object also drops the nonce count that belonged to an
  // earlier challenge.
  TargetAuth auth;
  auth.scheme = scheme;
  auth.user = user;
  auth.password = password;
  if (scheme == kAuthSchemeDigest) {
    bool found = false;
    // The first Digest challenge in the order received is taken. Without one there is no nonce to
    // answer, so Digest cannot be used before a challenge has arrived.
    for (const AuthChallenge& challenge : currentChallenges_) {
      if (AuthSchemeNumber(challenge.scheme) == kAuthSchemeDigest) {
        auth.challenge = challenge;
        found = true;
        break;
      }
    }
    if (!found) {
      HttpLog(u"[TAdvWinHttp.TryToAuthorize] failed. LastError = " + LogNumber(ERROR_INVALID_PARAMETER));
      return AuthorizeResult::kFailed;
    }
  }
  if (target == kAuthTargetServer) {
    serverAuth_ = std::move(auth);
    userName_ = user;
    password_ = password;
  } else {
    proxyAuth_ = std::move(auth);
    proxyUserName_ = user;
    proxyPassword_ = password;
  }
  return AuthorizeResult::kDone;
}

// Call it once per send: it raises the Digest nonce counts, so an extra call would skip a number.
// It throws on an unusable method, with lastError_ already set.
void TAdvWinHttp::BuildTransferRequest(TransferRequest& request) {
  std::string method = text::ToUpper(text::Utf16ToUtf8(method_));
  // The empty test is needed because all_of is true for an empty range.
  if (method.empty() || !std::all_of(method.begin(), method.end(), IsMethodChar)) {
    lastError_ = ERROR_INVALID_PARAMETER;
    throw EInetError(text::Utf16ToUtf8(GetErrorText(ERROR_INVALID_PARAMETER)));
  }
  const std::string host = text::Utf16ToUtf8(hostName_);
  // Used both in the URL and in the Digest calculation; the two must agree, or the server computes
  // another digest and refuses the request.
  const std::string target = RequestTarget(urlPath_, extraInfo_);
  request.method = method;
  request.https = ssl_;
  request.url = (ssl_ ? "https://" : "http://") + host + ":" + std::to_string(port_) + target;
  request.connectTimeoutMs = static_cast<long>(requestConnectTimeout_);
  request.ioTimeoutMs = static_cast<long>(connectTimeout_);
  request.verifyHost = (certSecurityFlags_ & kSecurityFlagIgnoreCertCnInvalid) == 0;
  // A client certificate is presented in the TLS handshake, so a connection opened with another
  // certificate, or with none, cannot be reused for this one.
  request.freshConnection = requestCertificate_ && requestCertificate_ != transfer_->connectionCertificate;

  // The proxy: the one found for this request in the browser mode, else the
  // session's.
  std::u16string proxyList;
  std::u16string bypass;
  // Once requestProxy_ is set it decides alone: an access type other than a named proxy leaves the
  // list empty and the request goes direct, without falling back to proxy_. The bypass list comes
  // from here too, so the session's proxy is used with an empty one.
  if (requestProxy_) {
    if (requestProxy_->accessType == kAccessTypeNamedProxy) {
      proxyList = requestProxy_->proxy;
      bypass = requestProxy_->bypass;
    }
  } else if (sessionKeyGetProxy_ == TKeyGetProxy::BR) {
    proxyList = proxy_;
  }
  if (!proxyList.empty() && !BypassMatches(bypass, hostName_)) {
    if (const std::optional<ProxyServer> server = ProxyForScheme(proxyList, ssl_)) {
      request.proxyUrl = server->Url();
    } else {
      HttpLog(u"[TAdvWinHttp.SendRequest] no usable proxy in: " + proxyList);
    }
  }
  // An https request through a proxy travels in a CONNECT tunnel, which changes what proxy Digest
  // has to sign.
  const bool tunnel = ssl_ && !request.proxyUrl.empty();

  bool hasContentType = false;
  bool hasAccept = false;
  bool hasExpect = false;
  std::string cookie;
  for (const std::u16string& line16 : requestHeaders_) {
    const std::string line = text::Utf16ToUtf8(line16);
    if (!IsSendableHeader(line)) {
      HttpLog(u"[TAdvWinHttp.SendRequest] header line not sent: " + text::Utf8ToUtf16(HeaderName(line)));
      continue;
    }
    const std::string_view name = HeaderName(line);
    // Cookie lines are held back so that a single Cookie header goes out. If there are several,
    // the last one replaces those before it.
    if (text::EqualsNoCase(name, "Cookie")) {
      std::string_view value = std::string_view(line).substr(line.find(':') + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      cookie = std::string(value);
      continue;
    }
    if (text::EqualsNoCase(name, "Content-Type")) hasContentType = true;
    if (text::EqualsNoCase(name, "Accept")) hasAccept = true;
    if (text::EqualsNoCase(name, "Expect")) hasExpect = true;
    request.headers.push_back(line);
  }
  if (!cookie_.empty()) {
    const std::string own = text::Utf16ToUtf8(cookie_);
    // Tested in its full header form, so cookie_ obeys the same rule as the other lines. If it is
    // refused, a cookie from the request headers is still sent.
    if (IsSendableHeader("Cookie: " + own)) {
      // For example, "a=1" from the headers and "b=2" in cookie_ give "a=1; b=2".
      cookie = cookie.empty() ? own : cookie + "; " + own;
    } else {
      HttpLog(u"[TAdvWinHttp.SendRequest] header line not sent: Cookie");
    }
  }
  if (!cookie.empty()) request.headers.push_back("Cookie: " + cookie);

  if (serverAuth_.scheme == kAuthSchemeBasic) {
    request.headers.push_back("Authorization: " + BasicAuthorization(serverAuth_.user, serverAuth_.password));
  } else if (serverAuth_.scheme == kAuthSchemeDigest) {
    // The count must rise with each use of the same server nonce, since a server may take a
    // repeated count for a replay. It is raised before use.
    DigestRequest digest{method, target, ClientNonce(), ++serverAuth_.nonceCount};
    // When no value can be made, the request goes out without the header.
    if (auto value = DigestAuthorization(serverAuth_.challenge, digest, serverAuth_.user, serverAuth_.password)) {
      request.headers.push_back("Authorization: " + *value);
    }
  } else if (serverAuth_.scheme == kAuthSchemeNtlm) {
    // NTLM is an exchange of several messages on one connection, so no finished header can be made
    // here; the transfer gets the name and password instead.
    request.ntlmUser = text::Utf16ToUtf8(serverAuth_.user);
    request.ntlmPassword = text::Utf16ToUtf8(serverAuth_.password);
  }
  if (proxyAuth_.scheme == kAuthSchemeBasic) {
    request.proxyHeaders.push_back("Proxy-Authorization: " +
                                   BasicAuthorization(proxyAuth_.user, proxyAuth_.password));
  } else if (proxyAuth_.scheme == kAuthSchemeDigest) {
    // Digest covers the method and target that the proxy itself sees: in a tunnel that is CONNECT
    // with host and port, such as "host:443", otherwise the request's own method and full URL.
    DigestRequest digest{tunnel ? "CONNECT" : method,
                         tunnel ? host + ":" + std::to_string(port_) : request.url, ClientNonce(),
                         ++proxyAuth_.nonceCount};
    if (auto value = DigestAuthorization(proxyAuth_.challenge, digest, proxyAuth_.user, proxyAuth_.password)) {
      request.proxyHeaders.push_back("Proxy-Authorization: " + *value);
    }
  } else if (proxyAuth_.scheme == kAuthSchemeNtlm) {
    request.proxyNtlmUser = text::Utf16ToUtf8(proxyAuth_.user);
    request.proxyNtlmPassword = text::Utf16ToUtf8(proxyAuth_.password);
  }
  // Headers the transfer library would add on its own, which the request
  // never carried: an accept list, a wait for "100 Continue" and a form
  // content type.
  if (!hasAccept) request.headers.emplace_back("Accept:");
  if (!hasExpect) request.headers.emplace_back("Expect:");
  if (!hasContentType) request.headers.emplace_back("Content-Type:");
}

// --- Completion -------------------------------------------------------------------

int TAdvWinHttp::GetResponseStatusCode() {
  HttpLog(u"[TAdvWinHttp.GetResponseStatusCode] was called");
  if (phase_ != Phase::kAnswered || !transfer_) {
    HttpLog(u"[TAdvWinHttp.GetResponseStatusCode] error during call WinHttpQueryHeaders");
    // Status 0 stands for no answer. It is not a challenge, so RequestComplete passes it on to
    // CompleteResponse.
    statusCode_ = 0;
    return 0;
  }
  statusCode_ = transfer_->finalStatus;
  HttpLog(u"[TAdvWinHttp.GetResponseStatusCode] status = " + LogNumber(statusCode_));
  return statusCode_;
}

bool TAdvWinHttp::NeedAuth(int status) const {
  HttpLog(u"[TAdvWinHttp.NeedAuth] was called");
  return status == 401 || status == 407;
}

// True asks SendRequest for another pass; false means the request is over, whether answered,
// failed or cancelled.
bool TAdvWinHttp::RequestComplete() {
  const int status = GetResponseStatusCode();
  if (!NeedAuth(status)) {
    CompleteResponse();
    return false;
  }
  HttpLog(u"[TAdvWinHttp.RequestComplete] GetHeaders");
  // Must come before the HeaderValue and HeaderValues calls, which search responseHeaders_. Every
  // challenge answer therefore fires OnHeadersAvailable too, not just the last.
  GetHeaders();
  const std::u16string challenge = HeaderValue(u"WWW-Authenticate");
  HttpLog(u"[TAdvWinHttp.RequestComplete] WWW-Authenticate: " + challenge);
  HttpLog(u"[TAdvWinHttp.RequestComplete] Before WWW-Authenticate compare");
  // The whole value must match, case included. This challenge is not answered with credentials:
  // OnError is fired, and neither authCount_ nor CompleteResponse comes into play.
  if (challenge == kZrnChallenge) {
    lastError_ = kZrnAccessDenied;
    HttpLog(u"[TAdvWinHttp.RequestComplete] ZRN NeedAuth WWW-Authenticate = " + challenge);
    Fire(OnError);
    return false;
  }
  HttpLog(u"[TAdvWinHttp.RequestComplete] Before increase FAuthCount");
  ++authCount_;
  // With authRetries_ at 3, the first three challenges are answered and the fourth ends the
  // request as cancelled.
  if (authCount_ > authRetries_) {
    SetLastErrorCode(kWinHttpOperationCancelled);
    return false;
  }
  HttpLog(u"[TAdvWinHttp.RequestComplete] Before PerformAuthentication()");
  if (!PerformAuthentication(status)) return false;
  if (cancelled_.load()) {
    // A request cancelled between two challenges has no answer: it must
    // not read as a success.
    SetLastErrorCode(kWinHttpOperationCancelled);
    CloseRequest();
    return false;
  }
  return true;
}

void TAdvWinHttp::CompleteResponse() {
  try {
    GetHeaders();
    ReceiveBody();
  } catch (...) {
    // Completion is announced after a failure as well, before the exception goes on to the caller.
    // A cancelled request gets no completion event.
    if (lastError_ != kWinHttpOperationCancelled) Fire(OnRequestComplete);
    throw;
  }
  if (lastError_ != kWinHttpOperationCancelled) Fire(OnRequestComplete);
}

bool TAdvWinHttp::PerformAuthentication(int status) {
  HttpLog(u"[TAdvWinHttp.PerformAuthentication] was called");
  // Any other status is taken for a proxy challenge; RequestComplete passes only 401 or 407.
  if (status == 401) {
    HttpLog(u"[TAdvWinHttp.PerformAuthentication] HTTP_STATUS_DENIED");
    // Fired first so that the handler can set userName_ and password_, which are read only
    // afterwards.
    Fire(OnNeedAuth);
    HttpLog(u"[TAdvWinHttp.SetServerAuthenticationParams] UserName = " + userName_ + u", Password = ******");
    return SetAuthenticationParams(kAuthTargetServer, userName_, password_);
  }
  HttpLog(u"[TAdvWinHttp.PerformAuthentication] HTTP_STATUS_PROXY_AUTH_REQ");
  Fire(OnNeedProxyAuth);
  HttpLog(u"[TAdvWinHttp.SetProxyAuthenticationParams] ProxyUserName = " + proxyUserName_ +
          u", ProxyPassword = ******");
  return SetAuthenticationParams(kAuthTargetProxy, proxyUserName_, proxyPassword_);
}

bool TAdvWinHttp::SetAuthenticationParams(DWORD target, std::u16string_view user, std::u16string_view password) {
  // Servers may offer each scheme on a line of its own, so all matching lines are collected. The
  // member has to be filled before TryToAuthorize, which looks there for the Digest challenge.
  currentChallenges_ =
      ParseChallenges(HeaderValues(target == kAuthTargetServer ? u"WWW-Authenticate" : u"Proxy-Authenticate"));
  const SchemeChoice choice = ChooseAuthScheme(currentChallenges_);
  HttpLog(u"[TAdvWinHttp.SetAuthenticationParams] Scheme = " + LogNumber(choice.scheme));
  // Copies: TryToAuthorize stores them into the properties they may refer to.
  const std::u16string userText(user);
  const std::u16string passwordText(password);
  switch (TryToAuthorize(target, choice.scheme, passwordText, userText)) {
    case AuthorizeResult::kDone:
      return true;
    case AuthorizeResult::kRejected:
      SetLastErrorCode(ERROR_INVALID_PARAMETER);
      return false;
    case AuthorizeResult::kFailed:
      // Credentials kept by a browser are never tried instead: the request
      // goes out again without credentials for this target.
      (target == kAuthTargetServer ? serverAuth_ : proxyAuth_) = TargetAuth{};
      // Counts as handled, so the request is repeated; if the challenge comes back, authCount_
      // ends the rounds.
      return true;
  }
  return true;
}

void TAdvWinHttp::GetHeaders() {
  // Delivers once per send; SendOnce resets the flag.
  if (headersDelivered_) return;
  responseHeaders_.clear();
  if (lastError_ != 0 || !transfer_ || !transfer_->outcome.answered) return;
  responseHeaders_ = transfer_->finalHeaders;
  // Set before the event, so a handler that leads back here does not fire it a second time.
  headersDelivered_ = true;
  try {
    Fire(OnHeadersAvailable);
  } catch (const std::exception& failure) {
    HttpLog(u"[TAdvWinHttp.GetHeaders] " + LogText(failure.what()));
    // A handler's standard exception is logged and dropped unless exceptions are to be raised or
    // it is an EUncatchableError. An exception of another type is not caught here at all.
    if (raiseExceptions_ || dynamic_cast<const EUncatchableError*>(&failure) != nullptr) throw;
  }
}

// Perform has already returned by now, so this raises what was recorded during the transfer: first
// a stored exception, then a transfer error, then an incomplete gzip body.
void TAdvWinHttp::ReceiveBody() {
  try {
    if (bodyFailure_) {
      std::exception_ptr failure = bodyFailure_;
      bodyFailure_ = nullptr;
      std::rethrow_exception(failure);
    }
    if (bodyError_ != 0) INetCheck(bodyError_, false);
    // A gzip body that does not decompress whole (or ends inside a member)
    // is not the answer, whatever of it was delivered.
    if (gzipBody_ && compressedSize_ > 0 && (!gzip_ || !gzip_->Complete())) {
      FailDecoding("Error in decompression of HTTP response");
    }
  } catch (...) {
    CloseRequest();
    // Set after CloseRequest so that the decoding error is the code the owner finds.
    if (decodeError_ != 0) lastError_ = decodeError_;
    const std::exception_ptr failure = std::current_exception();
    HttpLog(u"[TAdvWinHttp.ReceiveBody] " + MessageOf(failure));
    if (raiseExceptions_ || IsUncatchable(failure)) throw;
    // The failure is swallowed here, so CompleteResponse carries on as after a good body.
    return;
  }
  CloseRequest();
}

void TAdvWinHttp::DeliverChunk(std::string_view chunk) {
  // Taken before the append, so it is the offset of the new chunk: with 100 bytes held and 20
  // arriving, position is 100 and size 20. Both are set before OnDataAvailable, whose handler can
  // then read just the new part.
  newestChunkPosition_ = responseStream_.Size();
  // The stream is shared with the handlers, which may have moved its position since the last
  // chunk.
  responseStream_.Seek(0, SeekOrigin::kEnd);
  responseStream_.Append(chunk);
  newestChunkSize_ = static_cast<std::int64_t>(chunk.size());
  Fire(OnDataAvailable);
}

void TAdvWinHttp::FailDecoding(const std::string& reason) {
  // Kept apart from lastError_ until ReceiveBody copies it there after closing the request.
  decodeError_ = kWinHttpInvalidServerResponse;
  failureText_ = text::Utf8ToUtf16(reason);
  throw EInetError(reason);
}

bool TAdvWinHttp::GzipOffered() const {
  for (const std::u16string& line : requestHeaders_) {
    const std::size_t colon = line.find(u':');
    if (colon == std::u16string::npos) continue;
    std::u16string_view name = std::u16string_view(line).substr(0, colon);
    while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
    // Name and value are both compared without regard to case, and gzip may stand anywhere in the
    // list, as in "deflate, gzip".
    if (text::EqualsNoCase(name, u"Accept-Encoding") &&
        text::ToUpper(line.substr(colon + 1)).find(u"GZIP") != std::u16string::npos) {
      return true;
    }
  }
  return false;
}

std::u16string TAdvWinHttp::HeaderValue(std::u16string_view name) const {
  // Entry 0 is passed over, as an HTTP answer starts with its status line. The first match wins,
  // and a missing header gives the same empty string as an empty value.
  for (std::size_t i = 1; i < responseHeaders_.size(); ++i) {
    const std::u16string& line = responseHeaders_[i];
    if (line.size() >= name.size() && text::EqualsNoCase(std::u16string_view(line).substr(0, name.size()), name)) {
      const std::size_t colon = line.find(u':');
      if (colon == std::u16string::npos) continue;
      std::u16string_view value = std::u16string_view(line).substr(colon + 1);
      while (!value.empty() && (value.front() == u' ' || value.front() == u'\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == u' ' || value.back() == u'\t')) value.remove_suffix(1);
      return std::u16string(value);
    }
  }
  return {};
}

std::vector<std::string> TAdvWinHttp::HeaderValues(std::u16string_view name) const {
  std::vector<std::string> values;
  for (std::size_t i = 1; i < responseHeaders_.size(); ++i) {
    const std::u16string& line = responseHeaders_[i];
    const std::size_t colon = line.find(u':');
    if (colon == std::u16string::npos) continue;
    std::u16string_view lineName = std::u16string_view(line).substr(0, colon);
    while (!lineName.empty() && lineName.back() == u' ') lineName.remove_suffix(1);
    if (!text::EqualsNoCase(lineName, name)) continue;
    // Lines are kept in the order received. Unlike in HeaderValue, the blanks around the value
    // stay, so the parser has to cope with them.
    values.push_back(text::Utf16ToUtf8(std::u16string_view(line).substr(colon + 1)));
  }
  return values;
}

}  // namespace qv::transport
