/*
 * Checks FormatText with width, precision, argument indexes and 64-bit limits, and that
 * placeholders it cannot fill stay in the text.
 */
#include <gtest/gtest.h>

#include "shared/text/format.h"

namespace qv::shared {
namespace {

TEST(FormatText, FillsPlaceholders) {
  struct Case {
    std::string format;
    std::string expected;
  };
  const Case cases[] = {
      {"line #%d: \"%s\"", "line #-7: \"x\""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatText(c.format, {-7, "x"}), c.expected);
  // 17 is 11 in hexadecimal, which the precision pads to eight digits.
  EXPECT_EQ(FormatText("%s%.8x%s", {"\\", 17u, "\\"}), "\\00000011\\");
  EXPECT_EQ(FormatText("%x|%X", {255, 4096}), "FF|1000");
  EXPECT_EQ(FormatText("[%5s][%-5s][%.2s]", {"ab", "cd", "efgh"}), "[   ab][cd   ][ef]");
  EXPECT_EQ(FormatText("%u", {4294967295u}), "4294967295");
  EXPECT_EQ(FormatText("%d", {-9223372036854775807LL - 1}), "-9223372036854775808");
  EXPECT_EQ(FormatText("100%%", {}), "100%");
  // An index also moves the running position: after argument 0, the plain placeholder takes
  // argument 1.
  EXPECT_EQ(FormatText("%1:s-%0:s-%s", {"a", "b"}), "b-a-b");
  EXPECT_EQ(FormatText(u"%s=%d", {u"n", 3}), u"n=3");
}

TEST(FormatText, KeepsWhatItCannotFill) {
  EXPECT_EQ(FormatText("%s and %s", {"one"}), "one and %s");
  // The unknown placeholder uses up no argument, so 5 is left for the next one.
  EXPECT_EQ(FormatText("%q %d", {5}), "%q 5");
  EXPECT_EQ(FormatText("tail %", {}), "tail %");
  EXPECT_EQ(FormatText("%3:d", {1}), "%3:d");
}

}  // namespace
}  // namespace qv::shared
