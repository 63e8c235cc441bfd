#include "client/core/project/cache_keys.h"

#include <cstdint>

#include "platform/text/case.h"

std::size_t cbstr_hash::operator()(const CBstr& key) const {
  std::uint32_t h = 0;
  for (char16_t c : key.View()) h = h * 5 + qv::text::ToUpper(c);
  return h;
}

std::size_t cbstr_key_hash::operator()(const CBstr& key) const {
  // Folding ASCII letters alone is enough: keys are equal exactly when they
  // differ in nothing but the case of ASCII letters.
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ key.View().size();
  for (char16_t c : key.View()) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    h = (h ^ c) * 0x100000001B3ull;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}
