#pragma once
// Keep-alive times (milliseconds) as the server's login answer gives them.
// The answer is outside input: a time is kept between 0 and a week, and
// a time added to a tick count stops at the largest count rather than
// wrapping into the past.
#include <cstdint>
#include <limits>

namespace qv::transport {

inline constexpr std::int64_t kMaxKeepAliveMs = 7LL * 24 * 60 * 60 * 1000;

constexpr std::int64_t ClampKeepAliveMs(std::int64_t ms) {
  return ms < 0 ? 0 : ms > kMaxKeepAliveMs ? kMaxKeepAliveMs : ms;
}

constexpr std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
  if (b < 0 && a < std::numeric_limits<std::int64_t>::min() - b) return std::numeric_limits<std::int64_t>::min();
  return a + b;
}

}  // namespace qv::transport
