#pragma once
// The loopback test gateway: an HTTP/1.1 (optionally TLS) server on
// 127.0.0.1 at an ephemeral port that speaks the server side of the
// transport's protocol. Tests register handlers per server function; each
// handler returns the exchange(s) to send, faults included. The gateway
// logs every request for assertions and stops cleanly in its destructor.
//
//   qv::gateway::Gateway gw;
//   gw.Handle(u"GetBugValue", [](const GatewayRequest& r) {
//     return Answer().Text(u"ok");
//   });
//   ... post to gw.TreatmentUrl() ...
//   EXPECT_EQ(gw.Log().Requests()[0].Function(), u"GetBugValue");
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tests/gateway/lib/answer.h"
#include "tests/gateway/lib/exchange.h"
#include "tests/gateway/lib/http_auth.h"
#include "tests/gateway/lib/request_log.h"
#include "tests/gateway/lib/test_pki.h"

namespace qv::gateway {

enum class TlsMode {
  kOff,
  kOn,
  kRequireClientCertificate,  // a client without a certificate of the test CA fails the handshake
};

std::string DefaultSignatureIdentifier();

// The gate at which a request sent again waits while the handler still
// runs for the first read of its GUID; the gateway opens it as that run
// ends (AwaitGateReached tells that a request waits there).
std::string RunningGate(std::u16string_view requestGuid);

struct GatewayOptions {
  // Only for the URL helpers: any path ending in "/QvAPI_GeneralWebTreatment"
  // is served, so that a client's overridden servlet URL works too.
  std::string basePath = "/nbbin";
  std::string signatureIdentifier = DefaultSignatureIdentifier();
  TlsMode tls = TlsMode::kOff;
  // Made when TLS is on and none is given.
  std::shared_ptr<const TestPki> pki;
  // A POST with a missing or wrong X-QV-ID gets 403 (it is logged either way).
  bool rejectBadSignature = true;
  AuthPolicy auth;
  // How the gateway waits for scripted delays; by default in real time, cut
  // short when the gateway stops.
  std::function<void(std::chrono::milliseconds)> sleep;
  // Longest real time a write waits at a gate before it gives up.
  std::chrono::milliseconds gateLimit{30000};
  std::size_t threads = 16;
  std::size_t maxBodyBytes = std::size_t{256} << 20;
};

using Handler = std::function<Reply(const GatewayRequest& request)>;
using SessionOpenHandler = std::function<Exchange(const GatewayRequest& request)>;

class Gateway {
 public:
  // Listening when constructed; throws when it cannot bind.
  explicit Gateway(GatewayOptions options = {});
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  // Refuses new connections, releases every paused write and waits for the
  // connections in progress. Called by the destructor.
  void Stop();

  int Port() const;
  // "http://127.0.0.1:<port>" (https with TLS).
  std::string Origin() const;
  // Origin + base path, e.g. "http://127.0.0.1:41234/nbbin".
  std::string BaseUrl() const;
  std::string ServletUrl(std::string_view servlet = "qvservlet") const;
  // ServletUrl + "/QvAPI_GeneralWebTreatment".
  std::string TreatmentUrl(std::string_view servlet = "qvservlet") const;
  // The test PKI; null without TLS.
  const TestPki* Pki() const;
  const std::string& SignatureIdentifier() const;

  // The handler of a server function (exact name); replaces an earlier one.
  void Handle(std::u16string function, Handler handler);
  // The same reply to every call of the function.
  void Serve(std::u16string function, Reply reply);
  // The function's handler now (empty for none), so that a test can put
  // one of its own around it.
  Handler HandlerOf(const std::u16string& function) const;
  // The reply to the GET of the session-opening request (default: a final
  // packet "OK").
  void HandleSessionOpen(SessionOpenHandler handler);
  // An exchange that answers the next request carrying this GUID.
  void AddPending(std::u16string requestGuid, Exchange exchange);
  std::size_t PendingCount() const;

  // Gates hold scripted writes (Exchange::GateAt) until the test opens them.
  void OpenGate(const std::string& name);
  // True once some write has come to the gate (real time, at most `limit`).
  bool AwaitGateReached(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  RequestLog& Log();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::gateway
