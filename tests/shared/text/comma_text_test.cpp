/*
 * Checks JoinCommaText and SplitCommaText as a pair and then separately. The first test requires
 * that reading undoes writing, and the second fixes how particular stored texts are read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/text/comma_text.h"

namespace {

using qv::shared::JoinCommaText;
using qv::shared::SplitCommaText;

// The entries include blanks, commas, quotes, a tab and an empty text, each of which could be lost
// or split if it were written without quoting.
TEST(CommaText, EntriesSurviveAWriteAndARead) {
  const std::vector<std::vector<std::u16string>> cases = {
      {},
      {u"plain"},
      {u"Ann Lee??ann@example.test", u"jdoe??jdoe@example.test"},
      {u"Lee, Ann??ann@example.test"},
      {u"O\"Brien \"Bo\"??bo@example.test", u"x"},
      {u"", u"after empty"},
      {u" padded ", u"tab\there"},
  };
  for (const auto& entries : cases) {
    SCOPED_TRACE(entries.size());
    EXPECT_EQ(SplitCommaText(JoinCommaText(entries)), entries);
  }
}

TEST(CommaText, ReadsTheStoredShapes) {
  const struct {
    std::u16string text;
    std::vector<std::u16string> entries;
  } cases[] = {
      {u"a,b", {u"a", u"b"}},
      {u"\"a b\",c", {u"a b", u"c"}},
      {u"a b", {u"a", u"b"}},  // an unquoted blank ends an entry
      {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
      {u"a,", {u"a", u""}},
      {u"  ", {}},
      {u"\"open", {u"open"}},  // an unterminated quote runs to the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitCommaText(c.text), c.entries);
  }
  // Entries with a blank or a comma are quoted, while the plain "e" is written bare.
  EXPECT_EQ(JoinCommaText({u"a b", u"c,d", u"e"}), u"\"a b\",\"c,d\",e");
}

}  // namespace
