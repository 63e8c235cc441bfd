/*
 * Fills buffers from OpenSSL's RAND_bytes; RandomBytes turns a failure of FillRandom into an
 * exception.
 */
#include "platform/crypto/random.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace qv::crypto {

bool FillRandom(std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // RAND_bytes takes an int length, so larger buffers are filled in pieces.
    const std::size_t chunk = std::min<std::size_t>(buffer.size() - done, INT_MAX);
    if (RAND_bytes(buffer.data() + done, static_cast<int>(chunk)) != 1) {
      // Clears the whole buffer, including pieces already filled.
      OPENSSL_cleanse(buffer.data(), buffer.size());
      return false;
    }
    done += chunk;
  }
  return true;
}

std::vector<std::uint8_t> RandomBytes(std::size_t count) {
  std::vector<std::uint8_t> out(count);
  if (!FillRandom(out)) throw std::runtime_error("the random generator failed");
  return out;
}

}  // namespace qv::crypto
