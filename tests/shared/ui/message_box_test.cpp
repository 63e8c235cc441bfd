/*
 * Builds message dialogs with CreateMessageDialog and checks their colours, layout, modal results,
 * help and dragging, then the browser version read from the registry and its effect on the modal
 * loop. Tests that need an answer go through ExecWith, which queues a step and then enters
 * ExecModal, so the step acts on a running dialog. The version is kept for the whole process once
 * it has been read, so the registry tests reset it before and after themselves and between cases.
 */
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include "tests/shared/ui/find_child.h"

#include "shared/ui/flat_buttons/flat_butt.h"
#include "shared/ui/flat_buttons/flat_button.h"
#include "shared/ui/flat_buttons/help_context.h"
#include "shared/ui/flat_buttons/modal_result.h"
#include "shared/ui/flat_controls/flat_panel.h"
#include "shared/ui/message_box/message_dialog.h"
#include "shared/ui/probes/browser_version.h"
#include "tests/shared/settings/registry_fixture.h"

namespace qv::ui {
namespace {

using Dialog = std::unique_ptr<TMessageForm>;

// The raw pointer from CreateMessageDialog goes straight into a unique_ptr, so each test owns its
// dialog and frees it at the end of its scope. Callers that care only about the type get a single
// OK button and a fixed text.
Dialog Build(TMsgDlgType type, const TMsgDlgButtons& buttons = {TMsgDlgBtn::mbOK},
             const QString& text = "The test set could not be saved.") {
  return Dialog(CreateMessageDialog(text, type, buttons));
}

// Runs `step` inside the dialog's modal loop; 99 when the step left it open.
int ExecWith(QDialog& dialog, std::function<void()> step) {
  // The step is queued before the loop starts and runs once ExecModal processes events. Called
  // directly it would run before the dialog is shown, and a click or reject would have no loop to
  // end.
  QMetaObject::invokeMethod(
      &dialog,
      [&dialog, step] {
        step();
        // A step that only looks at the dialog, or presses Help, leaves it open. Without this call
        // ExecModal would not return and the test would hang.
        if (dialog.isVisible()) dialog.done(99);
      },
      Qt::QueuedConnection);
  return ExecModal(dialog);
}

// The local position is worked out from the global one at the moment of sending. When a drag has
// already moved the widget, the next event at the same global point therefore carries the right
// local position.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(widget.mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &event);
}

TEST(MessageDialog, ErrorBoxHasItsBodyAndTitleStrip) {
  Dialog dialog = Build(TMsgDlgType::mtError);
  EXPECT_EQ(dialog->Color(), 0xEAEAFAu);
  EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(dialog->windowTitle(), "Error");
  auto* title = test::Find<TFlatPanel>(*dialog, "Title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->geometry(), QRect(0, 0, dialog->width(), 21));
  EXPECT_EQ(title->Color(), 0x4C4BD8u);
  auto* label = dialog->findChild<QLabel*>("TitleLabel");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "  Error  ");
  EXPECT_TRUE(label->font().bold());
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
  auto* close = test::Find<TFlatButt>(*dialog, "Close");
  ASSERT_NE(close, nullptr);
  // QRect::right() is x + width - 1, so this leaves four free pixels beside the glyph: in a dialog
  // 200 wide the glyph ends at 195 and 196 to 199 stay free.
  EXPECT_EQ(close->geometry().right(), dialog->width() - 1 - 4);
  ASSERT_NE(dialog->findChild<QLabel*>("Image"), nullptr);
  ASSERT_NE(test::Find<TFlatButton>(*dialog, "OK"), nullptr);
  EXPECT_TRUE(test::Find<TFlatButton>(*dialog, "OK")->Transparent());

  // The picture shows what is really painted, not just the colour properties. Row 10 lies inside
  // the 21 pixel strip (rows 0 to 20), row 22 just below it.
  dialog->show();
  const QImage picture = dialog->grab().toImage();
  EXPECT_EQ(picture.pixelColor(dialog->width() / 2, 10), ToQColor(0x4C4BD8)) << "title strip";
  EXPECT_EQ(picture.pixelColor(2, 22), ToQColor(0xEAEAFA)) << "body";
  EXPECT_EQ(picture.pixelColor(2, dialog->height() - 2), ToQColor(0xEAEAFA)) << "body";
}

TEST(MessageDialog, BodyAndTitleColoursByType) {
  struct Case {
    TMsgDlgType type;
    TColor body;
    TColor title;
    bool icon;
  };
  // Only warnings and errors have colours of their own; the other three types share one pair. The
  // custom type is the only one without a picture.
  const Case cases[] = {
      {TMsgDlgType::mtWarning, 0xEAF7FB, 0x3DBAE7, true},
      {TMsgDlgType::mtError, 0xEAEAFA, 0x4C4BD8, true},
      {TMsgDlgType::mtInformation, 0xF3F3F3, 0xB6AEA8, true},
      {TMsgDlgType::mtConfirmation, 0xF3F3F3, 0xB6AEA8, true},
      {TMsgDlgType::mtCustom, 0xF3F3F3, 0xB6AEA8, false},
  };
  for (const Case& c : cases) {
    Dialog dialog = Build(c.type);
    EXPECT_EQ(dialog->Color(), c.body) << int(c.type);
    EXPECT_EQ(test::Find<TFlatPanel>(*dialog, "Title")->Color(), c.title) << int(c.type);
    EXPECT_EQ(dialog->findChild<QLabel*>("Image") != nullptr, c.icon) << int(c.type);
  }
}

TEST(MessageDialog, CustomBoxTakesTheApplicationsTitleAndAWideTitleWidensIt) {
  const QString before = QGuiApplication::applicationDisplayName();
  QGuiApplication::setApplicationDisplayName("Quorvane Test Management - Requirements and Test Lab Workspace");
  Dialog dialog = Build(TMsgDlgType::mtCustom, {TMsgDlgBtn::mbOK}, "Done.");
  // The old name is put back before any check, so a failure can't leave it changed for later
  // tests. The title checked below must therefore have been taken while the dialog was being
  // created.
  QGuiApplication::setApplicationDisplayName(before);
  EXPECT_EQ(dialog->windowTitle(), "Quorvane Test Management - Requirements and Test Lab Workspace");
  const auto* label = dialog->findChild<QLabel*>("TitleLabel");
  const auto* close = test::Find<TFlatButt>(*dialog, "Close");
  // Label, separator, close glyph and 4 pixels: wider than text and button.
  EXPECT_EQ(dialog->width(), label->width() + 2 + 13 + 4);
  // With such a long title the strip decides the width. The OK button ends more than 20 pixels
  // short of the edge, so the text and button can't have set it.
  EXPECT_GT(dialog->width(), test::Find<TFlatButton>(*dialog, "OK")->geometry().right() + 20);
  EXPECT_EQ(close->x(), dialog->width() - 13 - 4);
  EXPECT_EQ(dialog->findChild<QLabel*>("Image"), nullptr);
}

TEST(MessageDialog, CloseGlyphCancels) {
  // There is no Cancel button here, yet the glyph must answer mrCancel. Escape on the same Yes and
  // No pair answers mrNo, as the next test shows.
  Dialog dialog = Build(TMsgDlgType::mtError, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
  auto* close = test::Find<TFlatButt>(*dialog, "Close");
  EXPECT_EQ(ExecWith(*dialog, [close] { close->Click(); }), mrCancel);
}

TEST(MessageDialog, ButtonsAnswerTheirResultsAndEscapeTheCancelOne) {
  struct Case {
    TMsgDlgButtons buttons;
    const char* press;  // a button name, or "Escape"
    int result;
  };
  // Escape answers with Cancel where there is one, else with No, and with OK when that is the only
  // button.
  const Case cases[] = {
      {{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}, "No", mrNo},
      {{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}, "Escape", mrCancel},
      {{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, "Escape", mrNo},
      {{TMsgDlgBtn::mbOK}, "Escape", mrOk},
      {{TMsgDlgBtn::mbAbort, TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbIgnore}, "Retry", mrRetry},
  };
  for (const Case& c : cases) {
    Dialog dialog = Build(TMsgDlgType::mtConfirmation, c.buttons);
    const int result = ExecWith(*dialog, [&] {
      // QDialog turns the Escape key into reject(), so calling it takes the same path without
      // needing keyboard focus.
      if (std::string(c.press) == "Escape")
        dialog->reject();
      else
        dialog->findChild<QAbstractButton*>(c.press)->click();
    });
    EXPECT_EQ(result, c.result) << c.press;
  }
  // Buttons come in their fixed order, the default first of OK and Yes.
  Dialog dialog = Build(TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbYes});
  auto* yes = test::Find<TFlatButton>(*dialog, "Yes");
  auto* cancel = test::Find<TFlatButton>(*dialog, "Cancel");
  // Cancel is listed first in the request but must still stand to the right of Yes.
  EXPECT_LT(yes->x(), cancel->x());
  EXPECT_TRUE(yes->Default());
  EXPECT_TRUE(cancel->Cancel());
  EXPECT_EQ(yes->Caption(), "&Yes");
}

TEST(MessageDialog, HelpButtonShowsTheDialogsContext) {
  std::vector<int> shown;
  // The handler refers to the local vector, so the previous handler has to be back in place before
  // this test returns.
  THelpHandler previous = SetApplicationHelpHandler([&shown](int context) { shown.push_back(context); });
  Dialog dialog = Build(TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbHelp});
  SetHelpContext(*dialog, 812);
  // The result 99 shows that Help left the dialog open: it was ExecWith that ended it, not the
  // button.
  EXPECT_EQ(ExecWith(*dialog, [&] { dialog->findChild<QAbstractButton*>("Help")->click(); }), 99);
  SetApplicationHelpHandler(previous);
  EXPECT_EQ(shown, std::vector<int>{812});
}

TEST(MessageDialog, EmptyHooksGiveThePlainDialog) {
  Dialog dialog(CreateMessageDialog("Plain", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel},
                                    TMessageDialogHooks{}));
  // Without hooks the dialog keeps its system frame and ordinary push buttons, while the body
  // colour still follows the type.
  EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(dialog->findChild<QWidget*>("Title"), nullptr);
  EXPECT_EQ(test::Find<TFlatButton>(*dialog), nullptr);
  auto* ok = dialog->findChild<QPushButton*>("OK");
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(dialog->Color(), 0xEAF7FBu);
  // No icon loader: the picture is there but empty.
  const QLabel* image = dialog->findChild<QLabel*>("Image");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixmap().toImage().pixelColor(16, 16).alpha(), 0);
  EXPECT_EQ(ExecWith(*dialog, [&] { dialog->findChild<QAbstractButton*>("Cancel")->click(); }), mrCancel);
}

TEST(MessageDialog, TitleStripDragsTheDialogWithAnyButtonButTheRight) {
  Dialog dialog = Build(TMsgDlgType::mtError);
  dialog->move(100, 100);
  dialog->show();
  auto* title = test::Find<TFlatPanel>(*dialog, "Title");
  struct Case {
    Qt::MouseButton button;
    bool moves;
  };
  for (const Case c : {Case{Qt::LeftButton, true}, Case{Qt::MiddleButton, true}, Case{Qt::RightButton, false}}) {
    // Start and grip are taken anew for each button, because the case before may have moved the
    // dialog.
    const QPoint start = dialog->pos();
    const QPoint grip = title->mapToGlobal(QPoint(5, 10));
    SendMouse(*title, QEvent::MouseButtonPress, grip, c.button, c.button);
    // As Qt does for real moves, the event names no changed button and lists the pressed one only
    // as held.
    SendMouse(*title, QEvent::MouseMove, grip + QPoint(30, 20), Qt::NoButton, c.button);
    // The release comes at the same global point as the move, so it must not shift the dialog a
    // second time.
    SendMouse(*title, QEvent::MouseButtonRelease, grip + QPoint(30, 20), c.button, Qt::NoButton);
    EXPECT_EQ(dialog->pos(), c.moves ? start + QPoint(30, 20) : start) << c.button;
  }
}

class BrowserVersionTest : public SettingsTest {
 protected:
  // The reset on both sides keeps a version read by an earlier test out of this one, and this
  // test's version out of later ones.
  BrowserVersionTest() { ResetBrowserMajorVersionForTesting(); }
  ~BrowserVersionTest() override { ResetBrowserMajorVersionForTesting(); }
  static void SetVersion(const std::string& version) {
    SetString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", "Version", version);
  }
};

TEST_F(BrowserVersionTest, MissingIsNotKeptAFoundOneIs) {
  // The answer -1 must not be remembered, or the 6 written next would go unseen. The 6 is
  // remembered, so the later 8 has no effect.
  EXPECT_EQ(BrowserMajorVersion(), -1);
  SetVersion("6.0.2900.5512");
  EXPECT_EQ(BrowserMajorVersion(), 6);
  SetVersion("8.0.6001");
  EXPECT_EQ(BrowserMajorVersion(), 6);  // read once per process
}

TEST_F(BrowserVersionTest, MalformedValuesRaiseAndAreNotKept) {
  // A valid value starts with digits followed by a dot. "11" lacks the dot, ".5" the digits, and
  // "-1.0" has a sign in front.
  for (const char* value : {"11", "", "x7.0", ".5", "-1.0"}) {
    ResetBrowserMajorVersionForTesting();
    SetVersion(value);
    EXPECT_THROW(BrowserMajorVersion(), std::invalid_argument) << value;
  }
  // There is no reset before this read, so getting 11 proves that the last failure left nothing
  // behind.
  SetVersion("11.0.9600");
  EXPECT_EQ(BrowserMajorVersion(), 11);
}

TEST_F(BrowserVersionTest, ModalLoopDisablesThePreviousWindowAboveVersionSix) {
  struct Case {
    const char* version;  // nullptr: no value
    bool disabled;
  };
  // The malformed "8" makes BrowserMajorVersion throw, but the modal loop must still run and
  // leaves the window enabled, just as with no value.
  for (const Case c : {Case{"6.0.2900", false}, Case{"8.0.6001", true}, Case{nullptr, false}, Case{"8", false}}) {
    ResetBrowserMajorVersionForTesting();
    if (c.version != nullptr) SetVersion(c.version);
    QWidget main_window;
    main_window.show();
    // The loop disables the window that was active before the dialog, so the main window has to be
    // the active one first.
    QApplication::setActiveWindow(&main_window);
    Dialog dialog = Build(TMsgDlgType::mtInformation);
    bool enabled_during = true;
    EXPECT_EQ(ExecWith(*dialog, [&] { enabled_during = main_window.isEnabled(); }), 99);
    EXPECT_EQ(enabled_during, !c.disabled) << (c.version ? c.version : "none");
    EXPECT_TRUE(main_window.isEnabled());
    // The key is removed after use, so that the nullptr case really finds no value instead of the
    // one from the case before.
    if (c.version != nullptr)
      RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer");
  }
}

}  // namespace
}  // namespace qv::ui
