/*
 * Issues authentication challenges and checks the credentials sent back, for the Basic, Digest and
 * custom schemes. Basic and custom credentials are compared as whole strings, while a Digest
 * header is split into fields and its response hash recomputed. Digest depends on order:
 * Challenges must first have put a nonce into the set, because AcceptsDigest refuses one it does
 * not find there. The mutex guards that set, the only state that changes after construction.
 */
#include "tests/gateway/lib/http_auth.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace qv::gateway {
namespace {

constexpr std::size_t kMaxNonces = 1024;

std::string Hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

std::string Base64(std::string_view bytes) {
  // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // appends: 5 bytes give 4 * 2 + 1 = 9. The resize below drops the NUL, leaving 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// Parses `name=value` or `name="value"` items separated by commas.
std::map<std::string, std::string> ParseAuthFields(std::string_view text) {
  // Keys are stored in lower case, so lookups must use lower case too. For example, `NC=00000001,
  // nonce="a,b"` gives nc = 00000001 and nonce = a,b, since a comma inside quotes does not end the
  // value. A name that occurs twice keeps its last value.
  std::map<std::string, std::string> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
    const std::size_t nameStart = i;
    while (i < text.size() && text[i] != '=' && text[i] != ',') ++i;
    std::string name(text.substr(nameStart, i - nameStart));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value;
    if (i < text.size() && text[i] == '=') {
      ++i;
      if (i < text.size() && text[i] == '"') {
        ++i;
        while (i < text.size() && text[i] != '"') {
          // Skips the backslash of a quoted pair so that the next character is taken literally; an
          // escaped quote therefore does not end the value.
          if (text[i] == '\\' && i + 1 < text.size()) ++i;
          value.push_back(text[i++]);
        }
        if (i < text.size()) ++i;
      } else {
        while (i < text.size() && text[i] != ',') value.push_back(text[i++]);
        while (!value.empty() && value.back() == ' ') value.pop_back();
      }
    }
    // An item such as `="x"` has no name; its value has been consumed, so the loop still advances,
    // and is dropped.
    if (!name.empty()) fields[name] = value;
  }
  return fields;
}

}  // namespace

// Gives 32 lowercase hex digits for the 16-byte digest, the form in which AcceptsDigest compares
// responses.
std::string Md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 failed");
  }
  return Hex(digest, length);
}

std::string BasicAuthorization(std::string_view user, std::string_view password) {
  std::string pair(user);
  pair += ':';
  pair += password;
  return "Basic " + Base64(pair);
}

Authenticator::Authenticator(AuthPolicy policy) : policy_(std::move(policy)) {}

bool Authenticator::Accepts(std::string_view method, std::string_view authorization) const {
  switch (policy_.scheme) {
    case AuthScheme::kNone:
      return true;
    case AuthScheme::kBasic:
      return authorization == BasicAuthorization(policy_.user, policy_.password);
    case AuthScheme::kDigest:
      // The scheme name matches in any case, and 7 is the length of "Digest " with its space.
      return StartsWithNoCase(authorization, "Digest ") && AcceptsDigest(method, authorization.substr(7));
    case AuthScheme::kCustom:
      // An absent header arrives as an empty string, so without the first test an empty
      // acceptAuthorization would let it pass.
      return !policy_.acceptAuthorization.empty() && authorization == policy_.acceptAuthorization;
  }
  return false;
}

bool Authenticator::AcceptsDigest(std::string_view method, std::string_view text) const {
  const auto fields = ParseAuthFields(text);
  // A missing field reads as empty. A missing qop thus selects the shorter formula, and a missing
  // response cannot equal a 32-digit hash.
  auto field = [&](const char* name) {
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
  };
  {
    // The lock covers just the lookup; the hashing below uses only the policy and local values.
    // The nonce stays in the set, so one challenge can serve several requests.
    std::lock_guard<std::mutex> lock(mutex_);
    if (nonces_.count(field("nonce")) == 0) return false;
  }
  if (field("username") != policy_.user || field("realm") != policy_.realm) return false;
  const std::string ha1 = Md5Hex(policy_.user + ":" + policy_.realm + ":" + policy_.password);
  const std::string ha2 = Md5Hex(std::string(method) + ":" + field("uri"));
  std::string expected;
  if (field("qop").empty()) {
    expected = Md5Hex(ha1 + ":" + field("nonce") + ":" + ha2);
  } else if (field("qop") == "auth") {
    // With qop the hash also covers the client's counter and cnonce, taken exactly as sent.
    expected = Md5Hex(ha1 + ":" + field("nonce") + ":" + field("nc") + ":" + field("cnonce") + ":auth:" + ha2);
  } else {
    return false;
  }
  return expected == field("response");
}

std::vector<std::string> Authenticator::Challenges() {
  switch (policy_.scheme) {
    case AuthScheme::kNone:
      return {};
    case AuthScheme::kBasic:
      return {"Basic realm=\"" + policy_.realm + "\""};
    case AuthScheme::kDigest: {
      unsigned char random[16];
      if (RAND_bytes(random, sizeof random) != 1) throw std::runtime_error("RAND_bytes failed");
      const std::string nonce = Hex(random, sizeof random);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Clearing comes before the insert so that the new nonce survives. With 1024 stored, the
        // next challenge leaves only its own, and a client holding an older one is refused and has
        // to use a fresh challenge.
        if (nonces_.size() >= kMaxNonces) nonces_.clear();
        nonces_.insert(nonce);
      }
      return {"Digest realm=\"" + policy_.realm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + nonce + "\""};
    }
    case AuthScheme::kCustom:
      return policy_.customChallenges;
  }
  return {};
}

}  // namespace qv::gateway
