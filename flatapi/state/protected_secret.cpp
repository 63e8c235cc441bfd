/*
 * Keeps a secret as protected bytes and decrypts them anew for each Reveal; replacing, wiping and
 * destroying all pass through Wipe.
 */
#include "flatapi/state/protected_secret.h"

#include <algorithm>
#include <utility>

#include "platform/crypto/protect.h"

namespace qv::flatapi {
namespace {

void Overwrite(std::vector<std::uint8_t>& bytes) {
  // Zeroing comes first, because clear() alone leaves the bytes in the vector's buffer.
  WipeMemory(bytes.data(), bytes.size());
  bytes.clear();
}

}  // namespace

bool ProtectedSecret::Set(std::string_view clear) {
  Wipe();
  if (clear.empty()) return true;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(clear.data()), clear.size());
  qv::crypto::ProtectResult made = qv::crypto::ProtectData(bytes);
  if (!made.ok()) return false;
  // Registration follows successful protection, so a failed Set leaves neither bytes nor a masker
  // entry.
  registered_.Add(clear);
  protected_ = std::move(made.data);
  return true;
}

ClearText ProtectedSecret::Reveal() const {
  if (protected_.empty()) return ClearText();
  qv::crypto::ProtectResult clear = qv::crypto::UnprotectData(protected_);
  if (!clear.ok()) {
    WipeMemory(clear.data.data(), clear.data.size());
    return ClearText();
  }
  return ClearText(std::move(clear.data));
}

void ProtectedSecret::Wipe() {
  Overwrite(protected_);
  registered_.ForgetAll();
}

}  // namespace qv::flatapi
