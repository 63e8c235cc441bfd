/*
 * Pins the CRC-32 and MD5 helpers to known values. Md5 is used in the order Update, Final,
 * HexDigest, which Md5Of wraps, and Init makes a finished object usable again. The CRC functions
 * and SaltedMd5Hex return an HRESULT, put the result in an out argument and read null as empty
 * text.
 */
#include "client/core/text/digests.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Crc32Strings, NarrowAndWideLowBytesAgree) {
  struct Case {
    const char* narrow;
    const char16_t* wide;
    DWORD crc;
  } cases[] = {
      {"", u"", 0x00000000},
      {"abc", u"abc", 0x352441C2},
      {"123456789", u"123456789", 0xCBF43926},
      {nullptr, nullptr, 0x00000000},
  };
  for (const Case& c : cases) {
    // No case expects a CRC of 1, so a result that was not written shows up even where 0 is
    // expected.
    DWORD narrow = 1;
    DWORD wide = 1;
    EXPECT_EQ(Crc32String(c.narrow, &narrow), S_OK);
    EXPECT_EQ(Crc32WideLowBytes(c.wide, &wide), S_OK);
    EXPECT_EQ(narrow, c.crc) << (c.narrow ? c.narrow : "(null)");
    EXPECT_EQ(wide, c.crc) << (c.narrow ? c.narrow : "(null)");
  }
}

TEST(Crc32Strings, WideFormIgnoresHighBytes) {
  DWORD plain = 0;
  DWORD high = 0;
  Crc32WideLowBytes(u"abc", &plain);
  // U+0161 and U+4E62 have the low bytes 0x61 and 0x62.
  Crc32WideLowBytes(u"\u0161\u4E62c", &high);
  EXPECT_EQ(high, plain);
}

std::string Md5Of(const std::string& text) {
  Md5 md5;
  md5.Update(text.data(), text.size());
  md5.Final();
  return md5.HexDigest();
}

TEST(Md5Digest, KnownDigests) {
  EXPECT_EQ(Md5Of(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Of("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Of("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(Md5Digest, FinalFixesTheDigestUntilInit) {
  Md5 md5;
  EXPECT_EQ(md5.HexDigest(), "");  // nothing before Final
  md5.Update("ab", 2);
  // Two calls check that input split into "ab" and "c" hashes like "abc" in one piece.
  md5.Update("c", 1);
  md5.Final();
  const std::string abc = md5.HexDigest();
  EXPECT_EQ(abc, Md5Of("abc"));
  md5.Update("more", 4);  // ignored once final
  md5.Final();
  EXPECT_EQ(md5.HexDigest(), abc);
  md5.Init();
  EXPECT_EQ(md5.HexDigest(), "");
  md5.Final();
  EXPECT_EQ(md5.HexDigest(), Md5Of(""));
}

TEST(SaltedMd5, IsStableAndSalted) {
  std::string hex;
  ASSERT_EQ(SaltedMd5Hex("customization", &hex), S_OK);
  // Cache files signed by earlier runs are checked against this value: the
  // salt must never change.
  EXPECT_EQ(hex, "38ad93839958c1c30e6bad3afec32f91");
  EXPECT_NE(hex, Md5Of("customization"));

  std::string empty;
  std::string null;
  SaltedMd5Hex("", &empty);
  SaltedMd5Hex(nullptr, &null);
  EXPECT_EQ(empty, null);
  EXPECT_EQ(empty.size(), 32u);
  // The salt is hashed even when there is no text, so the digest differs from the plain MD5 of
  // nothing.
  EXPECT_NE(empty, Md5Of(""));
}

}  // namespace
