/*
 * Checks Base64 in both directions. Fixed pairs pin the encoder, narrow and wide, and the places
 * where line separators go. The decoder is held to exact error offsets, with line breaks either
 * refused or skipped. Random data of many lengths then goes through both.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "platform/crypto/base64.h"
#include "platform/crypto/random.h"

namespace {

using qv::crypto::Base64Decode;
using qv::crypto::Base64Encode;
using qv::crypto::Base64LineBreaks;

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesWithPadding) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      {"", ""}, {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {"ABCD", "QUJDRA=="}, {"\xFF\xFE", "//4="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(Bytes(c.bytes)), c.text) << c.text;
    // The expected text is ASCII, so widening it character by character gives the UTF-16 form.
    EXPECT_EQ(qv::crypto::Base64EncodeWide(Bytes(c.bytes)), std::u16string(c.text, c.text + std::strlen(c.text)));
  }
}

TEST(Base64, LinesAreCutWithTheGivenSeparator) {
  const std::vector<std::uint8_t> bytes(100, 0);  // 136 characters
  const std::string text = Base64Encode(bytes, {.lineLength = 76, .lineSeparator = "\n"});
  // 100 bytes are 33 groups of three and one byte over, so 34 groups of four characters. One
  // separator after character 76 makes 137, and the last group ends in padding.
  ASSERT_EQ(text.size(), 137u);
  EXPECT_EQ(text[76], '\n');
  EXPECT_EQ(text.back(), '=');
  const std::string crlf = Base64Encode(bytes, {.lineLength = 76, .lineSeparator = "\r\n"});
  EXPECT_EQ(crlf.substr(76, 2), "\r\n");
  // Exactly one full line: no separator after it.
  EXPECT_EQ(Base64Encode(std::vector<std::uint8_t>(57, 0), {.lineLength = 76}).size(), 76u);
}

TEST(Base64, DecodesStrictlyAndReportsWhereInputIsBad) {
  struct Case {
    const char* text;
    Base64LineBreaks breaks;
    bool ok;
    const char* bytes;      // when ok
    std::size_t errorAt;    // when not ok
  };
  const auto kReject = Base64LineBreaks::kRejected;
  const auto kSkip = Base64LineBreaks::kSkipped;
  // errorAt is the offset of the first character that cannot stand there, or the length of the
  // text when it ends too soon: "QUJ D" gives 3, "QQ" gives 2.
  const Case cases[] = {
      {"", kReject, true, "", 0},
      {"QQ==", kReject, true, "A", 0},
      {"QUI=", kReject, true, "AB", 0},
      {"QUJD", kReject, true, "ABC", 0},
      {"QR==", kReject, true, "A", 0},  // unused low bits are ignored
      {"QUJD\nRA==", kSkip, true, "ABCD", 0},
      {"QUJD\r\nRA==\r\n", kSkip, true, "ABCD", 0},
      {"QUJD\nRA==", kReject, false, "", 4},
      {"QQ", kReject, false, "", 2},         // no padding
      {"QUJDR", kReject, false, "", 5},      // cut group
      {"QQ=", kReject, false, "", 3},        // half the padding
      {"Q===", kReject, false, "", 1},       // padding too early
      {"=QQQ", kReject, false, "", 0},
      {"QQ=A", kReject, false, "", 3},       // data after padding in a group
      {"QQ==QUJD", kReject, false, "", 4},   // data after the padded group
      {"QUJ D", kReject, false, "", 3},
      {"QUJ\xC3\x80", kReject, false, "", 3},
      {"QU-D", kReject, false, "", 2},       // the URL alphabet is not this one
  };
  for (const Case& c : cases) {
    auto r = Base64Decode(std::string_view(c.text), c.breaks);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(r.bytes, Bytes(c.bytes)) << c.text;
    } else {
      // A failed decode hands out no bytes, not even those of the groups before the error.
      EXPECT_TRUE(r.bytes.empty()) << c.text;
      EXPECT_EQ(r.errorOffset, c.errorAt) << c.text;
    }
  }
  // The wide overload has to refuse characters outside ASCII as well.
  EXPECT_FALSE(Base64Decode(std::u16string_view(u"QU\u0100D")).ok);
}

TEST(Base64, RoundTripsEveryLengthAcrossLineBreaks) {
  // The lengths 0 to 199 meet each remainder of three, hence each kind of padding. The longest
  // text has 268 characters and three line breaks.
  for (std::size_t n = 0; n < 200; ++n) {
    const std::vector<std::uint8_t> bytes = qv::crypto::RandomBytes(n);
    const std::string text = Base64Encode(bytes, {.lineLength = 76});
    auto r = Base64Decode(text, Base64LineBreaks::kSkipped);
    ASSERT_TRUE(r.ok) << n;
    EXPECT_EQ(r.bytes, bytes) << n;
  }
}

}  // namespace
