#include "flatapi/state/protected_secret.h"

#include <algorithm>

#include "platform/crypto/protect.h"

namespace qv::flatapi {
namespace {

void Overwrite(std::vector<std::uint8_t>& bytes) {
  volatile std::uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
  bytes.clear();
}

}  // namespace

bool ProtectedSecret::Set(std::string_view clear) {
  Wipe();
  if (clear.empty()) return true;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(clear.data()), clear.size());
  qv::crypto::ProtectResult made = qv::crypto::ProtectData(bytes);
  if (!made.ok()) return false;
  registered_.Add(clear);
  protected_ = std::move(made.data);
  return true;
}

std::string ProtectedSecret::Reveal() const {
  if (protected_.empty()) return {};
  qv::crypto::ProtectResult clear = qv::crypto::UnprotectData(protected_);
  if (!clear.ok()) return {};
  std::string text(clear.data.begin(), clear.data.end());
  Overwrite(clear.data);
  return text;
}

void ProtectedSecret::Wipe() {
  Overwrite(protected_);
  registered_.ForgetAll();
}

}  // namespace qv::flatapi
