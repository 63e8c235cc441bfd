/*
 * Turns credentials into two reversible text forms. Each scrambler is a pair of overloads: one
 * fetches the module setting, and for the seeded form the clock, and the other computes from its
 * arguments alone, so equal arguments give equal text.
 */
#include "client/core/module/password_scramble.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "client/core/module/module_settings.h"
#include "platform/system/clock.h"
#include "platform/text/utf.h"

void ObfuscatePassword(WideArg text, CBstr& out, bool on) {
  if (!on) {
    out = CBstr();
    return;
  }
  out = ObfuscatePassword(text.View(), qv::core::Settings().obfuscationKey);
}

std::u16string ObfuscatePassword(std::u16string_view text, std::string_view key) {
  std::u16string out = u"OBFUSCATED";
  const std::string bytes = qv::text::Utf16ToUtf8(text);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Sums vary in length, hence the "!" after each: "A" (65) under the key character "k" (107)
    // gives "172!". The unsigned casts keep bytes from 0x80 up positive.
    const unsigned sum = static_cast<unsigned char>(bytes[i]) +
                         (key.empty() ? 0u : static_cast<unsigned char>(key[i % key.size()]));
    for (char c : std::to_string(sum)) out += static_cast<char16_t>(c);
    out += u'!';
  }
  return out;
}

std::string ScramblePassword(const char* text) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(qv::sys::SystemClock().WallNow().time_since_epoch()).count();
  return ScramblePassword(text, static_cast<DWORD>(seconds), qv::core::Settings().scrambleFeedback);
}

std::string ScramblePassword(const char* text, DWORD seconds, DWORD feedback) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // A state of 0 would stay 0 and flip nothing. Seed 0 therefore runs as 1, and the last seed byte
  // below is taken from state so that the text carries the 1 too.
  std::uint32_t state = seconds != 0 ? seconds : 1;
  std::string bytes;
  bytes += static_cast<char>(seconds >> 24);
  bytes += static_cast<char>(seconds >> 16);
  bytes += static_cast<char>(seconds >> 8);
  bytes += static_cast<char>(state);
  for (const char* p = text; p && *p; ++p) {
    auto x = static_cast<std::uint8_t>(*p);
    for (int n = 7; n >= 0; --n) {
      // The low bit of state decides both whether bit n is flipped and whether feedback is mixed
      // in. The text never enters state, so the same steps over the result restore it.
      const bool odd = (state & 1u) != 0;
      if (odd) x ^= static_cast<std::uint8_t>(1u << n);
      state = (state >> 1) ^ (odd ? feedback : 0u);
    }
    bytes += static_cast<char>(x);
  }
  std::string out;
  out.reserve(bytes.size() * 2 + 1);
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  if (text && *text == '\0') out += 'e';
  return out;
}
