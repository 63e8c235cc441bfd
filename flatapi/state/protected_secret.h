#pragma once
// A secret the flat API must keep for later (the session's password, used
// again by second connections): held only in the user's protected form,
// never in clear, and registered with the log masker while held so that no
// log line shows it. Wipe forgets it and overwrites what was held.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flatapi/state/clear_text.h"
#include "shared/log/log_secrets.h"

namespace qv::flatapi {

class ProtectedSecret {
 public:
  ProtectedSecret() = default;
  ProtectedSecret(const ProtectedSecret&) = delete;
  ProtectedSecret& operator=(const ProtectedSecret&) = delete;
  ~ProtectedSecret() { Wipe(); }

  // Replaces what is held. False (and nothing held) when the user's data
  // protection cannot be used.
  bool Set(std::string_view clear);
  // The clear text for the one call that needs it, overwritten when it goes
  // out of scope; empty when nothing is held or it cannot be undone.
  ClearText Reveal() const;
  bool Empty() const { return protected_.empty(); }
  // The protected bytes as held (for tests that check no clear copy stays).
  const std::vector<std::uint8_t>& Held() const { return protected_; }
  void Wipe();

 private:
  std::vector<std::uint8_t> protected_;
  qv::shared::LogSecrets registered_;
};

}  // namespace qv::flatapi
