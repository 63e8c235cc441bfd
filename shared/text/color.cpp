#include "shared/text/color.h"

namespace qv::shared {

std::uint32_t AdjustColorBrightness(std::uint32_t color, int step) {
  // Beyond a whole component's range every step has the same effect; keeping
  // it there keeps the sums below from overflowing.
  if (step > 255) step = 255;
  if (step < -255) step = -255;
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int component = static_cast<int>((color >> shift) & 0xFF) + step;
    if (component < 0) component = 0;
    if (component > 255) component = 255;
    out |= static_cast<std::uint32_t>(component) << shift;
  }
  return out;
}

}  // namespace qv::shared
