/*
 * Feeds two pieces into one running OpenSSL digest, so no joined copy is built, and spells the
 * result in hex; a failing step throws.
 */
#include "tests/gateway/lib/signature.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace qv::gateway {

std::string Signature(std::string_view identifier, std::string_view bytes) {
  // The deleter frees the context on the throwing path too.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), identifier.data(), identifier.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xA7 becomes "A" and then "7".
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0F]);
  }
  return text;
}

}  // namespace qv::gateway
