/*
 * Shifts the bytes of a credential by the characters of a repeating key, forwards to encode and
 * backwards to decode. Both directions run through one function, so they undo each other if given
 * the same key.
 */
#include "transport/settings/credential_scrambler.h"

#include <algorithm>

#include "platform/text/utf.h"
#include "shared/settings/product_settings.h"

namespace qv::transport {
namespace {

// Position p shifts by key[((p + 1) mod 20) - 1]; every twentieth position
// (19, 39, ...) by nothing, and the last byte is never touched.
std::string Shift(std::string_view text, std::string_view key, int direction) {
  // A key of another length is replaced silently in both directions, which also keeps the index
  // below within range.
  if (key.size() != kScramblerKeyLength) key = kDefaultScramblerKey;
  std::string out(text);
  for (std::size_t p = 0; p + 1 < out.size(); ++p) {
    // Position 0 uses key[0], 18 uses key[18], 19 gives -1 and no shift, and 20 uses key[0] again;
    // key[19] is never used.
    const long j = static_cast<long>((p + 1) % kScramblerKeyLength) - 1;
    const int shift = j < 0 ? 0 : static_cast<unsigned char>(key[static_cast<std::size_t>(j)]);
    // The sum wraps at 256, which keeps it reversible: 250 + 10 becomes 4, and 4 - 10 becomes 250.
    out[p] = static_cast<char>(static_cast<unsigned char>(out[p]) + direction * shift);
  }
  return out;
}

}  // namespace

std::string ScramblerKeySetting() {
  const std::string key =
      qv::text::Utf16ToUtf8(shared::ReadProductRegValue(u"WEB", u"CredentialScramblerKey", u""));
  const bool ascii = std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7F; });
  if (key.size() != kScramblerKeyLength || !ascii) return std::string(kDefaultScramblerKey);
  return key;
}

std::string EncodeCredential(std::string_view text, std::string_view key) { return Shift(text, key, +1); }

std::string DecodeCredential(std::string_view stored, std::string_view key) { return Shift(stored, key, -1); }

}  // namespace qv::transport
