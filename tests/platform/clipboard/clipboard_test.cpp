/*
 * Checks that format names map to stable numbers and that texts are stored per format. The
 * functions take no clipboard object, so contents carry over from one test to the next; the tests
 * therefore empty or overwrite what they are about to read. Registering a name again yields its
 * existing number, which lets several tests share the same names.
 */
#include "platform/clipboard/clipboard.h"

#include <gtest/gtest.h>

namespace qv::clip {
namespace {

TEST(ClipboardFormats, OneNumberPerNameWhateverItsCase) {
  const UINT bug = RegisterClipboardFormat(u"Clip Test Bug");
  EXPECT_GE(bug, kFirstRegisteredFormat);
  EXPECT_EQ(RegisterClipboardFormat(u"CLIP TEST BUG"), bug);
  const UINT test = RegisterClipboardFormat(u"Clip Test Test");
  EXPECT_NE(test, bug);
  // The first spelling is the name.
  EXPECT_EQ(GetClipboardFormatName(bug), u"Clip Test Bug");
  // Zero is the number for "no format", so an empty name gets it and looking it up gives an empty
  // name.
  EXPECT_EQ(RegisterClipboardFormat(u""), 0u);
  EXPECT_EQ(GetClipboardFormatName(0), u"");
  // Relies on fewer than 1000 formats being registered after this one.
  EXPECT_EQ(GetClipboardFormatName(test + 1000), u"");
}

TEST(ClipboardTexts, ACopyReplacesWhatWasThereAndKeepsItsOtherFormats) {
  const UINT first = RegisterClipboardFormat(u"Clip Test First");
  const UINT second = RegisterClipboardFormat(u"Clip Test Second");
  EmptyClipboard();
  EXPECT_EQ(GetClipboardText(first), std::nullopt);

  ASSERT_TRUE(SetClipboardText(first, u"one"));
  // Setting a second format adds to the contents; it does not clear the first.
  ASSERT_TRUE(SetClipboardText(second, u""));
  EXPECT_EQ(GetClipboardText(first), u"one");
  // An empty text is a text, not an absent format.
  EXPECT_EQ(GetClipboardText(second), u"");

  ASSERT_TRUE(SetClipboardText(first, u"two"));
  EXPECT_EQ(GetClipboardText(first), u"two");
  EXPECT_EQ(GetClipboardText(second), u"");

  EmptyClipboard();
  EXPECT_EQ(GetClipboardText(first), std::nullopt);
  EXPECT_EQ(GetClipboardText(second), std::nullopt);
}

TEST(ClipboardTexts, AReplacingCopyLeavesOnlyItsOwnFormat) {
  const UINT first = RegisterClipboardFormat(u"Clip Test First");
  const UINT second = RegisterClipboardFormat(u"Clip Test Second");
  ASSERT_TRUE(SetClipboardText(first, u"one"));
  ASSERT_TRUE(ReplaceClipboardText(second, u"two"));
  EXPECT_EQ(GetClipboardText(first), std::nullopt);
  EXPECT_EQ(GetClipboardText(second), u"two");
  // A number nobody registered changes nothing.
  EXPECT_FALSE(ReplaceClipboardText(kFirstRegisteredFormat + 100000, u"x"));
  // The refusal has to come before the clipboard is emptied, otherwise this text would be gone.
  EXPECT_EQ(GetClipboardText(second), u"two");
}

TEST(ClipboardTexts, AFormatNobodyRegisteredHoldsNothing) {
  // One number below the registered range and one far above what the tests register: both are
  // refused and neither stores anything.
  EXPECT_FALSE(SetClipboardText(0, u"x"));
  EXPECT_FALSE(SetClipboardText(kFirstRegisteredFormat + 100000, u"x"));
  EXPECT_EQ(GetClipboardText(kFirstRegisteredFormat + 100000), std::nullopt);
}

}  // namespace
}  // namespace qv::clip
