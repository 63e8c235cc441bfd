/*
 * Runs one HTTP exchange at a time on a libcurl easy handle driven through a multi handle, and
 * turns the library's callbacks into the component's status events and result facts. Perform
 * resets the per-exchange state, sets the options and loops until the transfer ends, is cancelled
 * or times out. During that loop the callbacks collect header blocks, decide which one is final,
 * pass on the body and answer the TLS questions. They share their state through the Transfer
 * object, which reaches them as the user pointer or, for OpenSSL's callbacks, through a slot on
 * the SSL_CTX. Other threads may only call Wakeup.
 */
#include "transport/http/win_http_transfer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "transport/http/http_log.h"
#include "transport/http/tls_policy.h"
#include "transport/http/winhttp_codes.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

namespace {

// Longest wait of one poll: the cancelled flag and the send/receive
// time-out are looked at least this often (the time-out on the component's
// clock, which tests may drive).
constexpr int kPollSliceMs = 100;
constexpr long kMaxRedirects = 10;
constexpr long kReceiveBufferBytes = 256L * 1024;

// The slot is registered on the first call and kept for the process. SslContextCallback writes
// through it and Of reads through it, so both must use this one index.
int SslContextIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

// Finds the Transfer from the SSL's context, where SslContextCallback stored it. The result is
// null when that slot was not set, and callers must check for it.
TAdvWinHttp::Transfer* TAdvWinHttp::Transfer::Of(::SSL* ssl) {
  if (ssl == nullptr) return nullptr;
  return static_cast<Transfer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), SslContextIndex()));
}

// OpenSSL calls this for each check of the chain, and a non-zero preverified means the check
// passed. Returning 0 ends the handshake. Without a Transfer there are no flags to consult, so the
// certificate is refused.
int TAdvWinHttp::Transfer::VerifyCallback(int preverified, X509_STORE_CTX* store) {
  if (preverified) return 1;
  ::SSL* ssl = static_cast<::SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  Transfer* transfer = Of(ssl);
  const int error = X509_STORE_CTX_get_error(store);
  if (transfer == nullptr) return 0;
  if (IsToleratedCertError(error, transfer->owner.CertificateSecurityFlags())) {
    // Clearing the error matters as much as returning 1: otherwise it would remain as the verify
    // result of the connection after the handshake.
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  transfer->outcome.facts.serverCertRejected = true;
  // Perform relies on this flag: a verification failure that leaves the flags at zero is taken
  // there for a host name mismatch.
  transfer->outcome.secureFailureFlags |= SecureFailureFlagOf(error);
  return 0;
}

// Runs only when the server asks for a client certificate. Returning 0 carries on the handshake
// without one, so a missing certificate or key is recorded as a fact rather than failing here.
int TAdvWinHttp::Transfer::ClientCertificateCallback(::SSL* ssl, X509** certificate, EVP_PKEY** key) {
  Transfer* transfer = Of(ssl);
  if (transfer == nullptr) return 0;
  transfer->outcome.facts.clientCertRequested = true;
  const CertContextPtr& chosen = transfer->presentedCertificate;
  if (!chosen) return 0;
  if (!chosen->HasPrivateKey()) {
    transfer->outcome.facts.clientCertWithoutKey = true;
    return 0;
  }
  // OpenSSL takes over one reference to each object handed out and releases it later. Without the
  // extra references it would free the objects that the certificate context still holds.
  X509_up_ref(chosen->Cert());
  EVP_PKEY_up_ref(chosen->Key());
  *certificate = chosen->Cert();
  *key = chosen->Key();
  transfer->outcome.facts.clientCertPresented = true;
  transfer->connectionCertificate = chosen;
  return 1;
}

namespace {

// The line end is cut off, so the blank line that closes a header block becomes an empty string,
// which is what HeaderCallback tests for.
std::u16string TrimLine(const char* data, std::size_t length) {
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return text::Utf8ToUtf16(line);
}

// Reads up to three digits after the first blank: in "HTTP/1.1 200 OK" the blank is at index 8 and
// the steps 2, 20, 200 give the status. No blank, or a non-digit among those places, gives 0.
int StatusOfLine(std::u16string_view line) {
  // "HTTP/1.1 200 OK"
  const std::size_t blank = line.find(u' ');
  if (blank == std::u16string_view::npos) return 0;
  int status = 0;
  std::size_t i = blank + 1;
  for (int digits = 0; i < line.size() && digits < 3; ++i, ++digits) {
    if (line[i] < u'0' || line[i] > u'9') return 0;
    status = status * 10 + (line[i] - u'0');
  }
  return status;
}

}  // namespace

// If the library's global setup fails, both handles stay null and Valid() reports it. Perform
// needs both handles.
TAdvWinHttp::Transfer::Transfer(TAdvWinHttp& component) : owner(component) {
  // The library's global state is set up once, before any thread's first
  // handle; it lives as long as the process.
  static const CURLcode initialized = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialized != CURLE_OK) return;
  easy = curl_easy_init();
  multi = curl_multi_init();
  if (multi != nullptr) {
    // Connections to the gateway are kept for the next requests of the
    // session.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 4L);
  }
}

// The lock keeps Wakeup from using the multi handle while it is being freed.
TAdvWinHttp::Transfer::~Transfer() {
  std::lock_guard<qv::locks::Mutex> lock(wakeMutex);
  // The easy handle goes first; Perform has already taken it off the multi handle, as the library
  // requires.
  if (easy != nullptr) curl_easy_cleanup(easy);
  // Closes the kept connections (their close callbacks still reach the
  // component, which raises nothing while it is destroyed).
  if (multi != nullptr) curl_multi_cleanup(multi);
  easy = nullptr;
  multi = nullptr;
}

// curl_multi_wakeup may be called from another thread. It only ends the current poll early; the
// cancelled flag must be set beforehand for the loop in Perform to stop.
void TAdvWinHttp::Transfer::Wakeup() {
  std::lock_guard<qv::locks::Mutex> lock(wakeMutex);
  if (multi != nullptr) curl_multi_wakeup(multi);
}

void TAdvWinHttp::Transfer::Activity() { lastActivity = owner.clock_->Now(); }

// Requires Valid(). The outcome is returned by value, while the final status and headers stay in
// the object until the next call. An exception caught in a body callback is left in the owner's
// bodyFailure_ and is not thrown from here.
TAdvWinHttp::Transfer::Outcome TAdvWinHttp::Transfer::Perform(const Request& request) {
  outcome = Outcome{};
  finalStatus = 0;
  finalHeaders.clear();
  // Only https through a proxy uses a CONNECT tunnel. OpenSocketCallback copies this into
  // tunnelPending for each connection it opens.
  tunnelExpected = request.https && !request.proxyUrl.empty();
  tunnelPending = false;
  resolvingFired = false;
  connectingFired = false;
  newConnection = false;
  armed = false;
  awaitingStatus = false;
  headerOut = false;
  bodyBytesOut = 0;
  bodyStarted = false;
  discardBody = false;
  blockStatus = 0;
  blockHeaders.clear();
  blockBytes = 0;
  location.clear();
  Activity();

  TStream* upload = owner.uploadStream_;
  const std::string_view body = owner.bodyStream_.Bytes();
  Shape shape;
  shape.method = request.method;
  // The order of the tests matters: HEAD ignores any body, a GET with an upload stream becomes
  // kind 2, and a POST with neither stream nor bytes becomes kind 3 with length 0.
  shape.bodyKind = request.method == "HEAD" ? 0
                   : request.method == "GET" && upload == nullptr && body.empty() ? 1
                   : upload != nullptr ? 2
                                       : 3;
  shape.https = request.https;
  if (!owner.userAgent_.empty()) shape.userAgent = text::Utf16ToUtf8(owner.userAgent_);
  shape.connectTimeoutMs = request.connectTimeoutMs;
  shape.freshConnection = request.freshConnection;
  shape.verifyHost = request.verifyHost;
  const bool plain = request.proxyUrl.empty() && request.ntlmUser.empty() && request.proxyNtlmUser.empty();
  // The kept shape is dropped before the reset and stored again only after a successful exchange,
  // so a failure in between makes the next request start from a reset handle.
  if (!plain || !keptShape || !(*keptShape == shape)) {
    keptShape.reset();
    curl_easy_reset(easy);
    SetAllOptions(request, shape);
  }

  // The library keeps pointers to these lists and does not copy them, so they must live until the
  // transfer is over.
  curl_slist* headers = nullptr;
  for (const std::string& line : request.headers) headers = curl_slist_append(headers, line.c_str());
  curl_slist* proxyHeaders = nullptr;
  for (const std::string& line : request.proxyHeaders) proxyHeaders = curl_slist_append(proxyHeaders, line.c_str());
  SetRequestOptions(request, shape, headers, proxyHeaders);
  presentedCertificate = owner.requestCertificate_;

  CURLcode result = CURLE_OK;
  bool done = false;
  // This returns before the handle joins the multi handle, so only the two lists need releasing.
  if (owner.cancelled_.load()) {
    // Cancelled before anything went out: nothing is sent at all.
    outcome.facts.cancelled = true;
    outcome.code = CURLE_ABORTED_BY_CALLBACK;
    curl_slist_free_all(headers);
    curl_slist_free_all(proxyHeaders);
    return outcome;
  }
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    result = CURLE_FAILED_INIT;
    done = true;
  }
  const auto ioTimeout = std::chrono::milliseconds(request.ioTimeoutMs);
  // Completion is looked at before cancellation and the time-out, so a transfer that has just
  // finished keeps its own result instead of becoming a time-out.
  while (!done) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    // The message belongs to the library and does not outlive the removal of the handle, so the
    // result is copied out here.
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        result = message->data.result;
        done = true;
      }
    }
    if (done) break;
    // Nothing is running and no completion message came: without this exit the loop would poll
    // forever.
    if (running == 0) {
      result = CURLE_GOT_NOTHING;
      break;
    }
    if (owner.cancelled_.load()) {
      outcome.facts.cancelled = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Armed is set by PrereqCallback, so name lookup and connecting are not counted here. With a
    // limit of 30000 ms and the last activity at second 5, the first check at or after second 35
    // ends the exchange. A limit of 0 turns the check off.
    if (armed && ioTimeout.count() > 0 && owner.clock_->Now() - lastActivity >= ioTimeout) {
      outcome.facts.timedOut = true;
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kPollSliceMs, nullptr);
  }
  // The handle is taken off before the lists are freed, because until then the transfer may still
  // read them.
  curl_multi_remove_handle(multi, easy);
  curl_slist_free_all(headers);
  curl_slist_free_all(proxyHeaders);

  // A callback that saw the flag makes the library end with its own error code, so the fact is set
  // here whatever the result was.
  if (owner.cancelled_.load()) outcome.facts.cancelled = true;
  long connectCode = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  // The library reports a refused CONNECT as an error. That tunnelPending is still set shows that
  // no tunnel was opened, which tells the proxy's 407 from one sent by the server inside the
  // tunnel.
  if (result != CURLE_OK && tunnelPending && connectCode == 407 && blockStatus == 407) {
    // The proxy refused the tunnel until it gets credentials: its answer is
    // the response of this exchange.
    finalStatus = blockStatus;
    finalHeaders = blockHeaders;
    outcome.answered = true;
    result = CURLE_OK;
  }
  if (result == CURLE_OK && plain && !outcome.facts.cancelled) keptShape = shape;
  if (result == CURLE_PEER_FAILED_VERIFICATION && outcome.secureFailureFlags == 0) {
    // The chain was accepted, so the host name did not match.
    outcome.facts.serverCertRejected = true;
    outcome.secureFailureFlags |= kSecureFailureCertCnInvalid;
  }
  outcome.code = result;
  return outcome;
}

// Must run on a freshly reset handle: several options are set only when they apply and are never
// switched back. A connect time-out of 0, for example, would otherwise leave the previous
// request's limit in force.
void TAdvWinHttp::Transfer::SetAllOptions(const Request& request, const Shape& shape) {
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed, but an https request never continues over
  // plain http.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, shape.https ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Keeps the library from using signals for its time-outs, which would not suit a process with
  // several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // The body must arrive as it was sent, since the component checks the content encoding and
  // decodes gzip itself.
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  if (!shape.userAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, shape.userAgent.c_str());
  if (shape.connectTimeoutMs > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, shape.connectTimeoutMs);
  if (shape.freshConnection) curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  // With a tunnel, the CONNECT request carries only the proxy header lines and the request inside
  // it only the others.
  curl_easy_setopt(easy, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);

  // An empty proxy keeps the library from taking one from the environment:
  // the component alone decides.
  curl_easy_setopt(easy, CURLOPT_PROXY, request.proxyUrl.c_str());

  if (!request.ntlmUser.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_NTLM);
    curl_easy_setopt(easy, CURLOPT_USERNAME, request.ntlmUser.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, request.ntlmPassword.c_str());
  }
  if (!request.proxyNtlmUser.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_NTLM);
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, request.proxyNtlmUser.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, request.proxyNtlmPassword.c_str());
  }

  switch (shape.bodyKind) {
    case 0:
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      break;
    case 1:
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      break;
    default:
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      // Kind 2 is pulled through callbacks, and the seek callback lets the library rewind the
      // stream when the body has to be sent again. Kind 3 gets its bytes in SetRequestOptions.
      if (shape.bodyKind == 2) {
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::ReadCallback);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Transfer::SeekCallback);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
      }
      // This replaces only the verb: a PUT is sent with the same body handling as a POST.
      if (shape.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, shape.method.c_str());
  }

  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::HeaderCallback);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::WriteCallback);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  // A large answer arrives in pieces of up to this much instead of 16 KB,
  // so that the work per piece is paid a sixteenth as often.
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  // The progress callback is not called at all unless this is 0.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::ProgressCallback);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Transfer::OpenSocketCallback);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
  // Kept connections call this long after the exchange that opened them, up to curl_multi_cleanup
  // in the destructor, so the Transfer must stay at the same address.
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Transfer::CloseSocketCallback);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
  // The debug channel reports the bytes that really went out, which tells
  // a request that reached the server whole from one whose send failed.
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Transfer::DebugCallback);
  curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::PrereqCallback);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
  curl_easy_setopt(easy, CURLOPT_RESOLVER_START_FUNCTION, &Transfer::ResolverStartCallback);
  curl_easy_setopt(easy, CURLOPT_RESOLVER_START_DATA, this);

  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes the library compare the certificate's name with the host and 0 skips that.
  // The comparison is made outside VerifyCallback, which therefore sets no flag for a mismatch.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, shape.verifyHost ? 2L : 0L);
  // A resumed session would carry the identity of an earlier certificate.
  curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Transfer::SslContextCallback);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
}

// Sets what may differ between two requests of the same shape. The lists are set even when null,
// so that a kept handle does not go on pointing at lists already freed.
void TAdvWinHttp::Transfer::SetRequestOptions(const Request& request, const Shape& shape, curl_slist* headers,
                                              curl_slist* proxyHeaders) {
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_PROXYHEADER, proxyHeaders);
  requestBodyBytes = 0;
  if (shape.bodyKind == 2) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(owner.uploadStream_->Size()));
    requestBodyBytes = owner.uploadStream_->Size();
  } else if (shape.bodyKind == 3) {
    const std::string_view body = owner.bodyStream_.Bytes();
    // The explicit size lets the body contain zero bytes. The library does not copy the data, so
    // the body stream must not change until Perform returns.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    requestBodyBytes = static_cast<std::int64_t>(body.size());
  }
}

// Called once per header line, for every answer of the exchange, including tunnel, intermediate
// and redirect ones. A return value other than the length ends the transfer, which is how
// cancellation works here.
size_t TAdvWinHttp::Transfer::HeaderCallback(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t length = size * count;
  if (t->owner.cancelled_.load()) return 0;
  t->Activity();
  // Trailer lines after a body belong to no header block.
  if (t->bodyStarted) return length;
  const std::u16string line = TrimLine(data, length);
  t->blockBytes += static_cast<std::int64_t>(length);
  // A status line opens a new block, so whatever was collected for the previous one is replaced.
  if (line.size() >= 5 && line.compare(0, 5, u"HTTP/") == 0) {
    t->awaitingStatus = false;
    // The first status line of the exchange shows that the request went out; the sent count is
    // noted before the event is raised.
    if (!t->outcome.facts.responseStarted) {
      t->outcome.facts.responseStarted = true;
      t->owner.lastSendBytes_ = t->owner.bytesSent_;
      t->owner.FireStatus(t->owner.OnRequestSent, "request sent");
    }
    t->owner.FireStatus(t->owner.OnReceivingResponse, "receiving response");
    t->blockStatus = StatusOfLine(line);
    t->blockHeaders.assign(1, line);
    t->blockBytes = static_cast<std::int64_t>(length);
    t->location.clear();
    // An earlier block taken as final, such as a 401 within an NTLM handshake, loses that standing
    // once another answer begins.
    t->outcome.answered = false;
    return length;
  }
  if (!line.empty()) {
    t->blockHeaders.push_back(line);
    static constexpr std::u16string_view kLocation = u"location:";
    // A line "Location: /a" leaves "/a". A bare "location:" is not longer than the prefix and is
    // ignored, and with several such lines the last one counts.
    if (line.size() > kLocation.size() && text::EqualsNoCase(std::u16string_view(line).substr(0, kLocation.size()), kLocation)) {
      std::u16string_view value = std::u16string_view(line).substr(kLocation.size());
      while (!value.empty() && value.front() == u' ') value.remove_prefix(1);
      t->location = text::Utf16ToUtf8(value);
    }
    return length;
  }
  // The blank line: one header block is complete.
  t->owner.newestReceivedCount_ = t->blockBytes;
  t->owner.totalReceived_ += t->blockBytes;
  t->owner.FireStatus(t->owner.OnResponseReceived, "response received");
  const int status = t->blockStatus;
  // The order decides what is final. For https through a proxy, the 200 to CONNECT only clears
  // tunnelPending, and the server's own 200 then falls through to the last branch. A 304 without a
  // Location is final as well.
  if (status >= 100 && status < 200) {
    t->owner.FireStatus(t->owner.OnIntermediateResponse, "intermediate response");
  } else if (t->tunnelPending && status >= 200 && status < 300) {
    t->tunnelPending = false;
  } else if (status >= 300 && status < 400 && !t->location.empty()) {
    t->outcome.facts.redirected = true;
    t->owner.redirectLocation_ = text::Utf8ToUtf16(t->location);
    t->owner.FireStatus(t->owner.OnRedirect, "redirect");
  } else {
    t->finalStatus = status;
    t->finalHeaders = t->blockHeaders;
    t->outcome.answered = true;
  }
  return length;
}

// Runs once, at the first piece of body, when the header block is complete. Setting bodyStarted
// also makes HeaderCallback skip trailer lines.
void TAdvWinHttp::Transfer::StartBody() {
  bodyStarted = true;
  if (owner.NeedAuth(finalStatus)) {
    // A challenge's body is not the answer: the request goes out again.
    discardBody = true;
    return;
  }
  owner.statusCode_ = finalStatus;
  owner.GetHeaders();
  owner.gzipBody_ = false;
  const std::u16string encoding = owner.HeaderValue(u"Content-Encoding");
  if (!encoding.empty() && !text::EqualsNoCase(encoding, u"identity")) {
    // Only what the request offered is taken: bytes in another coding
    // would be read as the answer, and gzip that was not asked for may be
    // a bomb nobody allowed.
    if (!text::EqualsNoCase(encoding, u"gzip") || !owner.GzipOffered()) {
      owner.FailDecoding("The answer's content encoding \"" + text::Utf16ToUtf8(encoding) +
                         "\" was not offered by the request");
    }
    owner.gzipBody_ = true;
  }
  if (owner.gzipBody_) {
    HttpLog(u"Receiving compressed body...");
    // Each compressed body gets a new decoder, so no state or size count carries over from an
    // earlier answer.
    owner.gzip_ = std::make_unique<GzipDecoder>(owner.maxDecompressedBytes_);
  } else {
    HttpLog(u"Receiving non compressed body...");
  }
}

// Returning the full length continues the transfer, and 0 makes the library stop with a write
// error.
size_t TAdvWinHttp::Transfer::WriteCallback(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t length = size * count;
  TAdvWinHttp& c = t->owner;
  if (c.cancelled_.load() || c.stopReading_.load()) return 0;
  t->Activity();
  try {
    if (!t->bodyStarted) t->StartBody();
    // The bytes are still reported as consumed, so the exchange can end normally and the
    // connection can be kept for the repeated request.
    if (t->discardBody) return length;
    c.newestReceivedCount_ = static_cast<std::int64_t>(length);
    c.totalReceived_ += static_cast<std::int64_t>(length);
    c.FireStatus(c.OnResponseReceived, "response received");
    const std::string_view chunk(data, length);
    if (c.gzipBody_) {
      c.compressedSize_ += static_cast<std::int64_t>(length);
      // Delivered as it is decoded, in pieces of bounded size.
      const bool decoded = c.gzip_->Feed(chunk, [&c](std::string_view piece) { c.DeliverChunk(piece); });
      if (!decoded && c.gzip_->LimitExceeded()) {
        // The shift turns bytes into whole megabytes for the message: 268435456 >> 20 is 256.
        c.FailDecoding("The decompressed answer is larger than " + std::to_string(c.maxDecompressedBytes_ >> 20) +
                       " MB (the WEB setting MaxDecompressedAnswerMB)");
      }
      if (HttpLogEnabled()) {
        HttpLog(u"TAdvWinHttp.GetCompressedBody Accumulating response: Size accumulated: " +
                LogNumber(c.compressedSize_));
      }
      return length;
    }
    c.DeliverChunk(chunk);
  } catch (...) {
    // An exception must not pass through the library's C code, so it is kept for the component and
    // the transfer is stopped.
    c.bodyFailure_ = std::current_exception();
    return 0;
  }
  return length;
}

// A return of 0 tells the library that the body has ended, while the abort value stops the
// transfer.
size_t TAdvWinHttp::Transfer::ReadCallback(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  if (t->owner.cancelled_.load()) return CURL_READFUNC_ABORT;
  TStream* stream = t->owner.uploadStream_;
  if (stream == nullptr) return 0;
  // Blocks of at most 16384 bytes, as the upload is read from a file.
  const size_t wanted = std::min<size_t>(size * count, 16384);
  try {
    const size_t n = stream->Read(data, wanted);
    t->Activity();
    return n;
  } catch (...) {
    t->owner.bodyFailure_ = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

// CANTSEEK tells the library that it may try to manage without seeking; FAIL ends the transfer.
int TAdvWinHttp::Transfer::SeekCallback(void* self, curl_off_t offset, int origin) {
  auto* t = static_cast<Transfer*>(self);
  TStream* stream = t->owner.uploadStream_;
  if (stream == nullptr) return CURL_SEEKFUNC_CANTSEEK;
  const SeekOrigin from = origin == SEEK_CUR ? SeekOrigin::kCurrent : origin == SEEK_END ? SeekOrigin::kEnd : SeekOrigin::kBeginning;
  try {
    stream->Seek(offset, from);
    return CURL_SEEKFUNC_OK;
  } catch (...) {
    return CURL_SEEKFUNC_FAIL;
  }
}

// The library calls this also while no data moves, so it is a further place where cancellation is
// noticed. A non-zero return aborts.
int TAdvWinHttp::Transfer::ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t ulTotal, curl_off_t ulNow) {
  auto* t = static_cast<Transfer*>(self);
  if (t->owner.cancelled_.load()) return 1;
  // With a body of 1000 bytes, a count of 600 restarts the time-out, but 1000 does not. When the
  // total is unknown (0 or less), every change restarts it.
  if (ulNow != t->owner.bytesSent_) {
    t->owner.bytesSent_ = ulNow;
    // Sending part of the body is activity. The note that the last byte went
    // out is not: it is made after the server may already hold the whole
    // request (and its clock may have moved on), so the wait for the answer
    // is timed from the note made before that last piece was sent.
    if (ulTotal <= 0 || ulNow < ulTotal) t->Activity();
  }
  return 0;
}

// Called for each connection attempt. The name events are raised only at the first one, while the
// server address and the connecting event follow every attempt.
curl_socket_t TAdvWinHttp::Transfer::OpenSocketCallback(void* self, curlsocktype, struct curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(self);
  char text[INET6_ADDRSTRLEN] = {};
  if (address->family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr, text, sizeof text);
  } else if (address->family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr, text, sizeof text);
  }
  TAdvWinHttp& c = t->owner;
  if (!t->connectingFired) {
    // Covers a connection for which ResolverStartCallback did not run, so that "resolving name"
    // still precedes "name resolved".
    if (!t->resolvingFired) {
      t->resolvingFired = true;
      c.FireStatus(c.OnResolvingName, "resolving name");
    }
    c.serverName_ = text::Utf8ToUtf16(text);
    c.FireStatus(c.OnNameResolved, "name resolved");
    t->connectingFired = true;
  }
  c.serverAddress_ = text::Utf8ToUtf16(text);
  c.FireStatus(c.OnConnectingToServer, "connecting to server");
  // PrereqCallback uses this up to raise "connected to server" once for the new connection. The
  // old connection's certificate is forgotten, since the new handshake decides afresh.
  t->newConnection = true;
  t->tunnelPending = t->tunnelExpected;
  t->connectionCertificate.reset();
  // SOCK_CLOEXEC keeps the socket out of programs the process starts. A failed call returns -1,
  // which the library recognises as a bad socket.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Must close the socket itself, because the library leaves that to this callback once it is
// installed.
int TAdvWinHttp::Transfer::CloseSocketCallback(void* self, curl_socket_t socket) {
  auto* t = static_cast<Transfer*>(self);
  t->owner.FireStatus(t->owner.OnClosingConnection, "closing connection");
  const int result = ::close(socket);
  t->owner.FireStatus(t->owner.OnConnectionClosed, "connection closed");
  return result;
}

// Runs when the connection is ready and just before a request is sent on it, so again for each
// redirect or repeated request.
int TAdvWinHttp::Transfer::PrereqCallback(void* self, char* primaryIp, char*, int, int) {
  auto* t = static_cast<Transfer*>(self);
  TAdvWinHttp& c = t->owner;
  if (c.cancelled_.load()) return CURL_PREREQFUNC_ABORT;
  // awaitingStatus still set means that the previous request got no status line. With a 1000-byte
  // body, header and 1000 bytes out refuse the resend, while 400 bytes out let it go on. Redirects
  // and handshake rounds pass, as their status line cleared the flag.
  if (t->awaitingStatus && t->headerOut && t->bodyBytesOut >= t->requestBodyBytes) {
    // The library sends a request again when a kept connection ends before
    // the status line. A request that went out whole may have been read and
    // carried out by the server: whether to send it again is the owner's
    // decision, not the library's. One whose sending failed never reached
    // the server complete and goes out again here.
    t->outcome.facts.resendRefused = true;
    HttpLog(u"[TAdvWinHttp] The connection ended before the answer; the request is not sent again");
    return CURL_PREREQFUNC_ABORT;
  }
  t->awaitingStatus = true;
  // The counts start again for this request, which also drops the header noted for a CONNECT sent
  // on the same connection.
  t->headerOut = false;
  t->bodyBytesOut = 0;
  // From here on the exchange is bounded by the send/receive time-out.
  t->armed = true;
  t->Activity();
  if (t->newConnection) {
    t->newConnection = false;
    if (primaryIp != nullptr) c.serverAddress_ = text::Utf8ToUtf16(primaryIp);
    c.FireStatus(c.OnConnectedToServer, "connected to server");
  }
  c.FireStatus(c.OnSendingRequest, "sending request");
  // The owner may have cancelled the request while it was being prepared.
  if (c.cancelled_.load()) return CURL_PREREQFUNC_ABORT;
  return CURL_PREREQFUNC_OK;
}

// Counts only plain HTTP header and body data; TLS records are reported under other types.
// PrereqCallback compares the sums with requestBodyBytes.
int TAdvWinHttp::Transfer::DebugCallback(CURL*, curl_infotype type, char*, size_t size, void* self) {
  auto* t = static_cast<Transfer*>(self);
  if (type == CURLINFO_HEADER_OUT) t->headerOut = true;
  if (type == CURLINFO_DATA_OUT) t->bodyBytesOut += static_cast<std::int64_t>(size);
  return 0;
}

// Shares resolvingFired with OpenSocketCallback, so the event comes once per exchange. A non-zero
// return would abort the lookup.
int TAdvWinHttp::Transfer::ResolverStartCallback(void*, void*, void* self) {
  auto* t = static_cast<Transfer*>(self);
  if (!t->resolvingFired) {
    t->resolvingFired = true;
    t->owner.FireStatus(t->owner.OnResolvingName, "resolving name");
  }
  return 0;
}

// Called for each new TLS context before its handshake, so changed protocol settings take effect
// on the next connection and not on a kept one.
CURLcode TAdvWinHttp::Transfer::SslContextCallback(CURL*, void* sslContext, void* self) {
  auto* t = static_cast<Transfer*>(self);
  auto* context = static_cast<SSL_CTX*>(sslContext);
  // Must be in place before the handshake, since the certificate callbacks find their Transfer
  // only through this slot.
  SSL_CTX_set_ex_data(context, SslContextIndex(), t);
  std::optional<ProtocolRange> range = ProtocolRangeFromMask(t->owner.enabledSecureProtocols_);
  // A mask that yields no range falls back to the default mask, which must itself yield one
  // because the result is used unchecked below.
  if (!range) range = ProtocolRangeFromMask(kDefaultSecureProtocols);
  SSL_CTX_set_min_proto_version(context, range->minVersion);
  SSL_CTX_set_max_proto_version(context, range->maxVersion);
  SSL_CTX_set_options(context, static_cast<std::uint64_t>(SSL_OP_NO_SSLv3) | range->disabledOptions);
  // Puts VerifyCallback in the library's place, so the component's flags decide which chain errors
  // are tolerated.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &VerifyCallback);
  if (!t->owner.trustedCaFile_.empty()) {
    X509_STORE_load_file(SSL_CTX_get_cert_store(context), t->owner.trustedCaFile_.c_str());
  }
  // The certificate is offered through a callback rather than set up front, which is also how a
  // request for one becomes known as a fact.
  SSL_CTX_set_client_cert_cb(context, &ClientCertificateCallback);
  return CURLE_OK;
}

}  // namespace qv::transport
