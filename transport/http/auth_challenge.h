#pragma once
// Authentication challenges (WWW-Authenticate, Proxy-Authenticate) and the
// Authorization values that answer them. The component answers Basic and
// Digest itself and hands NTLM to the transfer library; it never offers
// Negotiate or Passport, which would log on with the account's own
// credentials instead of the ones the owner supplies.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/types.h"

namespace qv::transport {

// Scheme numbers of the authentication calls.
constexpr DWORD kAuthSchemeBasic = 1;
constexpr DWORD kAuthSchemeNtlm = 2;
constexpr DWORD kAuthSchemePassport = 4;
constexpr DWORD kAuthSchemeDigest = 8;
constexpr DWORD kAuthSchemeNegotiate = 16;

// Targets.
constexpr DWORD kAuthTargetServer = 0;
constexpr DWORD kAuthTargetProxy = 1;

struct AuthChallenge {
  std::string scheme;                         // as sent, e.g. "Digest"
  std::map<std::string, std::string> params;  // names in lower case, values unquoted
  std::string token;                          // a bare token68 value (NTLM, Negotiate)

  std::string Param(std::string_view name) const;
};

// Every challenge in the header values (one value may hold several,
// separated by commas).
std::vector<AuthChallenge> ParseChallenges(const std::vector<std::string>& headerValues);

// The scheme number of a scheme name; 0 for schemes without one.
DWORD AuthSchemeNumber(std::string_view scheme);

struct SchemeChoice {
  DWORD scheme = 0;
  // False when the server named no scheme at all (the choice is then NTLM).
  bool named = false;
};

// NTLM, then Digest, then the first scheme the server named that can be
// answered, then the first scheme it named; NTLM when it named none.
SchemeChoice ChooseAuthScheme(const std::vector<AuthChallenge>& challenges);

// "Basic " + Base64 of the UTF-8 text user ":" password.
std::string BasicAuthorization(std::u16string_view user, std::u16string_view password);

struct DigestRequest {
  std::string method;  // "POST", "CONNECT", ...
  std::string uri;     // request target ("host:port" for CONNECT)
  std::string cnonce;  // client nonce, random per answer
  std::uint32_t nonceCount = 1;
};

// The Digest answer (MD5, MD5-sess, SHA-256, SHA-256-sess; qop "auth" or
// none); nothing for an algorithm or quality of protection it cannot give,
// or for a challenge with a control character in any value.
std::optional<std::string> DigestAuthorization(const AuthChallenge& challenge, const DigestRequest& request,
                                               std::u16string_view user, std::u16string_view password);

}  // namespace qv::transport
