#include "client/core/module/password_scramble.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "client/core/module/module_settings.h"
#include "platform/system/fake_clock.h"

namespace {

// The letters follow each other, so equal text bytes give sums that rise by one, and each sum
// shows which key byte was used.
constexpr std::string_view kKey = "ABCDEFGHIJKLMNOPQRST";  // 'A' is 65

TEST(ObfuscatePassword, AddsTheKeyToEachUtf8Byte) {
  struct Case {
    std::u16string text;
    std::u16string expected;
  } cases[] = {
      {u"", u"OBFUSCATED"},
      {u"ab", u"OBFUSCATED162!164!"},                 // 97+65, 98+66
      {u"\u00e9", u"OBFUSCATED260!235!"},             // C3 A9: 195+65, 169+66
      {u"\u20ac", u"OBFUSCATED291!196!239!"},         // E2 82 AC: 226+65, 130+66, 172+67
      {std::u16string(21, u'a'), u"OBFUSCATED162!163!164!165!166!167!168!169!170!171!172!173!174!175!176!177!178!179!"
                                 u"180!181!162!"},  // the key starts over after 20 bytes
  };
  // For the 21 letters the sums run from 97+65=162 to 97+84=181, and the last one is 162 again.
  for (const Case& c : cases) EXPECT_EQ(ObfuscatePassword(c.text, kKey), c.expected);
}

TEST(ObfuscatePassword, SwitchOffEmptiesTheOutput) {
  // The text left in the output shows that switching off clears it instead of leaving it alone.
  CBstr out(u"left over");
  ObfuscatePassword(u"secret", out, false);
  EXPECT_EQ(out.Str(), u"");
}

TEST(ObfuscatePassword, UsesTheKeyOfTheModuleSettings) {
  qv::core::ModuleSettings& settings = qv::core::Settings();
  // The settings object outlives this test, so its key is saved here and put back before the
  // check.
  const std::string previous = settings.obfuscationKey;
  settings.obfuscationKey = std::string(kKey);
  CBstr out;
  ObfuscatePassword(u"ab", out, true);
  settings.obfuscationKey = previous;
  EXPECT_EQ(out.Str(), u"OBFUSCATED162!164!");
}

// The output is eight hex digits for the start state, then two digits for each byte. In the first
// row the byte 01 with bit 6 flipped is 41, which gives 00000002 and 41. An empty text adds a
// single 'e', a null one adds nothing.
TEST(ScramblePassword, SeedThenScrambledBytes) {
  struct Case {
    const char* text;
    DWORD seconds;
    DWORD feedback;
    std::string expected;
  } cases[] = {
      // State 2: the first round flips nothing, the second flips bit 6;
      // the feedback then only moves a bit down that never reaches bit 0.
      {"\x01", 2, 0x80000000u, "0000000241"},
      {"", 0x12345678, 0x80200003u, "12345678e"},
      {nullptr, 0x12345678, 0x80200003u, "12345678"},
      // Time 0 runs the scrambler from state 1, written as the fourth byte.
      {"", 0, 0x80200003u, "00000001e"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScramblePassword(c.text, c.seconds, c.feedback), c.expected);
}

TEST(ScramblePassword, LengthAndDigits) {
  const std::string out = ScramblePassword("password", 1700000000u, 0x80200003u);
  EXPECT_EQ(out.size(), 8u + 2 * 8);
  EXPECT_EQ(out.find_first_not_of("0123456789abcdef"), std::string::npos);
  // 1700000000 is 6553f100 in hex, so the time can be read back from the front.
  EXPECT_EQ(out.substr(0, 8), "6553f100");
  EXPECT_NE(out.substr(8), "70617373776f7264") << "the bytes must not be the clear text";
}

TEST(ScramblePassword, CallsInDifferentSecondsDiffer) {
  // Without a time argument the current second is used. The fake clock moves it on by exactly one,
  // so the test needs no waiting.
  qv::sys::FakeClock clock;
  qv::sys::ScopedSystemClock use(clock);
  const std::string first = ScramblePassword("");
  clock.Advance(std::chrono::seconds(1));
  const std::string second = ScramblePassword("");
  EXPECT_EQ(first.size(), 9u);
  EXPECT_EQ(first.back(), 'e');
  EXPECT_NE(first, second);
}

}  // namespace
