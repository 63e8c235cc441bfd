/*
 * Checks that line break markers become CR LF. ReplaceNewLine handles the backslash form and
 * ReplaceNewLine2 the slash form, while Translate looks a text up first and then replaces both.
 */
#include <gtest/gtest.h>

#include "shared/text/newline.h"
#include "shared/text/translate.h"

namespace qv::shared {
namespace {

TEST(NewLineMarkers, BecomeLineBreaks) {
  EXPECT_EQ(ReplaceNewLine("a<\\n>b<\\n>"), "a\r\nb\r\n");
  EXPECT_EQ(ReplaceNewLine("a</n>b"), "a</n>b");
  EXPECT_EQ(ReplaceNewLine2("a</n>b</n></n>"), "a\r\nb\r\n\r\n");
  EXPECT_EQ(ReplaceNewLine2(u"x</n>y"), u"x\r\ny");
  EXPECT_EQ(ReplaceTitlesAndNewLines(u"Server Error: %s in FRec: <\\n> %s."),
            u"Server Error: %s in FRec: \r\n %s.");
}

TEST(Translate, WithoutDictionaryReplacesMarkersOnly) {
  EXPECT_EQ(Translate("one<\\n>two</n>three"), "one\r\ntwo\r\nthree");
  EXPECT_EQ(TranslateFmt("%d<\\n>%s", {2, "x"}), "2\r\nx");
  EXPECT_EQ(ReplaceTitlesAndNewLinesFmt(u"%s</n>", {u"a"}), u"a\r\n");
}

TEST(Translate, UsesTheInstalledDictionaryBeforeTheMarkers) {
  SetDictionaryLookup([](std::string_view text) -> std::string {
    // The looked-up text carries a marker itself, which shows that the lookup runs before the
    // replacement.
    return text == "Hello" ? "Bonjour<\\n>!" : std::string(text);
  });
  EXPECT_EQ(Translate("Hello"), "Bonjour\r\n!");
  EXPECT_EQ(Translate("Other"), "Other");
  // The lookup outlives a single call, so it is removed here to keep it out of other tests.
  SetDictionaryLookup(nullptr);
  EXPECT_EQ(Translate("Hello"), "Hello");
}

}  // namespace
}  // namespace qv::shared
