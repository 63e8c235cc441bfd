/*
 * Splits authentication header values into challenges, picks the scheme to answer and builds the
 * Basic and Digest answers. ParseChallenges gathers the results of ParseOne, whose reading helpers
 * all advance one shared index by reference. Parameter names are lowered when stored and again in
 * Param, so lookups ignore case. DigestAuthorization takes its realm, nonce and options from a
 * parsed challenge, and its nonce count and client nonce from the caller. Nothing is remembered
 * between calls.
 */
#include "transport/http/auth_challenge.h"

#include <cctype>

#include "platform/crypto/base64.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/hex.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace qv::transport {

namespace {

bool IsTokenChar(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

void SkipBlanks(std::string_view text, std::size_t& i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
}

// Returns an empty string and leaves i where it was when no token starts there; ParseOne relies on
// this to notice a missing scheme or parameter name.
std::string ReadToken(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  while (i < text.size() && IsTokenChar(text[i])) ++i;
  return std::string(text.substr(start, i - start));
}

// A quoted string with backslash escapes; i is at the opening quote.
std::string ReadQuoted(std::string_view text, std::size_t& i) {
  std::string out;
  ++i;
  while (i < text.size() && text[i] != '"') {
    // The character after a backslash is taken literally, so \" does not end the string. A
    // backslash that is the last character of the text has nothing to escape and is kept.
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out.push_back(text[i++]);
  }
  // Steps over the closing quote. When the quote is missing, the value runs to the end of the text
  // and i must stay there.
  if (i < text.size()) ++i;
  return out;
}

// "=" is left out because ParseOne counts it separately, as padding that may stand only at the
// end.
bool IsToken68Char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == '+' ||
         c == '/';
}

// Each pass of the outer loop consumes at least one character, so malformed input cannot stall it.
// Commas between challenges are skipped at the top.
void ParseOne(std::string_view value, std::vector<AuthChallenge>& out) {
  std::size_t i = 0;
  const std::size_t n = value.size();
  while (i < n) {
    SkipBlanks(value, i);
    if (i < n && value[i] == ',') {
      ++i;
      continue;
    }
    AuthChallenge challenge;
    challenge.scheme = ReadToken(value, i);
    if (challenge.scheme.empty()) {
      ++i;  // a character that starts nothing
      continue;
    }
    SkipBlanks(value, i);
    // A token68 ("NTLM TlRMTVNT...", "Negotiate YII=="): the whole rest of
    // the challenge, possibly ending in "=" padding.
    std::size_t end = i;
    while (end < n && IsToken68Char(value[end])) ++end;
    std::size_t padded = end;
    while (padded < n && value[padded] == '=') ++padded;
    std::size_t after = padded;
    SkipBlanks(value, after);
    // The run counts as a token only if a comma or the end follows it. In `Digest realm="x"` the
    // run "realm" and its "=" are followed by a quote, so i stays put and the text is read again
    // as parameters. A bare "Negotiate" has an empty run and ends up with neither token nor
    // parameters.
    if (end > i && (after >= n || value[after] == ',')) {
      challenge.token = std::string(value.substr(i, padded - i));
      i = after;
      out.push_back(std::move(challenge));
      continue;
    }
    // Parameters, until a token that is not followed by "=": the next scheme.
    while (i < n) {
      // A name must be followed by "=" to be a parameter. In `Digest realm="a", Basic realm="b"`
      // the word "Basic" is followed by "r", so i goes back to mark and the outer loop reads
      // "Basic" as a scheme.
      SkipBlanks(value, i);
      const std::size_t mark = i;
      const std::string name = ReadToken(value, i);
      std::size_t equals = i;
      SkipBlanks(value, equals);
      if (name.empty() || equals >= n || value[equals] != '=') {
        i = mark;
        break;
      }
      i = equals + 1;
      SkipBlanks(value, i);
      std::string paramValue = (i < n && value[i] == '"') ? ReadQuoted(value, i) : ReadToken(value, i);
      // A name that occurs twice in one challenge keeps its last value.
      challenge.params[text::ToLower(name)] = std::move(paramValue);
      SkipBlanks(value, i);
      if (i < n && value[i] == ',') {
        ++i;
      } else {
        break;
      }
    }
    out.push_back(std::move(challenge));
  }
}

// A CR or LF in a value the server chose would end the Authorization
// header line early and let the server write headers of its own into our
// request; no legitimate challenge holds control characters.
bool HasControlCharacter(std::string_view value) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
  // would be taken for control characters. Tab counts as one too.
  for (char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

std::string HexOf(std::span<const std::uint8_t> bytes) { return crypto::HexEncode(bytes, crypto::HexCase::kLower); }

}  // namespace

// An absent parameter and one with an empty value look the same to the caller.
std::string AuthChallenge::Param(std::string_view name) const {
  const auto it = params.find(text::ToLower(name));
  return it == params.end() ? std::string() : it->second;
}

std::vector<AuthChallenge> ParseChallenges(const std::vector<std::string>& headerValues) {
  std::vector<AuthChallenge> out;
  for (const std::string& value : headerValues) ParseOne(value, out);
  return out;
}

DWORD AuthSchemeNumber(std::string_view scheme) {
  if (text::EqualsNoCase(scheme, "Basic")) return kAuthSchemeBasic;
  if (text::EqualsNoCase(scheme, "NTLM")) return kAuthSchemeNtlm;
  if (text::EqualsNoCase(scheme, "Passport1.4")) return kAuthSchemePassport;
  if (text::EqualsNoCase(scheme, "Digest")) return kAuthSchemeDigest;
  if (text::EqualsNoCase(scheme, "Negotiate")) return kAuthSchemeNegotiate;
  return 0;
}

// The scheme numbers are single bits, so the offers can be combined: Basic and Digest give 1 | 8 =
// 9, where the NTLM bit 2 is clear and the Digest bit 8 is set, so Digest wins whatever the header
// order. If the last fallback meets a scheme without a number, the result is scheme 0 with named
// still true.
SchemeChoice ChooseAuthScheme(const std::vector<AuthChallenge>& challenges) {
  if (challenges.empty()) return SchemeChoice{kAuthSchemeNtlm, false};
  DWORD offered = 0;
  for (const AuthChallenge& c : challenges) offered |= AuthSchemeNumber(c.scheme);
  for (DWORD preferred : {kAuthSchemeNtlm, kAuthSchemeDigest}) {
    if (offered & preferred) return SchemeChoice{preferred, true};
  }
  for (const AuthChallenge& c : challenges) {
    if (AuthSchemeNumber(c.scheme) == kAuthSchemeBasic) return SchemeChoice{kAuthSchemeBasic, true};
  }
  return SchemeChoice{AuthSchemeNumber(challenges.front().scheme), true};
}

// For user "a" and password "b" the encoded text is "a:b", which gives "Basic YTpi".
std::string BasicAuthorization(std::u16string_view user, std::u16string_view password) {
  const std::string pair = text::Utf16ToUtf8(user) + ":" + text::Utf16ToUtf8(password);
  return "Basic " + crypto::Base64Encode(std::span<const std::uint8_t>(
                        reinterpret_cast<const std::uint8_t*>(pair.data()), pair.size()));
}

std::optional<std::string> DigestAuthorization(const AuthChallenge& challenge, const DigestRequest& request,
                                               std::u16string_view user, std::u16string_view password) {
  // Checks every value, including those that are not echoed. Names need no check, as ReadToken
  // accepts no control characters.
  for (const auto& [name, value] : challenge.params)
    if (HasControlCharacter(value)) return std::nullopt;
  std::string algorithm = challenge.Param("algorithm");
  if (algorithm.empty()) algorithm = "MD5";
  // The upper-case copy serves the comparison; the answer repeats the algorithm in the server's
  // own spelling, or MD5 if it sent none.
  const std::string upper = text::ToUpper(algorithm);
  bool sha256 = false;
  bool session = false;
  if (upper == "MD5") {
  } else if (upper == "MD5-SESS") {
    session = true;
  } else if (upper == "SHA-256") {
    sha256 = true;
  } else if (upper == "SHA-256-SESS") {
    sha256 = true;
    session = true;
  } else {
    return std::nullopt;
  }
  // Returns lower-case hex. The later hashes take this text as input, not the raw digest bytes, so
  // its letter case affects the final response.
  auto hash = [sha256](std::string_view text) {
    if (sha256) {
      const auto d = crypto::Sha256(text);
      return HexOf(d);
    }
    const auto d = crypto::Md5(text);
    return HexOf(d);
  };

  const std::string qopOffered = challenge.Param("qop");
  bool useQop = false;
  if (!qopOffered.empty()) {
    std::size_t start = 0;
    // qop is a comma-separated list: "auth-int, auth" yields "auth-int" and, once trimmed, "auth",
    // which sets useQop. The last piece sets start to size + 1, which ends the loop.
    while (start <= qopOffered.size()) {
      std::size_t end = qopOffered.find(',', start);
      if (end == std::string::npos) end = qopOffered.size();
      std::string option(qopOffered.substr(start, end - start));
      while (!option.empty() && option.front() == ' ') option.erase(option.begin());
      while (!option.empty() && option.back() == ' ') option.pop_back();
      if (text::EqualsNoCase(option, "auth")) useQop = true;
      start = end + 1;
    }
    if (!useQop) return std::nullopt;  // only auth-int offered
  }

  const std::string realm = challenge.Param("realm");
  const std::string nonce = challenge.Param("nonce");
  const std::string userText = text::Utf16ToUtf8(user);
  // Eight hex digits and the terminator: a count of 1 becomes "00000001". The same text goes into
  // the hash and into the header, where the two must agree.
  char nc[9];
  std::snprintf(nc, sizeof nc, "%08x", request.nonceCount);

  std::string ha1 = hash(userText + ":" + realm + ":" + text::Utf16ToUtf8(password));
  // The session variants hash the first result again together with both nonces, which ties it to
  // this nonce pair.
  if (session) ha1 = hash(ha1 + ":" + nonce + ":" + request.cnonce);
  const std::string ha2 = hash(request.method + ":" + request.uri);
  const std::string response = useQop ? hash(ha1 + ":" + nonce + ":" + nc + ":" + request.cnonce + ":auth:" + ha2)
                                      : hash(ha1 + ":" + nonce + ":" + ha2);

  // Puts back the escapes that ReadQuoted removed: a realm held as a"b is sent as "a\"b". The
  // hashes above use the unescaped form.
  auto quoted = [](std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
    return out;
  };
  std::string header = "Digest username=" + quoted(userText) + ", realm=" + quoted(realm) +
                       ", nonce=" + quoted(nonce) + ", uri=" + quoted(request.uri) + ", algorithm=" + algorithm +
                       ", response=" + quoted(response);
  const std::string opaque = challenge.Param("opaque");
  if (!opaque.empty()) header += ", opaque=" + quoted(opaque);
  if (useQop) header += std::string(", qop=auth, nc=") + nc + ", cnonce=" + quoted(request.cnonce);
  return header;
}

}  // namespace qv::transport
