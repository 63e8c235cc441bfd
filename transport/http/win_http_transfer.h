#pragma once
// The transfer side of TAdvWinHttp: the transfer library's handles of one
// session and one exchange (a request with the redirects the library
// follows) on them. Internal to the component.
#include <curl/curl.h>
#include <openssl/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "transport/http/adv_win_http.h"
#include "transport/http/transfer_result.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

struct TAdvWinHttp::TransferRequest {
  std::string url;
  std::string method;  // upper case
  std::vector<std::string> headers;
  std::vector<std::string> proxyHeaders;
  std::string proxyUrl;  // empty: no proxy
  long connectTimeoutMs = 0;
  long ioTimeoutMs = 0;
  bool verifyHost = true;
  bool freshConnection = false;
  bool https = false;
  // NTLM answered by the library.
  std::string ntlmUser, ntlmPassword;
  std::string proxyNtlmUser, proxyNtlmPassword;
};

struct TAdvWinHttp::Transfer {
  explicit Transfer(TAdvWinHttp& owner);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  bool Valid() const { return easy != nullptr && multi != nullptr; }
  // Thread-safe: makes a running exchange look at the cancelled flag now.
  void Wakeup();

  using Request = TransferRequest;

  struct Outcome {
    CURLcode code = CURLE_OK;
    TransferFacts facts;
    DWORD secureFailureFlags = 0;
    // A response whose headers are complete and that is not followed by
    // another (an intermediate, redirect or tunnel answer is not final).
    bool answered = false;
  };

  Outcome Perform(const Request& request);

  // What decides the handle's options besides the URL, the header lines and
  // the body. A request of the same shape as the one before, which ended
  // well, keeps the options on the handle and sets only those three again,
  // as a client reusing one handle does; any other starts from a reset
  // handle. Requests through a proxy or answering NTLM always start over:
  // the library keeps their tunnel and handshake state with the options.
  struct Shape {
    std::string method;
    int bodyKind = 0;  // 0 none (HEAD), 1 GET, 2 POST from a stream, 3 POST of the body
    bool https = false;
    std::string userAgent;
    long connectTimeoutMs = 0;
    bool freshConnection = false;
    bool verifyHost = true;
    bool operator==(const Shape&) const = default;
  };
  void SetAllOptions(const Request& request, const Shape& shape);
  void SetRequestOptions(const Request& request, const Shape& shape, curl_slist* headers, curl_slist* proxyHeaders);
  std::optional<Shape> keptShape;

  // Per exchange, read by the component after Perform.
  int finalStatus = 0;
  std::vector<std::u16string> finalHeaders;

  // Callbacks of the transfer library.
  static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
  static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
  static size_t ReadCallback(char* data, size_t size, size_t count, void* self);
  static int SeekCallback(void* self, curl_off_t offset, int origin);
  static int ProgressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);
  static curl_socket_t OpenSocketCallback(void* self, curlsocktype purpose, struct curl_sockaddr* address);
  static int CloseSocketCallback(void* self, curl_socket_t socket);
  static int PrereqCallback(void* self, char* primaryIp, char* localIp, int primaryPort, int localPort);
  static int DebugCallback(CURL* easy, curl_infotype type, char* data, size_t size, void* self);
  static int ResolverStartCallback(void* resolverState, void* reserved, void* self);
  static CURLcode SslContextCallback(CURL* easy, void* sslContext, void* self);
  static int VerifyCallback(int preverified, X509_STORE_CTX* store);
  static int ClientCertificateCallback(struct ssl_st* ssl, X509** certificate, EVP_PKEY** key);
  static Transfer* Of(struct ssl_st* ssl);

  void Activity();
  void StartBody();

  TAdvWinHttp& owner;
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  qv::locks::Mutex wakeMutex{qv::locks::Rank::kLeafInner, "transfer wake-up"};  // serialises Wakeup with the handles' end

  // State of the running exchange.
  Outcome outcome;
  // The request goes through a proxy tunnel; the proxy answers CONNECT once
  // per connection it opens, never on a kept one.
  bool tunnelExpected = false;
  bool tunnelPending = false;
  bool resolvingFired = false;
  bool connectingFired = false;
  bool newConnection = false;
  bool armed = false;
  // A request went out and no status line has come back for it yet.
  bool awaitingStatus = false;
  // What of that request went out: its header block and body bytes.
  bool headerOut = false;
  std::int64_t bodyBytesOut = 0;
  std::int64_t requestBodyBytes = 0;
  bool bodyStarted = false;
  bool discardBody = false;
  int blockStatus = 0;
  std::vector<std::u16string> blockHeaders;
  std::int64_t blockBytes = 0;
  std::string location;
  std::chrono::steady_clock::time_point lastActivity;
  CertContextPtr presentedCertificate;
  CertContextPtr connectionCertificate;  // the identity of the open connection
};

}  // namespace qv::transport
