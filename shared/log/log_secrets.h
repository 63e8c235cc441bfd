#pragma once
// Secrets the code knows by value (a session token handed out by the
// server, a password it was given), so that the log masker hides them
// wherever they appear, whatever name stands before them.
//
// The set is process-wide and bounded: a value registered twice is kept
// until it has been forgotten twice, and when the set is full the value
// registered longest ago makes room. Secrets shorter than 4 characters are
// not kept (masking them by value would hide ordinary text); the masker's
// name-based net still covers them.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include "platform/locks/ranked.h"

namespace qv::shared {

inline constexpr std::size_t kLogSecretLimit = 512;

void RegisterLogSecret(std::string_view secret);
void RegisterLogSecret(std::u16string_view secret);
void ForgetLogSecret(std::string_view secret);
void ForgetLogSecret(std::u16string_view secret);

// Number of distinct values registered now.
std::size_t LogSecretCount();

// Calls `visit` with every form of every registered value (as it is, and
// escaped once and twice as a quoted record value), longest first, while
// holding the set's lock (the visitor must not register or forget).
template <class Visit>
void ForEachLogSecret(Visit&& visit);

// The secrets one owner registered (a session's token, a link's passwords):
// forgotten together when the owner is done with them, and at the latest
// when this object goes.
class LogSecrets {
 public:
  LogSecrets() = default;
  LogSecrets(const LogSecrets&) = delete;
  LogSecrets& operator=(const LogSecrets&) = delete;
  ~LogSecrets();

  void Add(std::string_view secret);
  void Add(std::u16string_view secret);
  void ForgetAll();

 private:
  qv::locks::Mutex mutex_{qv::locks::Rank::kLogSecrets, "log secrets owner"};
  std::vector<std::string> values_;
};

namespace detail {
qv::locks::Mutex& LogSecretMutex();
// The forms, longest first; guarded by LogSecretMutex().
const std::vector<std::string>& LogSecretValues();
}  // namespace detail

template <class Visit>
void ForEachLogSecret(Visit&& visit) {
  std::lock_guard<qv::locks::Mutex> hold(detail::LogSecretMutex());
  for (const std::string& value : detail::LogSecretValues()) visit(value);
}

}  // namespace qv::shared
