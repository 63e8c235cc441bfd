#include "platform/text/case.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace qv::text {
namespace {

TEST(Case, ComparesWithoutRegardToCase) {
  EXPECT_TRUE(EqualsNoCase(u"Software\\Classes", u"SOFTWARE\\classes"));
  EXPECT_TRUE(EqualsNoCase(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
  EXPECT_TRUE(EqualsNoCase("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"));
  EXPECT_FALSE(EqualsNoCase(u"abc", u"abcd"));
  EXPECT_TRUE(CompareNoCase(u"abc", u"ABD") < 0);
  EXPECT_TRUE(CompareNoCase("b", "A") > 0);
  EXPECT_TRUE(CompareNoCase("Key", "kEY") == 0);
  // Ordered as upper case: 'A' (0x41) comes before '_' (0x5F), 'a' would not.
  EXPECT_TRUE(CompareNoCase(u"a", u"_") < 0);
  EXPECT_TRUE(CompareNoCase(u"ab\u00e9", u"AB\u00c9") == 0);
  EXPECT_TRUE(CompareNoCase(u"ab\u00e9", u"AB\u00ca") < 0);
}

TEST(Case, MappingKeepsLength) {
  EXPECT_EQ(ToUpper(u"stra\u00dfe"), u"STRA\u00dfE");  // sharp s has no one-unit capital
  EXPECT_EQ(ToLower("ABC\xC3\x89"), "abc\xC3\xA9");
  EXPECT_EQ(ToUpper(u"\U0001F600a"), u"\U0001F600A");  // surrogate pairs pass through
}

TEST(Case, HashAgreesWithEquality) {
  std::unordered_set<std::u16string, NoCaseHash, NoCaseEqual> set;
  set.insert(u"HKEY_CURRENT_USER");
  EXPECT_EQ(set.count(u"hkey_current_user"), 1u);
  EXPECT_EQ(HashNoCase("Name"), HashNoCase(u"NAME"));
}

}  // namespace
}  // namespace qv::text
