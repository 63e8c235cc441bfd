/*
 * Checks the style object that gives controls their colours, flat look and font. A named scheme
 * sets many values at once, while changing a single colour or the flat look turns the scheme into
 * btCustom. Streaming follows from this: black and white is written by name, a custom scheme value
 * by value. Tests that change the process-wide font settings hold a guard that restores them, and
 * the shared StyleObject() is only read here.
 */
#include "shared/ui/style/style_object.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace qv::ui {
namespace {

using enum TQvBasicStyles;

// Keeps the order, so comparing the names also checks the order in which properties are streamed.
std::vector<std::string> Names(const std::vector<TStreamedProperty>& properties) {
  std::vector<std::string> names;
  for (const auto& p : properties) names.push_back(p.name);
  return names;
}

// Restores the UI font settings a test installs.
class UIFontSettingsGuard {
 public:
  // Has to be constructed before the test's first SetUIFontSettings, or it would save the test's
  // own values. Being a destructor's work, the restore also happens when an ASSERT leaves the test
  // early.
  UIFontSettingsGuard() : saved_(GetUIFontSettings()) {}
  ~UIFontSettingsGuard() { SetUIFontSettings(saved_); }

 private:
  UIFontSettings saved_;
};

// Differs from a plain QLabel by the interface, so a different font colour can only come from
// that.
class FlatLabel : public QLabel, public IFlatControl {
 public:
  void ApplyStyle() override { ++applied; }
  int applied = 0;
};

TEST(StyleObject, ColourSettersTurnTheSchemeCustomOnlyForANewValue) {
  struct Case {
    TQvStyleColor color;
    TColor value;
    TQvBasicStyles expected;
  };
  const Case cases[] = {
      {TQvStyleColor::ButtonColorBackground, 0xEEEEEE, btCommon},  // its current value
      {TQvStyleColor::ButtonColorBackground, 0xEEEEEF, btCustom},
      {TQvStyleColor::TreeTextColor, 0x000000, btCommon},
      {TQvStyleColor::TreeTextColor, clBtnText, btCustom},
      // Custom even for the value it holds: forms depend on it.
      {TQvStyleColor::ComboColorBackground, 0xFFFFFF, btCustom},
  };
  for (const Case& c : cases) {
    // A new object for each case, since a scheme that has become btCustom would hide the result of
    // the next one.
    TQvStyleObject style;
    style.SetColor(c.color, c.value);
    EXPECT_EQ(style.BasicStyle(), c.expected) << StyleColorName(c.color) << " " << std::hex << c.value;
    EXPECT_EQ(style.Color(c.color), c.value);
  }
  TQvStyleObject style;
  // Flat look is on from the start, so setting it again changes nothing; turning it off does.
  style.SetFlatLook(true);
  EXPECT_EQ(style.BasicStyle(), btCommon);
  style.SetFlatLook(false);
  EXPECT_EQ(style.BasicStyle(), btCustom);
  TQvStyleObject font_only;
  // The font is not part of the scheme, so even a new one leaves btCommon in place.
  font_only.SetFont(TQvFont{.name = "Courier"});
  EXPECT_EQ(font_only.BasicStyle(), btCommon);
}

TEST(StyleObject, NamedSchemes) {
  TQvStyleObject style;
  EXPECT_TRUE(style.FlatLook());
  EXPECT_EQ(style.ButtonColorBorder(), 0x645448u);
  EXPECT_EQ(style.MenubarsFontColor(), 0xFFFFFFu);

  style.SetBasicStyle(btBlackWhite);
  EXPECT_EQ(style.BasicStyle(), btBlackWhite);
  EXPECT_EQ(style.ButtonColorBackground(), clBtnFace);
  EXPECT_EQ(style.SmenuColorBackground(), clActiveCaption);
  EXPECT_EQ(style.MenubarsFontColor(), 0xE4DDCEu);
  // The five colours black and white leaves alone keep the common values.
  EXPECT_EQ(style.GridColorHeader(), 0xF3EFEAu);
  EXPECT_EQ(style.GridColorIncSearchColor(), 0x5C5CD6u);
  EXPECT_EQ(style.TabColorActiveEarInsideTab(), 0xB9B1ACu);
  EXPECT_EQ(style.FrameColorBorder(), 0xE6E6E6u);

  // ... or whatever was put in them before.
  style.SetGridColorGroup(0x123456);
  style.SetBasicStyle(btBlackWhite);
  EXPECT_EQ(style.GridColorGroup(), 0x123456u);

  // Choosing btCustom does not reset the colours: the button background keeps its black and white
  // value.
  style.SetBasicStyle(btCustom);
  EXPECT_EQ(style.BasicStyle(), btCustom);
  EXPECT_EQ(style.ButtonColorBackground(), clBtnFace);
  EXPECT_EQ(style.TabColorBackground(), 0x808000u);

  style.SetFlatLook(false);
  // Going back to btCommon undoes the flat look switched off above and also the grid colour that
  // black and white had left alone.
  style.SetBasicStyle(btCommon);
  EXPECT_TRUE(style.FlatLook());
  EXPECT_EQ(style.FrameColorBorder(), 0xE6E6E6u);
  EXPECT_EQ(style.GridColorGroup(), 0xEEEEEEu);
  EXPECT_EQ(style.TabColorBackground(), 0xEEEEEEu);
}

TEST(StyleObject, StreamsOnlyWhatDiffersFromTheCommonScheme) {
  TQvStyleObject fresh;
  // The font is written even when nothing else differs.
  EXPECT_EQ(Names(fresh.WriteProperties()), std::vector<std::string>{"Font"});

  TQvStyleObject black_white;
  black_white.SetBasicStyle(btBlackWhite);
  EXPECT_EQ(Names(black_white.WriteProperties()), (std::vector<std::string>{"BasicStyle", "Font"}));

  TQvStyleObject custom;
  custom.SetMenuColorText(0x0000FF);
  const auto written = custom.WriteProperties();
  // FlatLook, 97 colours, BasicStyle and Font make 100 entries. Colours fill positions 1 to 78 and
  // 81 to 99, which is 78 + 19 = 97, with BasicStyle and Font between them at 79 and 80.
  ASSERT_EQ(written.size(), 1 + 97 + 2u);
  EXPECT_EQ(written[0].name, "FlatLook");
  EXPECT_EQ(written[1].name, "ButtonColorBackground");
  EXPECT_EQ(written[78].name, "MenuColorHighlight");
  EXPECT_EQ(written[79].name, "BasicStyle");
  EXPECT_EQ(std::get<TQvBasicStyles>(written[79].value), btCustom);
  EXPECT_EQ(written[80].name, "Font");
  EXPECT_EQ(written[81].name, "ToolbarsColor");
  EXPECT_EQ(written.back().name, "TreeTextColor");
  EXPECT_EQ(written[75].name, "MenuColorText");
  EXPECT_EQ(std::get<TColor>(written[75].value), 0x0000FFu);
  // Once the scheme is custom, colours that still have their common value are written as well.
  EXPECT_EQ(std::get<TColor>(written[1].value), 0xEEEEEEu);
}

TEST(StyleObject, ReadsBackWhatItWrote) {
  TQvStyleObject custom;
  custom.SetBasicStyle(btBlackWhite);
  // Makes the scheme custom on top of black and white, so the stream must carry the other black
  // and white colours too.
  custom.SetEditColorText(0x010203);
  TQvFont font;
  font.name = "Courier";
  font.size = 11;
  custom.SetFont(font);

  TQvStyleObject read;
  // BasicStyle arrives in the middle of the stream, so reading it must not reset the colours read
  // before it.
  for (const auto& property : custom.WriteProperties()) read.ReadProperty(property);
  EXPECT_EQ(read.BasicStyle(), btCustom);
  EXPECT_EQ(read.EditColorText(), 0x010203u);
  EXPECT_EQ(read.ButtonColorBackground(), clBtnFace);
  EXPECT_EQ(read.Font(), font);

  TQvStyleObject named;
  named.SetBasicStyle(btBlackWhite);
  TQvStyleObject read_named;
  for (const auto& property : named.WriteProperties()) read_named.ReadProperty(property);
  EXPECT_EQ(read_named.BasicStyle(), btBlackWhite);
  EXPECT_EQ(read_named.ButtonColorBackground(), clBtnFace);

  EXPECT_THROW(read.ReadProperty({"NoSuchColor", TColor(0)}), std::invalid_argument);
  // A known name with a value of the wrong type, here a bool for a colour, is refused like an
  // unknown name.
  EXPECT_THROW(read.ReadProperty({"MemoColorText", true}), std::invalid_argument);
}

TEST(StyleObject, FontTakesTheUIFaceAndCharacterSet) {
  UIFontSettingsGuard guard;
  // With no substitute face the font becomes Arial.
  SetUIFontSettings({.substitute_face = "", .charset = 1, .size = 8});
  TQvStyleObject plain;
  EXPECT_EQ(plain.Font().name, "Arial");
  EXPECT_EQ(plain.Font().charset, 1);

  SetUIFontSettings({.substitute_face = "Gothic", .charset = 128, .size = 9});
  QLabel owner;
  QFont owner_font("Courier");
  owner_font.setPointSize(14);
  owner_font.setBold(true);
  owner.setFont(owner_font);
  // Declared after its parent so that it is destroyed first and leaves the parent's child list. In
  // the opposite order the parent would delete an object on the stack.
  TQvStyleObject owned(&owner);
  EXPECT_EQ(owned.parent(), &owner);
  EXPECT_EQ(owned.Font().name, "Gothic");
  EXPECT_EQ(owned.Font().charset, 128);
  // The owner's size and style stay: creation does not touch the size.
  EXPECT_EQ(owned.Font().size, 14);
  EXPECT_TRUE(owned.Font().bold);
}

TEST(StyleObject, ApplyStyleFontSetsTheColourOnlyForFlatControls) {
  UIFontSettingsGuard guard;
  SetUIFontSettings({.substitute_face = "", .charset = 204, .size = 10});
  // Face, character set and size all differ from what the settings give, so each replacement
  // shows, while colour and bold are there to survive.
  const TQvFont before{.name = "Courier", .charset = 0, .size = 20, .color = 0x0000FF, .bold = true};

  TQvFont font = before;
  ApplyStyleFont(font, nullptr);
  EXPECT_EQ(font.name, "Arial");
  EXPECT_EQ(font.charset, 204);
  EXPECT_EQ(font.size, 10);
  EXPECT_EQ(font.color, 0x0000FFu);
  EXPECT_TRUE(font.bold);

  QLabel plain;
  font = before;
  ApplyStyleFont(font, &plain);
  EXPECT_EQ(font.color, 0x0000FFu);

  FlatLabel flat;
  font = before;
  ApplyStyleFont(font, &flat);
  // The colour comes from the process-wide style object, not from the font settings.
  EXPECT_EQ(font.color, StyleObject().ButtonColorTextCold());
  EXPECT_EQ(font.size, 10);

  // On a widget: the face and size reach its QFont.
  QLabel label;
  ApplyStyleFont(label, nullptr);
  EXPECT_EQ(label.font().pointSize(), 10);
  EXPECT_EQ(label.font().family(), "Arial");
}

TEST(StyleObject, ProcessWideObjectStartsCommon) {
  EXPECT_EQ(&StyleObject(), &StyleObject());
  // Holds only as long as no test in the same process changes the shared object.
  EXPECT_EQ(StyleObject().BasicStyle(), btCommon);
  EXPECT_EQ(StyleObject().parent(), nullptr);
}

}  // namespace
}  // namespace qv::ui
