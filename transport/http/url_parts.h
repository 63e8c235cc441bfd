#pragma once
// Splitting a URL into the parts the HTTP component keeps, and building the
// URL back from them. Only http and https are known. Parts keep their
// percent escapes as given; composing escapes what may not appear in a URL
// (blanks, control characters, non-ASCII text as UTF-8), so that no part
// can add a line or a header to the request.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/automation/types.h"

namespace qv::transport {

struct UrlParts {
  bool ssl = false;
  std::u16string host;
  int port = 80;
  std::u16string userName;
  std::u16string password;
  std::u16string path;       // from the first "/" up to "?" or "#"
  std::u16string extraInfo;  // from "?" or "#" to the end
};

enum class CrackUrlError {
  kNone,
  kInvalidProtocol,  // no scheme, or a scheme other than http and https
  kInvalidUrl,       // no host, a bad port, characters a host cannot have
  kTooLong,          // a part longer than the component keeps
};

struct CrackUrlResult {
  CrackUrlError error = CrackUrlError::kNone;
  UrlParts parts;
};

// Limits of the parts, in UTF-16 units.
constexpr std::size_t kMaxHostLength = 255;
constexpr std::size_t kMaxUserLength = 127;
constexpr std::size_t kMaxPathLength = 2047;

CrackUrlResult CrackUrl(std::u16string_view url);

// Scheme, host, ":" and the port when it is not the scheme's default, then
// path and extra information (escaped).
std::u16string ComposeUrl(bool ssl, std::u16string_view host, int port, std::u16string_view path,
                          std::u16string_view extraInfo);

// The request target sent on the request line: path (or "/") and extra
// information, escaped, in UTF-8.
std::string RequestTarget(std::u16string_view path, std::u16string_view extraInfo);

// Escapes blanks, control characters, non-ASCII characters (as UTF-8) and
// the characters "<>\"\\^`{|}"; keeps "%" so that existing escapes survive.
std::string EscapeUrlText(std::u16string_view text);

// A non-empty text that does not begin with "?" or "#" gets "?" in front.
std::u16string NormalizeExtraInfo(std::u16string_view extraInfo);

}  // namespace qv::transport
