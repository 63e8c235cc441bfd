/*
 * Checks the digests, the CRC and the hex conversion against known values. Each digest is computed
 * in one call, byte by byte, and again with the same object after Final, and all three must agree.
 * The CRC is also continued from one half of the input to the other. Hex text is decoded strictly,
 * so a wrong character or length gives no value.
 */
#include <gtest/gtest.h>

#include "platform/crypto/crc32.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/hex.h"

namespace {

using qv::crypto::DigestAlgorithm;
using qv::crypto::HexEncode;

// Takes a span, so the results of the one-shot functions and of Final are turned into text the
// same way.
std::string Hex(std::span<const std::uint8_t> bytes) { return HexEncode(bytes); }

struct KnownDigest {
  DigestAlgorithm algorithm;
  const char* input;
  const char* hex;
};

// The empty inputs test padding alone. The long one has 56 bytes: with the end marker and the
// 8-byte length it no longer fits one block of 64, so the padding runs into a second.
const KnownDigest kKnown[] = {
    {DigestAlgorithm::kMd5, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {DigestAlgorithm::kMd5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {DigestAlgorithm::kSha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {DigestAlgorithm::kSha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {DigestAlgorithm::kSha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {DigestAlgorithm::kSha256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
};

std::string OneShot(DigestAlgorithm algorithm, std::string_view input) {
  switch (algorithm) {
    case DigestAlgorithm::kMd5: return Hex(qv::crypto::Md5(input));
    case DigestAlgorithm::kSha1: return Hex(qv::crypto::Sha1(input));
    case DigestAlgorithm::kSha256: return Hex(qv::crypto::Sha256(input));
  }
  // Reached only for a value outside the enumeration; an empty text matches none of the known
  // digests.
  return {};
}

TEST(Digest, KnownValuesOneShotAndInPieces) {
  for (const KnownDigest& k : kKnown) {
    const std::string_view input(k.input);
    EXPECT_EQ(OneShot(k.algorithm, input), k.hex) << k.input;
    // Fed byte by byte, the result is the same; Final starts over.
    qv::crypto::Digest d(k.algorithm);
    // For an empty input the loop never runs, so Final is tried on a digest that was fed nothing.
    for (char c : input) d.Update(std::string_view(&c, 1));
    EXPECT_EQ(Hex(d.Final()), k.hex) << k.input;
    // The same object is used again, so any state left over from the first round would change the
    // result.
    d.Update(input);
    EXPECT_EQ(Hex(d.Final()), k.hex) << "after restart: " << k.input;
  }
}

TEST(Digest, SizesMatchTheAlgorithms) {
  EXPECT_EQ(qv::crypto::DigestSize(DigestAlgorithm::kMd5), 16u);
  EXPECT_EQ(qv::crypto::DigestSize(DigestAlgorithm::kSha1), 20u);
  EXPECT_EQ(qv::crypto::DigestSize(DigestAlgorithm::kSha256), 32u);
}

TEST(Crc32, KnownValuesAndContinuation) {
  struct Case {
    const char* input;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000u},
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases) {
    const std::string_view s(c.input);
    EXPECT_EQ(qv::crypto::Crc32(s), c.crc) << c.input;
    const std::size_t half = s.size() / 2;
    // The CRC of the first half is the start value for the second: "abc" is split into "a" and
    // "bc".
    EXPECT_EQ(qv::crypto::Crc32(s.substr(half), qv::crypto::Crc32(s.substr(0, half))), c.crc) << c.input;
  }
}

TEST(Hex, EncodeInBothCasesAndDecodeStrictly) {
  // 0x00 and 0x0F show that leading zeros are kept, so each byte gives two digits.
  const std::uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(HexEncode(bytes), "000fa5ff");
  EXPECT_EQ(HexEncode(bytes, qv::crypto::HexCase::kUpper), "000FA5FF");
  EXPECT_EQ(qv::crypto::HexEncodeWide(bytes, qv::crypto::HexCase::kUpper), u"000FA5FF");

  struct Case {
    const char* text;
    // nullopt means refused, which differs from the empty vector that an empty text decodes to.
    std::optional<std::vector<std::uint8_t>> bytes;
  };
  const Case cases[] = {
      {"", std::vector<std::uint8_t>{}},
      {"000fA5Ff", std::vector<std::uint8_t>{0x00, 0x0F, 0xA5, 0xFF}},
      {"abc", std::nullopt},   // odd length
      {"0g", std::nullopt},    // not a digit
      {"-1", std::nullopt},
      {" 01", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::crypto::HexDecode(std::string_view(c.text)), c.bytes) << c.text;
  }
  // The low byte of U+0130 is 0x30, the digit 0, so a decoder that cut characters to a byte would
  // accept this as 0A.
  EXPECT_EQ(qv::crypto::HexDecode(std::u16string_view(u"\u0130A")), std::nullopt);  // wide non-ASCII
}

}  // namespace
