/*
 * Drives the flat memo as a user and as host code would: styling, F7 and Shift+F7, Escape, HTML
 * text in and out, and the reading direction. The fixture writes the dictionary and thesaurus
 * folders to the settings, so the spelling dialogs find real word lists. Those dialogs are modal
 * and hold up the key press that opens them, so a ModalScript with the answers has to exist before
 * the key is sent. Styling happens in ApplyStyle, so read-only and colour options are set before
 * it is called.
 */
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "shared/settings/product_settings.h"
#include "shared/ui/flat_buttons/flat_button.h"
#include "shared/ui/flat_memo/flat_memo.h"
#include "shared/ui/form/styling.h"
#include "shared/ui/spell_check/spell_dialogs.h"
#include "tests/shared/settings/registry_fixture.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"

namespace qv::ui {
namespace {

using test::ModalScript;

class FlatMemoTest : public SettingsTest {
 protected:
  // Members are built before this body runs, so memo_ already exists when the folders are written.
  // The memo must therefore read them later than its own construction.
  FlatMemoTest() {
    const std::string key = std::string(shared::kProductRegistryRoot) + "Spelling";
    SetString(HKEY_CURRENT_USER, key, "DictionaryFolder", QV_TEST_HUNSPELL_DIR);
    SetString(HKEY_CURRENT_USER, key, "ThesaurusFolder", QV_TEST_MYTHES_DIR);
  }

  // The key as the memo gets it, past the form's shortcuts.
  static bool Press(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    // Delivered directly, so for F7 this returns after the dialogs it opened have been closed, and
    // the results can be checked on the next line.
    QApplication::sendEvent(&widget, &press);
    return press.isAccepted();
  }

  TFlatMemo memo_;
};

TEST_F(FlatMemoTest, StartsFlatWithTheSchemesColours) {
  EXPECT_TRUE(memo_.FlatScrollBars());
  EXPECT_FALSE(memo_.WantEscapes());
  EXPECT_EQ(memo_.MaxLength(), 0);
  EXPECT_FALSE(memo_.IgnoreReadonlyColor());
  EXPECT_EQ(memo_.palette().color(QPalette::Base), ToQColor(StyleObject().MemoColorBackground()));
  EXPECT_EQ(memo_.BorderColor(), StyleObject().ButtonColorBorder());
}

TEST_F(FlatMemoTest, ApplyStyleColoursByReadOnlyUnlessToldToKeepTheColour) {
  struct Case {
    bool read_only;
    bool ignore;
    QColor base;
    TColor border;
  };
  const QColor own(0x12, 0x34, 0x56);
  // Every memo starts with its own base colour, border and font. The first two rows lose colour
  // and border to the scheme, and read-only changes just the background. The third row keeps both,
  // since it asks for its colour to be left alone.
  const Case cases[] = {
      {false, false, ToQColor(StyleObject().MemoColorBackground()), StyleObject().ButtonColorBorder()},
      {true, false, ToQColor(StyleObject().MemoColorReadOnly()), StyleObject().ButtonColorBorder()},
      {true, true, own, 0x00ABCDEF},
  };
  for (const Case& c : cases) {
    TFlatMemo memo;
    QPalette colors = memo.palette();
    colors.setColor(QPalette::Base, own);
    memo.setPalette(colors);
    memo.SetBorderColor(0x00ABCDEF);
    // A font the scheme would not use, to show that ApplyStyle replaces it even when the colours
    // are kept.
    QFont odd("Courier", 17);
    memo.setFont(odd);
    // Set before ApplyStyle, which picks the background by this state.
    memo.setReadOnly(c.read_only);
    memo.SetIgnoreReadonlyColor(c.ignore);
    memo.ApplyStyle();
    EXPECT_EQ(memo.palette().color(QPalette::Base), c.base) << c.read_only << c.ignore;
    EXPECT_EQ(memo.BorderColor(), c.border) << c.read_only << c.ignore;
    EXPECT_EQ(memo.Font().size, StyleObject().Font().size) << "the scheme's font in every case";
  }
  // The styling of a component tree reaches the memo too.
  QWidget form;
  auto* memo = new TFlatMemo(&form);
  memo->setReadOnly(true);
  StyleComponentTree(&form);
  EXPECT_EQ(memo->palette().color(QPalette::Base), ToQColor(StyleObject().MemoColorReadOnly()));
}

TEST_F(FlatMemoTest, F7ChecksSpellingAndShiftF7OpensTheThesaurus) {
  // One misspelt word, so a single change finishes the check.
  memo_.SetText("<html><body>Fix teh happy bug</body></html>");
  QStringList suggestions;
  QString looked_up;
  // One step for each dialog, in the order they open. The script must be in place before the first
  // key press, because that press does not return while a dialog is open.
  ModalScript script({[&](QDialog& dialog) {
                        // A cast to a reference throws if another kind of dialog turns up, so a
                        // step cannot go on with the wrong form.
                        auto& form = dynamic_cast<TfrmSpellCheck&>(dialog);
                        EXPECT_EQ(form.findChild<QLineEdit*>("NotInDictionary")->text(), "teh");
                        auto* list = form.findChild<QListWidget*>("Suggestions");
                        for (int i = 0; i < list->count(); ++i) suggestions << list->item(i)->text();
                        // At its own opening size; Enter takes the change.
                        EXPECT_GE(form.width(), 440);
                        EXPECT_FALSE(test::SaveScreenshot(form, "spell_check_dialog").isEmpty());
                        // Keyboard focus takes hold only in the active window, so the form is
                        // activated before the edit gets the focus.
                        QApplication::setActiveWindow(&form);
                        auto* change_to = form.findChild<QLineEdit*>("ChangeTo");
                        change_to->setFocus();
                        QTest::keyClick(change_to, Qt::Key_Return);
                      },
                      [](QDialog& dialog) { test::Click(dialog, "OK"); },
                      [&](QDialog& dialog) {
                        auto& form = dynamic_cast<TfrmThesaurus&>(dialog);
                        looked_up = form.LookedUp();
                        EXPECT_TRUE(form.CommandVisible(TThesaurusDialogCommand::tdcReplace));
                        EXPECT_GE(form.width(), 560);
                        EXPECT_FALSE(test::SaveScreenshot(form, "thesaurus_dialog").isEmpty());
                        test::Click(dialog, "Cancel");
                      }});
  EXPECT_TRUE(Press(memo_, Qt::Key_F7));
  EXPECT_TRUE(suggestions.contains("the"));
  EXPECT_EQ(memo_.toPlainText(), "Fix the happy bug");

  QTextCursor cursor = memo_.textCursor();
  // Position 10 is inside "happy": in "Fix the happy bug" the word starts at 8, so the cursor
  // stands after "ha". The whole word must be looked up without a selection.
  cursor.setPosition(10);
  memo_.setTextCursor(cursor);
  EXPECT_TRUE(Press(memo_, Qt::Key_F7, Qt::ShiftModifier));
  EXPECT_EQ(looked_up, "happy");
  // Nothing left means that all three dialogs opened; nothing unexpected means that there was no
  // fourth.
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(script.Unexpected(), 0);
}

TEST_F(FlatMemoTest, ReadOnlyMemoIsOfferedNoChanges) {
  memo_.SetText("teh");
  memo_.setReadOnly(true);
  // All start as true, so a dialog that never opens leaves its flag set and fails the checks
  // below.
  bool change = true, change_all = true, auto_correct = true, replace = true;
  ModalScript script({[&](QDialog& dialog) {
                        auto& form = dynamic_cast<TfrmSpellCheck&>(dialog);
                        change = form.CommandVisible(TSpellDialogCommand::sdcChange);
                        change_all = form.CommandVisible(TSpellDialogCommand::sdcChangeAll);
                        auto_correct = form.CommandVisible(TSpellDialogCommand::sdcAutoCorrect);
                        test::Click(dialog, "Cancel");
                      },
                      [&](QDialog& dialog) {
                        replace = dynamic_cast<TfrmThesaurus&>(dialog).CommandVisible(
                            TThesaurusDialogCommand::tdcReplace);
                        test::Click(dialog, "Cancel");
                      }});
  Press(memo_, Qt::Key_F7);
  Press(memo_, Qt::Key_F7, Qt::ShiftModifier);
  EXPECT_FALSE(change);
  EXPECT_FALSE(change_all);
  EXPECT_FALSE(auto_correct);
  EXPECT_FALSE(replace);
  EXPECT_EQ(memo_.toPlainText(), "teh");
}

TEST_F(FlatMemoTest, EscapeClosesTheDialogUnlessTheMemoWantsIt) {
  for (const bool want : {false, true}) {
    QDialog dialog;
    auto* memo = new TFlatMemo(&dialog);
    auto* cancel = new TFlatButton(&dialog);
    // Makes this button the one that answers Escape. Its modal result is what closes the dialog
    // and becomes the dialog's result.
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    // Tells the two ways of closing apart: QDialog's own reject would close the dialog too, but
    // with no click counted and a result of 0 in place of mrCancel.
    int cancelled = 0;
    cancel->OnClick = [&cancelled](TFlatButton&) { ++cancelled; };
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(memo);
    layout->addWidget(cancel);
    memo->SetWantEscapes(want);
    // Shown modal without exec(), so the test carries on and can send the key itself.
    dialog.setModal(true);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Escape);
    // The form's cancel button takes the key, not the dialog's own reject.
    EXPECT_EQ(cancelled, want ? 0 : 1) << want;
    EXPECT_EQ(dialog.isVisible(), want);
    EXPECT_EQ(dialog.result(), want ? 0 : mrCancel) << want;
  }
}

TEST_F(FlatMemoTest, HostsReadAndWriteThePlainTextInterface) {
  // The same memo seen through the interface, so what is set here can also be checked on memo_.
  IFlatTextControl& text = memo_;
  int changes = 0;
  memo_.OnChange = [&changes] { ++changes; };
  text.SetText("<html><body><b>note</b></body></html>");
  // The number of notifications is left open; what matters is that setting the text from code
  // reports a change.
  EXPECT_GT(changes, 0);
  // The text comes back in the memo's own form, with the line wrapped in a div, so hosts must not
  // expect the exact string they put in.
  EXPECT_EQ(text.GetText().toStdString(), "<html><body><div><b>note</b></div></body></html>");
  // Text set by a host is not a user's edit, so the memo stays unmodified although OnChange fired.
  EXPECT_FALSE(memo_.Modified());
}

TEST_F(FlatMemoTest, ContentSurvivesAChangeOfReadingDirection) {
  memo_.SetText("<html><body><b>left</b> to right</body></html>");
  // Taken from the memo and not from the input, because the memo rewrites the HTML it is given.
  const QString before = memo_.Text();
  memo_.SetBiDiMode(Qt::RightToLeft);
  EXPECT_EQ(memo_.Text(), before);
  // The paragraph is now aligned right while Text() is unchanged, so the alignment that comes from
  // the direction does not leak into the stored HTML.
  EXPECT_EQ(memo_.document()->firstBlock().blockFormat().alignment(), Qt::AlignRight);
  memo_.SetBiDiMode(Qt::LeftToRight);
  EXPECT_EQ(memo_.Text(), before);
}

TEST_F(FlatMemoTest, Screenshot) {
  QWidget form;
  form.resize(360, 160);
  auto* layout = new QVBoxLayout(&form);
  auto* memo = new TFlatMemo(&form);
  auto* read_only = new TFlatMemo(&form);
  layout->addWidget(memo);
  layout->addWidget(read_only);
  memo->SetText("<html><body>An <b>editable</b> memo with <font color=\"#0000ff\">blue</font> text</body></html>");
  read_only->SetText("<html><body>A <i>read-only</i> memo</body></html>");
  read_only->setReadOnly(true);
  // Needed for the read-only background to appear in the picture; the editable memo already got
  // its colours when it was built.
  read_only->ApplyStyle();
  form.show();
  EXPECT_FALSE(test::SaveScreenshot(form, "flat_memo").isEmpty());
}

}  // namespace
}  // namespace qv::ui
