/*
 * Checks the shared resource form and the tiled picture control. The form hands out image lists by
 * name and copies the style object's colours and font into its grid styles when ApplyGridStyles is
 * called, so the colours must be set before that call. The control is drawn into an image and
 * judged by single pixels.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "shared/text/color.h"
#include "shared/ui/resource_form/resource_form.h"
#include "shared/ui/resource_form/tile_image.h"
#include "shared/ui/style/style_object.h"

namespace qv::ui {
namespace {

TEST(ResourceForm, ImageListsByNameAndSize) {
  const struct {
    const char* name;
    int width, height;
  } cases[] = {{"ltree_imgs", 16, 16},   {"menu_imgs", 7, 20},        {"side_menu_imgs", 12, 16},
               {"vcs_tree_imgs", 10, 10}, {"MainToolbar", 26, 26},    {"LargeIcons_Hover", 32, 32},
               {"SideBar_Selected", 45, 45}, {"ds_Images", 16, 16}};
  for (const auto& c : cases) {
    const TCustomImageList* list = ResourceForm().ImageList(c.name);
    ASSERT_NE(list, nullptr) << c.name;
    EXPECT_EQ(list->Width(), c.width) << c.name;
    EXPECT_EQ(list->Height(), c.height) << c.name;
  }
  // An unknown name gives a null pointer, so callers have to check the result before using it.
  EXPECT_EQ(ResourceForm().ImageList("nothing"), nullptr);
}

TEST(ResourceForm, GridStylesFollowTheStyleObject) {
  TQvStyleObject& style = StyleObject();
  const TColor background = style.GridColorBackground();
  style.SetGridColorBackground(0x203040);
  style.SetGridColorText(0x010203);
  style.SetGridColorSelectionBackground(0x111111);
  style.SetGridColorSelectionText(0x222222);
  style.SetGridColorHeader(0x333333);
  TResourceForm& form = ResourceForm();
  form.ApplyGridStyles();
  EXPECT_EQ(form.cxStyleContent.Color, 0x203040u);
  EXPECT_EQ(form.cxStyleContentEven.Color, 0x203040u);
  // Odd rows get the content background shifted by 32 through AdjustColorBrightness, while even
  // rows keep it unchanged.
  EXPECT_EQ(form.cxStyleContentOdd.Color, qv::shared::AdjustColorBrightness(0x203040, 32));
  EXPECT_EQ(form.cxStyleContentOdd.TextColor, 0x010203u);
  EXPECT_EQ(form.cxStyleSelection.Color, 0x111111u);
  EXPECT_EQ(form.cxStyleSelection.TextColor, 0x222222u);
  EXPECT_EQ(form.cxStyleHeader.Color, 0x333333u);
  EXPECT_EQ(form.cxStyleHeader.TextColor, 0x010203u);
  EXPECT_EQ(form.cxStyleBackground.Color, style.FrameColorBackground1());
  // The sheet points at the form's own style object, so it sees later changes to that style
  // without being set again.
  EXPECT_EQ(form.cxGridViewStyleSheet.ContentOdd, &form.cxStyleContentOdd);
  TQvFont expected;
  style.ApplyFont(expected);
  EXPECT_EQ(form.cxStyleGroup.Font.name, expected.name);
  style.SetGridColorBackground(background);
}

TEST(TileImage, OnceOrTiledOverTheControl) {
  QPixmap picture(10, 10);
  picture.fill(Qt::red);
  for (const bool tiled : {false, true}) {
    TTileImage image;
    EXPECT_EQ(image.size(), QSize(105, 105));
    image.resize(25, 25);
    image.SetPicture(picture);
    image.SetTileImage(tiled);
    QImage drawn(25, 25, QImage::Format_ARGB32);
    // White marks every pixel the control leaves unpainted.
    drawn.fill(Qt::white);
    // The empty flags leave out the widget's window background, which would otherwise cover the
    // white.
    image.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(drawn.pixelColor(5, 5), QColor(Qt::red));
    // The picture is 10 pixels wide and high, so (22, 22) lies in the third tile each way (20 to
    // 29, cut off at 25) and outside a single copy.
    EXPECT_EQ(drawn.pixelColor(22, 22), tiled ? QColor(Qt::red) : QColor(Qt::white)) << tiled;
  }
}

}  // namespace
}  // namespace qv::ui
