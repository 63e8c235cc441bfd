#pragma once
// Colours are 32-bit values $BBGGRR (blue in the high byte of the three).
#include <cstdint>

namespace qv::shared {

// Each of red, green and blue plus the step, limited to 0..255.
std::uint32_t AdjustColorBrightness(std::uint32_t color, int step);

}  // namespace qv::shared
