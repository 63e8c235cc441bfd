/*
 * Feeds identifier and body to one digest in turn, which gives the hash of their concatenation
 * without building a joined copy.
 */
#include "transport/wire/body_signature.h"

#include "platform/crypto/digest.h"
#include "platform/crypto/hex.h"
#include "platform/text/utf.h"

namespace qv::transport {

std::string BodySignature(std::u16string_view identifier, std::string_view body) {
  crypto::Digest digest(crypto::DigestAlgorithm::kSha256);
  digest.Update(text::Utf16ToUtf8(identifier));
  digest.Update(body);
  return crypto::HexEncode(digest.Final(), crypto::HexCase::kUpper);
}

}  // namespace qv::transport
