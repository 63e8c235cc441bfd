#include "client/core/project/cache_keys.h"

#include <cstdint>

#include "platform/text/case.h"

std::size_t cbstr_hash::operator()(const CBstr& key) const {
  std::uint32_t h = 0;
  for (char16_t c : key.View()) h = h * 5 + qv::text::ToUpper(c);
  return h;
}
