#pragma once
// What the gateway received, for assertions: every request in arrival
// order, with its decoded record and what the gateway made of it.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/gateway/lib/call.h"
#include "tests/gateway/lib/exchange.h"

namespace qv::gateway {

enum class SignatureCheck {
  kNotChecked,  // not a POST to the gateway path
  kValid,
  kMissing,
  kWrong,  // logged as a signature failure
};

enum class Outcome {
  kAnswered,           // a handler's reply
  kPending,            // an exchange waiting under the request GUID
  kNoHandler,          // no handler for the function: an error answer
  kKeptAnswer,         // the same request again, or a poll of it: the answer kept under its GUID
  kUnknownRequest,     // a poll of a request never read: an error record
  kNeverRead,          // came on a connection given up as idle: closed unanswered
  kHandlerFailed,      // the handler threw: HTTP 500
  kSessionOpen,        // GET of a servlet
  kHead,               // HEAD: headers only
  kAuthRefused,        // 401 with challenges
  kSignatureRefused,   // 403 for a missing or wrong X-QV-ID
  kUndecodable,        // 400: not a request record
  kNotFound,           // 404: not a gateway path
};

struct GatewayRequest {
  std::size_t index = 0;
  std::string method;
  std::string target;  // as on the request line
  std::string path;
  HeaderList headers;
  // The request text part of the body: all of it, unless X-QV-Content-Length
  // marks an upload, whose file bytes are in fileData.
  std::string body;
  std::string fileData;
  bool tls = false;
  std::string clientCertificate;  // common name of the client's certificate
  SignatureCheck signature = SignatureCheck::kNotChecked;
  std::optional<Call> call;
  std::string decodeError;
  Outcome outcome = Outcome::kNotFound;
  int status = 0;

  // First value of a header (any letter case in the name); empty.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // The path segment after "/servlet/", e.g. "qvservlet"; empty.
  std::string Servlet() const;
  std::u16string Function() const { return call ? call->function : std::u16string(); }
};

class RequestLog {
 public:
  void Add(GatewayRequest request);
  std::vector<GatewayRequest> Requests() const;
  std::size_t Size() const;
  // Blocks (real time, at most `limit`) until at least n requests arrived.
  bool WaitForSize(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<GatewayRequest> requests_;
  std::size_t next_ = 0;
};

}  // namespace qv::gateway
