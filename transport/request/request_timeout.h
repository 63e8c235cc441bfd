#pragma once
// The time a request gives the HTTP component: twice its time-out setting,
// in milliseconds. Settings are read from outside, so a large one must not
// wrap around into a short time-out: it is computed in 64 bits and held
// below INFINITE (which the component does not take as "no limit").
#include <algorithm>
#include <cstdint>

#include "platform/automation/types.h"

namespace qv::transport {

inline constexpr DWORD kLongestRequestTimeoutMs = 0xFFFFFFFEu;

constexpr DWORD RequestTimeoutMs(std::int64_t seconds) {
  if (seconds <= 0) return 0;
  const std::int64_t ms = std::min<std::int64_t>(seconds, std::int64_t{kLongestRequestTimeoutMs} / 2000 + 1) * 2000;
  return static_cast<DWORD>(std::min<std::int64_t>(ms, kLongestRequestTimeoutMs));
}

}  // namespace qv::transport
