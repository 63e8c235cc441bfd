/*
 * Checks the error dialog's text, layout, details and keys, and which dialog an exception leads
 * to. The layout tests build the dialog without showing it and read its geometry. The others call
 * functions that block until their dialog ends, so a ModalScript has to be in place beforehand; it
 * hands its steps to the dialogs in the order they open. At the end Remaining and Unexpected must
 * both be zero, which shows that the expected dialogs came and no others.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "shared/ui/context/application_errors.h"
#include "shared/ui/error_dialog/detailed_exceptions.h"
#include "shared/ui/error_dialog/error_dialog.h"
#include "shared/ui/flat_buttons/flat_button.h"
#include "shared/ui/flat_controls/flat_panel.h"
#include "shared/ui/flat_memo/flat_memo.h"
#include "shared/ui/message_box/title_panel.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"

namespace qv::ui {
namespace {

using test::ModalScript;

// The caller owns the dialog through the pointer. The default details serve the tests that are
// about the message alone.
std::unique_ptr<TZephExceptionDlg> Dialog(const QString& message, const QString& details = "d") {
  return std::unique_ptr<TZephExceptionDlg>(CreateDetailedErrorDialog(message, details));
}

TEST(ErrorDialog, FullStopAppendedOnlyWhereMissing) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {{"Cannot open the project", "Cannot open the project."},
               {"Already ends.", "Already ends."},
               {"", ""}};
  // The empty message stays empty rather than becoming a lone full stop. The rule is checked in
  // the function and again in the label, so that the dialog is known to apply it.
  for (const auto& c : cases) {
    EXPECT_EQ(WithFullStop(c.message), c.shown);
    EXPECT_EQ(Dialog(c.message)->MessageLabel()->text(), c.shown);
  }
}

TEST(ErrorDialog, ScrollBarOnlyBeyondFourDetailLines) {
  // The second case is the limit: a CR LF pair counts as one break, and the break after the 4
  // starts no fifth line.
  const struct {
    const char* details;
    Qt::ScrollBarPolicy policy;
  } cases[] = {{"one\ntwo\nthree", Qt::ScrollBarAlwaysOff},
               {"1\r\n2\r\n3\r\n4\r\n", Qt::ScrollBarAlwaysOff},
               {"1\n2\n3\n4\n5", Qt::ScrollBarAlwaysOn}};
  for (const auto& c : cases) {
    auto dialog = Dialog("Failed", c.details);
    EXPECT_EQ(dialog->DetailsMemo()->verticalScrollBarPolicy(), c.policy) << c.details;
    // The cursor stands at the start, so that long details open at their first line.
    EXPECT_EQ(dialog->DetailsMemo()->textCursor().position(), 0);
  }
}

TEST(ErrorDialog, LayoutOfAShortAndALongMessage) {
  auto short_one = Dialog("No.");
  EXPECT_EQ(short_one->MessageLabel()->width(), TZephExceptionDlg::kMinTextWidth);
  EXPECT_EQ(short_one->MessageLabel()->geometry().topLeft(), QPoint(62, 18));
  // The text starts at 62 and is at least 230 wide; with a gap of 10 the buttons stand at 302.
  EXPECT_EQ(short_one->CloseButton()->x(), 62 + 230 + 10);
  EXPECT_EQ(short_one->CloseButton()->y(), 18);
  EXPECT_EQ(short_one->DetailsButton()->x(), short_one->CloseButton()->x());
  // QRect::right() is the last column inside the rectangle, so 1 is added to reach the edge before
  // the margin of 10. The same holds for bottom() below.
  EXPECT_EQ(short_one->width(), short_one->CloseButton()->geometry().right() + 1 + 10);
  // With a short message the Details button is the lowest part and sets the height. Its position
  // is counted from below the title, so the title's height is added.
  EXPECT_EQ(short_one->height(), kDialogTitleHeight + short_one->DetailsButton()->geometry().bottom() + 1 + 18);
  EXPECT_EQ(short_one->windowTitle(), "Error");
  // The dialog's own colours survive the scheme's styling.
  auto* title = dynamic_cast<TFlatPanel*>(short_one->findChild<QWidget*>("Title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->Color(), 6053078);
  EXPECT_EQ(short_one->TopPanel()->Color(), 15395578);

  // The 27 characters repeated 40 times give 1080, enough for the label to grow past its least
  // width and reach below the buttons, so that the label sets the height.
  auto long_one = Dialog(QString("A long message that wraps. ").repeated(40));
  EXPECT_GT(long_one->MessageLabel()->width(), TZephExceptionDlg::kMinTextWidth);
  EXPECT_EQ(long_one->height(), kDialogTitleHeight + long_one->MessageLabel()->geometry().bottom() + 1 + 18);
}

TEST(ErrorDialog, DetailsOpenOnce) {
  auto dialog = Dialog("Failed", "line");
  const int closed = dialog->height();
  // The dialog is not shown here, so isVisible() would be false in any case; isVisibleTo() tells
  // whether the panel would appear with the dialog.
  EXPECT_FALSE(dialog->BottomPanel()->isVisibleTo(dialog.get()));
  dialog->DetailsButton()->click();
  EXPECT_EQ(dialog->height(), closed + TZephExceptionDlg::kDetailsHeight);
  EXPECT_TRUE(dialog->BottomPanel()->isVisibleTo(dialog.get()));
  EXPECT_FALSE(dialog->DetailsButton()->isEnabled());
  EXPECT_EQ(dialog->DetailsButton()->Caption(), "Details");
  // Neither a click on the disabled button nor a direct call may add the details height a second
  // time.
  dialog->DetailsButton()->click();
  dialog->ShowDetails();
  EXPECT_EQ(dialog->height(), closed + TZephExceptionDlg::kDetailsHeight);
}

// The dialog as a user drives it by keyboard, with its pictures.
TEST(ErrorDialog, KeyboardAndScreenshots) {
  const QString details = "at Connect (server.cpp:42)\nat Open\nat Login\nat Main\nat Start\nat Run";
  bool closed_by_enter = false;
  // One step for each of the two calls below. The first walks through the details by keyboard and
  // leaves with Escape, the second closes with Enter.
  ModalScript script({[&](QDialog& dialog) {
                        // Qt reports a focus widget for the active window only, so the dialog is
                        // activated before the focus is checked.
                        QApplication::setActiveWindow(&dialog);
                        auto& form = dynamic_cast<TZephExceptionDlg&>(dialog);
                        EXPECT_FALSE(test::SaveScreenshot(form, "error_dialog").isEmpty());
                        form.CloseButton()->setFocus();
                        QTest::keyClick(form.CloseButton(), Qt::Key_Tab);
                        EXPECT_EQ(QApplication::focusWidget(), form.DetailsButton());
                        QTest::keyClick(form.DetailsButton(), Qt::Key_Space);
                        EXPECT_TRUE(form.BottomPanel()->isVisible());
                        EXPECT_FALSE(test::SaveScreenshot(form, "error_dialog_details").isEmpty());
                        // Opening the details disabled the button that had the focus, so the key
                        // goes to whichever widget holds it now; Escape has to work from there
                        // too.
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                        EXPECT_FALSE(form.isVisible());
                      },
                      [&](QDialog& dialog) {
                        QApplication::setActiveWindow(&dialog);
                        auto& form = dynamic_cast<TZephExceptionDlg&>(dialog);
                        form.CloseButton()->setFocus();
                        QTest::keyClick(form.CloseButton(), Qt::Key_Return);
                        closed_by_enter = !form.isVisible();
                      }});
  ShowDetailedError("The server refused the connection", details, "Connect");
  ShowDetailedError("Again", details);
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_TRUE(closed_by_enter);
}

TEST(ErrorDialog, ExceptionsByKind) {
  // The steps copy what they see into these variables, because the checks run after the dialogs
  // have ended.
  QString detailed_message, detailed_details, box_message;
  bool flag_while_open = false;
  ModalScript script({[&](QDialog& dialog) {
                        auto& form = dynamic_cast<TZephExceptionDlg&>(dialog);
                        detailed_message = form.MessageLabel()->text();
                        detailed_details = form.DetailsMemo()->toPlainText();
                      },
                      [&](QDialog& dialog) {
                        auto& form = dynamic_cast<TZephExceptionDlg&>(dialog);
                        EXPECT_EQ(form.windowTitle(), "Mail");
                      },
                      [&](QDialog& dialog) {
                        // The plain box is another dialog class, so its label is found by object
                        // name.
                        box_message = dialog.findChild<QLabel*>("Message")->text();
                        flag_while_open = ErrorBoxShowing();
                        EXPECT_FALSE(test::SaveScreenshot(dialog, "error_box").isEmpty());
                      },
                      [&](QDialog&) {}});
  ShowZephException(std::make_exception_ptr(EZephException("Record locked", 0x80040001L, "Bug", "by alice")));
  ShowZephException(std::make_exception_ptr(EDetailedException("Send failed", "smtp: 550")), "Mail");
  // This exception opens no dialog and so uses no step: five exceptions meet four steps, and the
  // third step belongs to the runtime_error.
  ShowZephException(std::make_exception_ptr(EAbortWithNoMessage()));
  ShowZephException(std::make_exception_ptr(std::runtime_error("Disk full")));
  // A detailed exception without details is shown as any other.
  ShowZephException(std::make_exception_ptr(EDetailedException("Plain", "")));
  EXPECT_EQ(detailed_message, "Record locked.");
  EXPECT_EQ(detailed_details, "by alice");
  EXPECT_EQ(box_message, "Disk full.");
  EXPECT_TRUE(flag_while_open);
  // The flag is true while the box is open and has to fall back once it is closed.
  EXPECT_FALSE(ErrorBoxShowing());
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(script.Unexpected(), 0);
}

}  // namespace
}  // namespace qv::ui
