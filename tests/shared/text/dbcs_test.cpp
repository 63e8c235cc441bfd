/*
 * Checks byte-oriented string helpers on UTF-8 text, with some UTF-16 overloads. Positions count
 * from 1, and 0 means not found. The shared sample mixes characters of one, two and three bytes,
 * so that cuts and searches can land inside a character.
 */
#include <gtest/gtest.h>

#include "shared/text/dbcs.h"

namespace qv::shared {
namespace {

// "aé€b": a (1 byte), é (2 bytes), € (3 bytes), b.
const std::string kText = "a\xC3\xA9\xE2\x82\xAC" "b";

TEST(Dbcs, LeadAndTrailBytesFollowWholeCharacters) {
  struct Case {
    std::size_t position;
    bool lead;
    bool trail;
  };
  // Lead is true only for the first byte of a character of several bytes, so "a" and "b" are
  // neither lead nor trail. Position 8 lies past the end and gives false for both.
  const Case cases[] = {{1, false, false}, {2, true, false}, {3, false, true}, {4, true, false},
                        {5, false, true},  {6, false, true}, {7, false, false}, {8, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsDBCSLeadByteAt(kText, c.position), c.lead) << c.position;
    EXPECT_EQ(IsDBCSTrailByteAt(kText, c.position), c.trail) << c.position;
  }
  // A lead byte without its continuation is a character of its own.
  EXPECT_FALSE(IsDBCSLeadByteAt("\xC3", 1));
  EXPECT_FALSE(IsDBCSTrailByteAt("a\xA9", 2));
  EXPECT_TRUE(IsDBCSSystem());
}

TEST(Dbcs, CutsNeverSplitACharacter) {
  struct Case {
    std::size_t bytes;
    std::string expected;
  };
  // A cut inside a character moves back to its start: 5 bytes would end within the one at bytes 4
  // to 6, so only 3 are kept.
  const Case cases[] = {{0, ""}, {1, "a"}, {2, "a"}, {3, "a\xC3\xA9"}, {5, "a\xC3\xA9"},
                        {6, "a\xC3\xA9\xE2\x82\xAC"}, {7, kText}, {100, kText}};
  for (const Case& c : cases) EXPECT_EQ(LeftStrDBCS(kText, c.bytes), c.expected) << c.bytes;
}

TEST(Dbcs, PositionsAreOnCharacterBoundaries) {
  EXPECT_EQ(PosDBCS("b", kText), 7u);
  EXPECT_EQ(PosDBCS("\xE2\x82\xAC", kText), 4u);
  EXPECT_EQ(PosDBCS("\xA9", kText), 0u);  // a continuation byte is no character
  EXPECT_EQ(PosDBCS("", kText), 0u);
  // The first character is the pair D834 DD1E, so its second half at position 2 is skipped and the
  // lone DD1E at 3 is found.
  EXPECT_EQ(PosDBCS(u"\xDD1E", u"\U0001D11E\xDD1E"), 3u);
}

TEST(Dbcs, TrimsRightKeepingALonelyLeadByteWhole) {
  EXPECT_EQ(TrimRightDBCS("ab \t\r\n "), "ab");
  EXPECT_EQ(TrimRightDBCS("a\xC3\xA9  "), "a\xC3\xA9");
  // The lone lead byte claims the first blank as its second byte, so only the last blank is
  // trimmed.
  EXPECT_EQ(TrimRightDBCS("a\xC3  "), "a\xC3 ");
  EXPECT_EQ(TrimRightDBCS("   "), "");
  EXPECT_EQ(TrimRightDBCS(u"x \r\n"), u"x");
}

TEST(Dbcs, CaseMappingKeepsBrokenBytes) {
  EXPECT_EQ(LowerCaseDBCS("\xC3\x89T\xC3\x89 ABC"), "\xC3\xA9t\xC3\xA9 abc");
  EXPECT_EQ(UpperCaseDBCS("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");
  EXPECT_EQ(LowerCaseDBCS("A\xFF" "B\xC3"), "a\xFF" "b\xC3");
  EXPECT_EQ(LowerCaseDBCS(u"\x00C9T"), u"\x00E9t");
}

TEST(Dbcs, ReplacesOneByteNonAlphanumerics) {
  // The two-byte letter stays whole, whereas the blank, dash and dot become underscores. A stray
  // 0xFF counts as a single byte and is replaced as well.
  EXPECT_EQ(ReplaceNonAlphaNumeric("a-b \xC3\xA9.9"), "a_b_\xC3\xA9_9");
  EXPECT_EQ(ReplaceNonAlphaNumeric("\xFF"), "_");
}

}  // namespace
}  // namespace qv::shared
