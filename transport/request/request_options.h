#pragma once
// The options a request is posted with: the low byte is the method (0 GET,
// 1 POST; a POST's answer has its signature checked), the high byte marks
// the session-opening request.
#include <cstdint>

namespace qv::transport {

using TRequestOptions = std::uint16_t;

inline constexpr TRequestOptions kRequestGet = 0x0000;
inline constexpr TRequestOptions kRequestPost = 0x0001;
inline constexpr TRequestOptions kSessionOpeningRequest = 0x0100;
inline constexpr TRequestOptions kDefaultRequestOptions = kRequestPost;

}  // namespace qv::transport
