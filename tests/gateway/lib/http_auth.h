#pragma once
// Server and proxy authentication of the gateway: which challenge a request
// without acceptable credentials gets, and whether its credentials are
// acceptable.
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qv::gateway {

enum class AuthScheme {
  kNone,
  kBasic,
  kDigest,  // MD5, qop "auth" (and requests without qop)
  // Challenges given as they are; only an Authorization header equal to
  // `acceptAuthorization` passes (none when that is empty), e.g. the
  // single-sign-on refusal `OAuth realm="zrn"`.
  kCustom,
};

struct AuthPolicy {
  AuthScheme scheme = AuthScheme::kNone;
  std::string user;
  std::string password;
  std::string realm = "qv-gateway";
  std::vector<std::string> customChallenges;
  std::string acceptAuthorization;
};

class Authenticator {
 public:
  explicit Authenticator(AuthPolicy policy);

  bool Required() const { return policy_.scheme != AuthScheme::kNone; }
  // `authorization` is the value of the Authorization (or
  // Proxy-Authorization) header, empty when absent.
  bool Accepts(std::string_view method, std::string_view authorization) const;
  // The values of WWW-Authenticate (or Proxy-Authenticate) for a refusal.
  std::vector<std::string> Challenges();

 private:
  bool AcceptsDigest(std::string_view method, std::string_view fields) const;

  AuthPolicy policy_;
  mutable std::mutex mutex_;
  std::set<std::string> nonces_;
};

// "Basic " + Base64 of user ":" password.
std::string BasicAuthorization(std::string_view user, std::string_view password);
std::string Md5Hex(std::string_view text);

}  // namespace qv::gateway
