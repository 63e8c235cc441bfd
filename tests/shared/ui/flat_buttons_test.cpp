/*
 * Checks the two flat button classes, TFlatButt and TFlatButton: their colours under the mouse,
 * what they draw, what a click does and which dialog keys reach them. Mouse and key events are
 * made by the tests, and the results are read from the button's state or from pixels of a grabbed
 * picture. The style object and the help and error handlers are shared by the whole program, so a
 * test that changes one puts it back, through a guard object or by setting the basic style again
 * at its end.
 */
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "shared/text/exception.h"

#include "shared/ui/flat_buttons/flat_butt.h"
#include "shared/ui/flat_buttons/flat_button.h"
#include "shared/ui/flat_buttons/help_context.h"
#include "shared/ui/panel/panel.h"
#include "shared/ui/sidebar/image_list.h"
#include "tests/shared/ui/error_path.h"

namespace qv::ui {
namespace {

// Sends the move straight to the widget, without the real cursor. The point may lie outside the
// widget, which is how the tests leave a button.
void MoveMouse(QWidget& widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &move);
}

// The grab paints the widget anew, so the pixel shows its state at the time of the call.
QColor Pixel(QWidget& widget, QPoint at) { return widget.grab().toImage().pixelColor(at); }

QColor Scheme(TColor color) { return ToQColor(color); }

// Records the help contexts the application is asked to show.
class HelpRecorded {
 public:
  HelpRecorded() {
    // The handler keeps a pointer to this object, so the destructor has to put the previous
    // handler back before the list goes away.
    previous_ = SetApplicationHelpHandler([this](int context) { shown.push_back(context); });
  }
  ~HelpRecorded() { SetApplicationHelpHandler(previous_); }
  std::vector<int> shown;

 private:
  THelpHandler previous_;
};

// Shows the dialog modally, runs `step` inside its loop and answers how the
// loop ended (99 when the step left the dialog open).
int ExecWith(QDialog& dialog, std::function<void()> step) {
  // The call is queued, so it runs once exec() has started its loop. If the step has ended the
  // dialog, it is no longer visible and its result is not overwritten with 99.
  QMetaObject::invokeMethod(
      &dialog,
      [&dialog, step] {
        step();
        if (dialog.isVisible()) dialog.done(99);
      },
      Qt::QueuedConnection);
  return dialog.exec();
}

TEST(FlatButt, TextTurnsHotAndColdByStyle) {
  struct Case {
    TFlatButtStyle style;
    bool active_border;
    TColor hot;
    bool hot_underline;
    TColor cold;
  };
  const TQvStyleObject& s = StyleObject();
  // Colours are written blue, green, red: the light style turns to an underlined blue, and the
  // dark style's text is white while cold.
  const Case cases[] = {
      {TFlatButtStyle::bsLightTransparent, false, 0xFF0000, true, s.ButtonColorTextCold()},
      {TFlatButtStyle::bsNormal, false, s.ButtonColorTextHot(), false, s.ButtonColorTextCold()},
      {TFlatButtStyle::bsDarkTransparent, false, s.ButtonColorTextHot(), false, 0xFFFFFF},
      // With an active border the text keeps its colour.
      {TFlatButtStyle::bsLightTransparent, true, s.ButtonColorTextCold(), false, s.ButtonColorTextCold()},
  };
  for (const Case& c : cases) {
    TPanel panel;
    panel.resize(200, 60);
    auto* button = new TFlatButt(&panel);
    button->SetFlatStyle(c.style);
    button->SetActiveBorder(c.active_border);
    button->ApplyStyle();
    button->setText("Details");
    panel.show();
    MoveMouse(*button, QPoint(10, 10));
    EXPECT_TRUE(button->Hot());
    EXPECT_EQ(button->Font().color, c.hot) << int(c.style) << c.active_border;
    EXPECT_EQ(button->Font().underline, c.hot_underline) << int(c.style);
    // An x of -5 lies left of the button, so this move takes the mouse off it.
    MoveMouse(*button, QPoint(-5, 10));
    EXPECT_FALSE(button->Hot());
    EXPECT_EQ(button->Font().color, c.cold) << int(c.style);
    EXPECT_FALSE(button->Font().underline);
  }
}

TEST(FlatButt, ActiveBorderFrameTurnsHotColourWhileHot) {
  // 0x0000FF is red in this notation, which is why the pixel below is compared with QColor(255, 0,
  // 0). Setting the basic style at the end takes the colour back for the tests that follow.
  StyleObject().SetButtonColorTextHot(0x0000FF);
  TFlatButt button;
  button.SetActiveBorder(true);
  button.show();
  // Column 0 belongs to the frame, so this pixel gives the border colour and not the background.
  EXPECT_EQ(Pixel(button, QPoint(0, 10)), Scheme(StyleObject().ButtonColorBorder()));
  MoveMouse(button, QPoint(10, 10));
  EXPECT_EQ(Pixel(button, QPoint(0, 10)), QColor(255, 0, 0));
  StyleObject().SetBasicStyle(TQvBasicStyles::btCommon);
}

TEST(FlatButt, TransparentStylesShowTheirPanel) {
  TPanel panel;
  panel.SetColor(0x336699);
  panel.resize(200, 60);
  auto* button = new TFlatButt(&panel);
  button->SetFlatStyle(TFlatButtStyle::bsLightTransparent);
  panel.show();
  // The button has no caption here and the point lies inside the frame, so the pixel is pure
  // background: the panel's colour for the transparent style, the button's own for the normal one.
  EXPECT_EQ(Pixel(*button, QPoint(5, 3)), Scheme(0x336699));
  button->SetFlatStyle(TFlatButtStyle::bsNormal);
  EXPECT_EQ(Pixel(*button, QPoint(5, 3)), Scheme(StyleObject().ButtonColorBackground()));
}

class FlatButtClickTest : public testing::Test {
 protected:
  FlatButtClickTest() : button_(new TFlatButt(&dialog_)) {
    dialog_.resize(200, 100);
    button_->OnClick = [this](TFlatButt&) { ++clicks_; };
  }
  // The dialog has to be declared before the button, which is created in the initialiser list with
  // the dialog as its parent; the dialog also deletes it.
  QDialog dialog_;
  TFlatButt* button_;
  int clicks_ = 0;
  HelpRecorded help_;
};

TEST_F(FlatButtClickTest, ModalResultEndsTheModalForm) {
  button_->SetModalResult(mrCancel);
  EXPECT_EQ(ExecWith(dialog_, [this] { button_->Click(); }), mrCancel);
  EXPECT_EQ(clicks_, 1);
}

TEST_F(FlatButtClickTest, AutoPopUpOpensTheMenuInsteadOfTheModalResult) {
  QMenu menu;
  menu.addAction("First");
  button_->SetModalResult(mrCancel);
  button_->SetPopUpMenu(&menu);
  button_->SetAutoPopUp(true);
  bool menu_shown = false;
  // The result 99 shows that the modal result was not applied although it is set, while OnClick
  // still ran once. Visibility is read before close(), as afterwards it would be false.
  EXPECT_EQ(ExecWith(dialog_,
                     [&] {
                       button_->Click();
                       menu_shown = menu.isVisible();
                       menu.close();
                     }),
            99);
  EXPECT_TRUE(menu_shown);
  EXPECT_EQ(clicks_, 1);
}

TEST_F(FlatButtClickTest, DisabledButtonShowsHelpOnly) {
  // The context is set on the dialog, and the button, having none of its own yet, has to find it
  // there. Being disabled, it runs neither OnClick nor the modal result, so the loop ends with 99.
  SetHelpContext(dialog_, 4711);
  button_->SetShowHelp(true);
  button_->SetModalResult(mrCancel);
  button_->SetEnabled(false);
  EXPECT_EQ(ExecWith(dialog_, [this] { button_->Click(); }), 99);
  EXPECT_EQ(help_.shown, std::vector<int>{4711});
  EXPECT_EQ(clicks_, 0);
  // Its own context comes first.
  button_->SetHelpContext(12);
  button_->Click();
  EXPECT_EQ(help_.shown, (std::vector<int>{4711, 12}));
}

TEST(FlatButton, CaptionThatDoesNotFitIsCutAndBecomesTheHint) {
  TFlatButton button;
  button.resize(70, 20);
  button.SetCaption("Synchronise all requirements");
  button.show();
  // Forces a paint, so that the drawn caption and the hint are read from a button that has been
  // drawn at this width.
  button.grab();
  // 0x2026 is the ellipsis that marks the cut; the hint then carries the full caption.
  EXPECT_TRUE(button.DrawnCaption().endsWith(QChar(0x2026))) << button.DrawnCaption().toStdString();
  EXPECT_EQ(button.Hint(), "Synchronise all requirements");
  EXPECT_TRUE(button.ShowHint());

  TFlatButton fits;
  fits.resize(120, 20);
  fits.SetCaption("OK");
  fits.show();
  fits.grab();
  EXPECT_EQ(fits.DrawnCaption(), "OK");
  EXPECT_TRUE(fits.Hint().isEmpty());
}

TEST(FlatButton, HotTextAndFrameFollowActiveBorder) {
  StyleObject().SetButtonColorTextHot(0x0000FF);
  // The active border decides which part turns hot: with it the frame changes and the text stays
  // cold, without it the text changes and the frame stays.
  for (const bool active_border : {false, true}) {
    TFlatButton button;
    button.SetActiveBorder(active_border);
    button.show();
    MoveMouse(button, QPoint(5, 5));
    EXPECT_EQ(button.Font().color, active_border ? StyleObject().ButtonColorTextCold() : 0x0000FFu);
    EXPECT_EQ(Pixel(button, QPoint(0, 10)),
              active_border ? QColor(255, 0, 0) : Scheme(StyleObject().ButtonColorBorder()));
    // The button keeps its default size here, and 75 has to lie past its right edge for this move
    // to count as leaving.
    MoveMouse(button, QPoint(75, 5));
    EXPECT_EQ(button.Font().color, StyleObject().ButtonColorTextCold());
  }
  StyleObject().SetBasicStyle(TQvBasicStyles::btCommon);
}

TEST(FlatButton, ShowHelpShowsTheFirstContextOutwardsAndThenStops) {
  HelpRecorded help;
  QWidget form;
  auto* inner = new QWidget(&form);
  auto* button = new TFlatButton(inner);
  int clicks = 0;
  button->OnClick = [&clicks](TFlatButton&) { ++clicks; };
  button->SetShowHelp(true);

  button->click();  // no context anywhere: help for -1, then the click
  EXPECT_EQ(help.shown, std::vector<int>{-1});
  EXPECT_EQ(clicks, 1);

  // The search now passes the inner widget, which has no context, and finds 300 on the form. With
  // help shown for a real context the click goes no further, so the count stays at 1.
  SetHelpContext(form, 300);
  button->click();
  EXPECT_EQ(help.shown, (std::vector<int>{-1, 300}));
  EXPECT_EQ(clicks, 1);
}

// A dialog with an edit and three flat buttons: OK (Default), Apply and
// Cancel (Cancel).
class DialogKeyTest : public testing::Test {
 protected:
  DialogKeyTest() {
    edit_ = new QLineEdit(&dialog_);
    for (const char* name : {"OK", "Apply", "Cancel"}) {
      auto* button = new TFlatButton(&dialog_);
      button->SetCaption(name);
      // The name is captured as a pointer, which stays valid after the loop because it points to a
      // string literal.
      button->OnClick = [this, name](TFlatButton&) { clicked_.push_back(name); };
      buttons_.push_back(button);
    }
    buttons_[0]->SetDefault(true);
    buttons_[2]->SetCancel(true);
    dialog_.show();
    // Focus changes are told for the active window only.
    QApplication::setActiveWindow(&dialog_);
  }
  // The focus is moved first, because it decides which button counts as active and so takes Enter.
  void Press(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    focus->setFocus();
    QTest::keyClick(focus, key, modifiers);
  }

  // The tests address the buttons by position: 0 is OK, 1 is Apply and 2 is Cancel.
  QDialog dialog_;
  QLineEdit* edit_;
  std::vector<TFlatButton*> buttons_;
  std::vector<std::string> clicked_;
};

TEST_F(DialogKeyTest, EnterClicksTheFocusedButtonOrTheDefaultOne) {
  // A focused button takes Enter ahead of the default one and becomes the active button in its
  // place.
  Press(buttons_[1], Qt::Key_Return);
  EXPECT_EQ(clicked_, std::vector<std::string>{"Apply"});
  EXPECT_TRUE(buttons_[1]->Active());
  EXPECT_FALSE(buttons_[0]->Active());

  // The keypad's Enter works like Return. With the focus in the edit, the default button is active
  // again.
  Press(edit_, Qt::Key_Enter);
  EXPECT_EQ(clicked_, (std::vector<std::string>{"Apply", "OK"}));
  EXPECT_TRUE(buttons_[0]->Active());

  Press(edit_, Qt::Key_Escape);
  EXPECT_EQ(clicked_, (std::vector<std::string>{"Apply", "OK", "Cancel"}));
  // Escape by itself would close a QDialog; that it is still open shows that the Cancel button
  // used up the key.
  EXPECT_TRUE(dialog_.isVisible());

  // Modifiers, or a disabled default button, leave the key alone.
  Press(edit_, Qt::Key_Return, Qt::ControlModifier);
  buttons_[0]->SetEnabled(false);
  Press(edit_, Qt::Key_Return);
  // Neither of the last two presses adds a click, so the three from above remain.
  EXPECT_EQ(clicked_.size(), 3u);
}

TEST_F(DialogKeyTest, TheCaptionsAcceleratorClicksAtOnce) {
  // The ampersand makes Alt+A the accelerator, which works while the edit has the focus and stops
  // when the button is disabled.
  buttons_[1]->SetCaption("&Apply");
  edit_->setFocus();
  QTest::keyClick(edit_, Qt::Key_A, Qt::AltModifier);
  EXPECT_EQ(clicked_, std::vector<std::string>{"Apply"});
  buttons_[1]->SetEnabled(false);
  QTest::keyClick(edit_, Qt::Key_A, Qt::AltModifier);
  EXPECT_EQ(clicked_.size(), 1u);
}

// A panel assembled first, with its default and cancel buttons, and added
// to its dialog afterwards: the keys pressed anywhere in the dialog reach
// the buttons.
TEST(FlatButton, ButtonsOnAPanelAddedLaterHearTheDialogsKeys) {
  QDialog dialog;
  auto* edit = new QLineEdit(&dialog);
  // The panel has no parent yet, so the buttons become default and cancel button while there is no
  // dialog above them.
  auto* panel = new QWidget;
  auto* ok = new TFlatButton(panel);
  auto* cancel = new TFlatButton(panel);
  ok->SetDefault(true);
  cancel->SetCancel(true);
  std::vector<std::string> clicked;
  ok->OnClick = [&clicked](TFlatButton&) { clicked.push_back("OK"); };
  cancel->OnClick = [&clicked](TFlatButton&) { clicked.push_back("Cancel"); };
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(edit);
  // Adding the panel to the dialog's layout makes it a child of the dialog, and from here on the
  // buttons have a dialog whose keys they can hear.
  layout->addWidget(panel);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(clicked, (std::vector<std::string>{"OK", "Cancel"}));
}

// What a click raises goes to the application's error path, by the mouse,
// the dialog keys or the accelerator alike.
TEST(FlatButton, AFailingClickIsReportedNotRaised) {
  QDialog dialog;
  auto* edit = new QLineEdit(&dialog);
  auto* button = new TFlatButton(&dialog);
  button->SetCaption("&Run");
  button->SetDefault(true);
  button->OnClick = [](TFlatButton&) { throw shared::Exception("the command failed"); };
  auto* butt = new TFlatButt(&dialog);
  butt->OnClick = [](TFlatButt&) { throw shared::Exception("the image command failed"); };
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(edit);
  layout->addWidget(button);
  layout->addWidget(butt);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  // Installed before the first click, so that every failure below is collected here.
  test::ErrorsReported errors;
  QTest::mouseClick(button, Qt::LeftButton);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(edit, Qt::Key_R, Qt::AltModifier);
  QTest::mouseClick(butt, Qt::LeftButton);
  // The first three entries come from one handler, reached by the mouse, by Enter through the
  // default button and by Alt+R; the last comes from the other button class.
  EXPECT_EQ(errors.messages, (std::vector<QString>{"the command failed", "the command failed", "the command failed",
                                                    "the image command failed"}));
  // A failing click leaves the dialog open.
  EXPECT_TRUE(dialog.isVisible());
}

TEST(FlatButton, ImageIsOffsetAndAnIndexPastTheListDrawsNone) {
  // The button is given the list's address, so the list is declared first and outlives it.
  TCustomImageList images(16, 16);
  QPixmap red(16, 16);
  red.fill(Qt::red);
  images.Add(red);
  TFlatButton button;
  button.resize(70, 24);
  button.SetImageList(&images);
  button.SetImageIndex(0);
  button.SetCaption("Go");
  button.show();
  // Offset (24 - 16) / 2 = 4 both ways with a caption; drawn at x + 1.
  QImage picture = button.grab().toImage();
  // The offset of 4 plus 1 puts the image's first column at 5, so column 4 must still be free of
  // it.
  EXPECT_EQ(picture.pixelColor(5, 4), QColor(Qt::red));
  EXPECT_NE(picture.pixelColor(4, 4), QColor(Qt::red));
  // Without a caption the image is centred: (70 - 16) / 2 + 1 = 28.
  button.SetCaption("");
  picture = button.grab().toImage();
  EXPECT_EQ(picture.pixelColor(28, 4), QColor(Qt::red));
  EXPECT_NE(picture.pixelColor(27, 4), QColor(Qt::red));
  // Disabled: blended half and half with $C0C0C0.
  button.SetEnabled(false);
  // Red is FF, 00, 00: (255 + 192) / 2 gives DF, and (0 + 192) / 2 gives 60 for green and blue.
  EXPECT_EQ(button.grab().toImage().pixelColor(28, 4), QColor(0xDF, 0x60, 0x60));
  button.SetEnabled(true);
  // The list holds a single image, so index 1 is just past its end.
  button.SetImageIndex(1);
  button.SetCaption("Go");
  picture = button.grab().toImage();
  // Row 12 runs through the middle of where the 16 pixel high image would stand, so scanning the
  // full width would meet it at any offset.
  for (int x = 0; x < 70; ++x) ASSERT_NE(picture.pixelColor(x, 12), QColor(Qt::red)) << x;
}

}  // namespace
}  // namespace qv::ui
