/*
 * Checks the conversion between TColor numbers and QColor in both directions, and the lookup of
 * system colours in a palette. A plain TColor keeps red in its lowest byte, while a system colour
 * has its top bit set and is resolved through a palette role.
 */
#include "shared/ui/style/color.h"

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

TEST(UiColor, RgbValuesAreBlueGreenRed) {
  struct Case {
    TColor color;
    QColor expected;
  };
  // 0xB1A9A3 splits into blue B1, green A9 and red A3. The greys read the same in either byte
  // order, so it is the other rows that would show a swap.
  const Case cases[] = {
      {0xB1A9A3, QColor(0xA3, 0xA9, 0xB1)},
      {0x0000FF, QColor(255, 0, 0)},
      {0xFF0000, QColor(0, 0, 255)},
      {0xD4D4D4, QColor(0xD4, 0xD4, 0xD4)},
      {0x000000, QColor(0, 0, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToQColor(c.color), c.expected) << std::hex << c.color;
    EXPECT_EQ(FromQColor(c.expected), c.color) << std::hex << c.color;
  }
  EXPECT_EQ(RGBColor(0xA3, 0xA9, 0xB1), 0xB1A9A3u);
}

TEST(UiColor, SystemColorsResolveThroughThePalette) {
  // Every entry gets its own colour, so a lookup of the wrong role or group shows. The two
  // captions share the Highlight role and differ by colour group alone.
  QPalette palette;
  palette.setColor(QPalette::Active, QPalette::Button, QColor(1, 2, 3));
  palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(4, 5, 6));
  palette.setColor(QPalette::Active, QPalette::Dark, QColor(7, 8, 9));
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(10, 11, 12));
  palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(13, 14, 15));
  EXPECT_EQ(ToQColor(clBtnFace, palette), QColor(1, 2, 3));
  EXPECT_EQ(ToQColor(clBtnText, palette), QColor(4, 5, 6));
  EXPECT_EQ(ToQColor(clBtnShadow, palette), QColor(7, 8, 9));
  EXPECT_EQ(ToQColor(clActiveCaption, palette), QColor(10, 11, 12));
  EXPECT_EQ(ToQColor(clInactiveCaption, palette), QColor(13, 14, 15));
  // Numbers past the known system colours read as black, as the system
  // answers them.
  EXPECT_EQ(ToQColor(0x80000019u, palette), QColor(0, 0, 0));
  EXPECT_EQ(ToQColor(0x800000FFu, palette), QColor(0, 0, 0));
  // An RGB colour never looks at the palette.
  EXPECT_EQ(ToQColor(0x030201, palette), QColor(1, 2, 3));
}

}  // namespace
}  // namespace qv::ui
