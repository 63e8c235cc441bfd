/*
 * Converts between bytes and line-wrapped Base64 with OpenSSL's block functions, which know
 * nothing of line breaks, so wrapping and unwrapping are done here.
 */
#include "tests/gateway/lib/base64_text.h"

#include <openssl/evp.h>

namespace qv::gateway {

std::string Base64Lines(std::string_view bytes) {
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte: 4 input bytes need 8
  // characters plus 1, and the resize below drops it.
  std::string plain(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(plain.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  plain.resize(static_cast<std::size_t>(n));
  std::string text;
  text.reserve(plain.size() + plain.size() / 76);
  for (std::size_t i = 0; i < plain.size(); i += 76) {
    // The break goes before a line, not after it, so 76 characters get no line feed and 80 become
    // 76, a line feed and 4.
    if (i > 0) text.push_back('\n');
    text.append(plain, i, 76);
  }
  return text;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') plain.push_back(c);
  }
  if (plain.size() % 4 != 0) return std::nullopt;
  std::string out(plain.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes.
  std::size_t length = static_cast<std::size_t>(n);
  // "QQ==" decodes to three bytes, and its two padding characters bring the length down to 1.
  if (!plain.empty() && plain.back() == '=') --length;
  if (plain.size() >= 2 && plain[plain.size() - 2] == '=') --length;
  out.resize(length);
  return out;
}

}  // namespace qv::gateway
