// The message boxes, a flat page control and a bar, drawn and saved for a
// person to look at.
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "shared/ui/bars/bar_manager.h"
#include "shared/ui/bars/enhanced_button.h"
#include "shared/ui/flat_buttons/flat_butt.h"
#include "shared/ui/flat_buttons/flat_button.h"
#include "shared/ui/flat_controls/flat_page_control.h"
#include "shared/ui/flat_controls/flat_panel.h"
#include "shared/ui/message_box/message_dialog.h"
#include "shared/ui/message_box/title_panel.h"
#include "shared/ui/sidebar/image_list.h"
#include "tests/shared/ui/harness/screenshot.h"

namespace qv::ui {
namespace {

// Checks that a path came back and that the file has content. A failed ASSERT leaves just this
// helper, so the calling test goes on with its next picture.
void Save(QWidget& widget, const char* name) {
  const QString path = test::SaveScreenshot(widget, name);
  ASSERT_FALSE(path.isEmpty()) << name;
  EXPECT_GT(QFileInfo(path).size(), 0) << path.toStdString();
}

TEST(Screenshots, TheFiveMessageBoxTypes) {
  struct Case {
    TMsgDlgType type;
    const char* name;
    const char* text;
    TMsgDlgButtons buttons;
  };
  const Case cases[] = {
      {TMsgDlgType::mtWarning, "message_box_warning", "The test set has runs that are not finished.",
       {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}},
      {TMsgDlgType::mtError, "message_box_error", "The attachment could not be uploaded:\nthe server refused it.",
       {TMsgDlgBtn::mbOK}},
      {TMsgDlgType::mtInformation, "message_box_information", "All 24 tests were copied to the test set.",
       {TMsgDlgBtn::mbOK}},
      {TMsgDlgType::mtConfirmation, "message_box_confirmation", "Save the changes to the requirement?",
       {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}},
      {TMsgDlgType::mtCustom, "message_box_custom", "The project was refreshed.", {TMsgDlgBtn::mbOK}},
  };
  // The display name belongs to the whole application, so it is kept here and put back after the
  // loop for the tests that follow.
  const QString before = QGuiApplication::applicationDisplayName();
  QGuiApplication::setApplicationDisplayName("Quorvane");
  for (const Case& c : cases) {
    // The caller owns the form, so each dialog is gone before the next is made. It is shown and
    // not executed, which keeps the loop from waiting for an answer.
    std::unique_ptr<TMessageForm> dialog(CreateMessageDialog(c.text, c.type, c.buttons));
    dialog->show();
    const QImage picture = dialog->grab().toImage();
    // Two places free of text: 3 pixels below the top edge, near the right end, for the title
    // colour, and 3 pixels in from the bottom left corner for the body.
    EXPECT_EQ(picture.pixelColor(dialog->width() - 30, 3), ToQColor(TitleColor(c.type))) << c.name;
    EXPECT_EQ(picture.pixelColor(3, dialog->height() - 3), ToQColor(DialogBodyColor(c.type))) << c.name;
    Save(*dialog, c.name);
  }
  QGuiApplication::setApplicationDisplayName(before);
}

QPixmap MaximiseGlyph() {
  QPixmap glyph(16, 16);
  glyph.fill(Qt::transparent);
  QPainter painter(&glyph);
  painter.setPen(QPen(QColor(0x30, 0x40, 0x60), 1));
  // A one pixel pen makes the outline one larger than the size given, so it covers x 2 to 13 and y
  // 3 to 12. The bar below is therefore 12 wide, to end flush with it.
  painter.drawRect(2, 3, 11, 9);
  painter.fillRect(2, 3, 12, 3, QColor(0x30, 0x40, 0x60));
  return glyph;
}

TEST(Screenshots, FlatPageControlWithAMaximiseButton) {
  QWidget form;
  form.resize(460, 260);
  auto* layout = new QVBoxLayout(&form);
  layout->setContentsMargins(8, 8, 8, 8);
  TCustomImageList images(16, 16, &form);
  images.Add(MaximiseGlyph());
  auto* pages = new TFlatPageControl(&form);
  pages->SetImages(&images);
  auto* details = new QWidget;
  auto* details_layout = new QVBoxLayout(details);
  auto* panel = new TFlatPanel(details);
  panel->SetTabPanel(true);
  auto* panel_layout = new QVBoxLayout(panel);
  panel_layout->addWidget(new QLabel("Test name:", panel));
  panel_layout->addWidget(new QLineEdit("Login with an expired password", panel));
  auto* link = new TFlatButt(panel);
  link->SetFlatStyle(TFlatButtStyle::bsLightTransparent);
  link->SetCaption("Show history");
  link->SetNoBorder(true);
  panel_layout->addWidget(link);
  auto* apply = new TFlatButton(panel);
  apply->SetCaption("Apply");
  apply->SetDefault(true);
  panel_layout->addWidget(apply);
  panel_layout->addStretch();
  details_layout->addWidget(panel);
  pages->addTab(details, "Details");
  pages->addTab(new QWidget, "Design Steps");
  pages->addTab(new QWidget, "Attachments");
  pages->SetMaxButtonPanel(panel);
  // Creates the button, so MaxButton() can be used only from here on. The button starts disabled
  // and must be enabled by hand, even with a panel set.
  pages->SetMaxButtonImageIndex(0);
  pages->MaxButton()->setEnabled(true);
  layout->addWidget(pages);
  form.show();
  QApplication::processEvents();
  ASSERT_NE(pages->MaxButton(), nullptr);
  // The button is 16 wide, so its point (16, 0) is the right edge, which must end 2 pixels before
  // the page control's.
  EXPECT_EQ(pages->MaxButton()->mapTo(pages, QPoint(16, 0)).x(), pages->width() - 2);
  Save(form, "flat_page_control");
}

TEST(Screenshots, BarWithAnEnhancedDropDownButton) {
  QWidget form;
  form.setObjectName("frmRichText");
  form.resize(360, 120);
  auto* layout = new QVBoxLayout(&form);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* manager = new TdxEnhancedBarManager(&form);
  auto* menu_bar = new TdxBar(*manager, &form, true);
  for (const char* caption : {"File", "Edit", "Format"}) menu_bar->addAction(caption);
  auto* bar = new TdxBar(*manager, &form);
  QMenu menu;
  menu.addAction("Export as HTML");
  menu.addAction("Export as RTF");
  for (const char* caption : {"New", "Save", "Export"}) {
    auto* button = new TdxBarEnhancedButton(&form, manager);
    button->setObjectName(QString("btn") + caption);
    button->SetCaption(caption);
    button->OnClick = [](QObject*) {};
    // The caption is a char pointer, and comparing it directly would compare addresses and not the
    // letters.
    if (std::string(caption) == "Export") {
      button->SetButtonStyle(TdxBarButtonStyle::bsDropDown);
      button->SetDropDownMenu(&menu);
      button->SetEnabled(false);  // the arrow stays usable
    }
    // The button is set up first, then its control goes on the bar, and Loaded() comes last.
    bar->addWidget(button->CreateControl(bar));
    button->Loaded();
  }
  layout->addWidget(menu_bar);
  layout->addWidget(bar);
  layout->addStretch();
  // What styling the form does.
  manager->ApplyStyle();
  form.show();
  const QImage picture = bar->grab().toImage();
  // The layout has no margins, so the bar spans the form. Five pixels from its right end, at half
  // height, lies past the last button and shows the bare bar.
  EXPECT_EQ(picture.pixelColor(bar->width() - 5, bar->height() / 2), ToQColor(StyleObject().ToolbarsColor()));
  Save(form, "bar_enhanced_drop_down");
}

}  // namespace
}  // namespace qv::ui
