/*
 * Checks finding titles as whole words and replacing them by pairs of old and new titles. TitlePos
 * counts from 1 and gives 0 for no match. ReplaceAllTitles shows the same first-occurrence rule,
 * so one glued occurrence shields all that follow it.
 */
#include <gtest/gtest.h>

#include "shared/text/title_replacer.h"

namespace qv::shared {
namespace {

TEST(TitlePos, OnlyAFreeStandingFirstOccurrenceCounts) {
  struct Case {
    const char* text;
    const char* title;
    std::size_t pos;
  };
  // A title may be followed by the end of the text, a blank, a tab, a line break or the at sign,
  // but not by a letter or an underscore.
  const Case cases[] = {
      {"Orvalis", "Orvalis", 1},
      {"Use Orvalis now", "Orvalis", 5},
      {"Orvalis@home", "Orvalis", 1},      // 64 still ends a word
      {"OrvalisA Orvalis", "Orvalis", 0},  // a glued first occurrence hides the free one
      {"Orvalis\tx", "Orvalis", 1},
      {"Orvalis\r\n", "Orvalis", 1},
      {"Orvalis_x", "Orvalis", 0},
      {"no title", "Orvalis", 0},
      {"anything", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TitlePos(c.text, c.title), c.pos) << c.text;
  EXPECT_EQ(TitlePos(u"x Orvalis", u"Orvalis"), 3u);
}

TEST(ReplaceTitles, EmptyListsLeaveTextsAlone) {
  EXPECT_EQ(TitleReplacer().ReplaceTitles("Orvalis Orvalinth"), "Orvalis Orvalinth");
  EXPECT_EQ(TitleReplacer().ReplaceTitles(""), "");
  EXPECT_EQ(TitleReplacerW().ReplaceTitles(u"Orvalis"), u"Orvalis");
}

TEST(ReplaceTitles, ReplacesPairsUnlessANewTitleIsAlreadyThere) {
  // The lists match by index. In the second row the first pair puts its new title into the text,
  // yet the second pair is still applied, because its own new title is not there.
  const TQvReplaceTitleObject replacer({"Orvalis", "Orvalinth"}, {"Acme", "Acme Suite"});
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"Welcome to Orvalis.", "Welcome to Acme."},
      {"Orvalis, Orvalis and Orvalinth", "Acme, Acme and Acme Suite"},
      // A text that already names a title of the pair is left alone.
      {"Acme is Orvalis", "Acme is Orvalis"},
      {"Acme Suite: Orvalinth", "Acme Suite: Orvalinth"},
      // Only whole words are titles.
      {"Orvalisx", "Orvalisx"},
  };
  for (const Case& c : cases) EXPECT_EQ(replacer.ReplaceTitles(c.text), c.expected) << c.text;
}

TEST(ReplaceAllTitles, StopsAtTheFirstGluedOccurrence) {
  // The new title is longer than the old one, so later occurrences shift as the text grows and
  // must still be found.
  EXPECT_EQ(TQvReplaceTitleObject::ReplaceAllTitles("X X, X", "X", "Why"), "Why Why, Why");
  // The first X is replaced; the next one is glued to "a", which ends the work before the free X
  // at the end.
  EXPECT_EQ(TQvReplaceTitleObject::ReplaceAllTitles("X Xa X", "X", "Y"), "Y Xa X");
  EXPECT_EQ(TQvReplaceTitleObject::ReplaceAllTitles("XX X", "X", "Y"), "XX X");
}

}  // namespace
}  // namespace qv::shared
