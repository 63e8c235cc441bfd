/*
 * Drives a rich text editor through focus changes, shortcuts, menus and dialogs, and checks how
 * its toolbar appears, docks, hides and goes away. The fixture builds a form with a line edit
 * above the editor: Enter moves the focus into the editor, which brings up the toolbar, and Leave
 * moves it to the line edit and flushes deferred deletes, after which Toolbar() is null. A toolbar
 * pointer taken before Leave must not be used after it. What has to outlast a toolbar, its visible
 * flag and its side, is read from the editor. DockedSide reduces the dock controls to the one side
 * the tests compare.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "shared/settings/product_settings.h"
#include "shared/text/exception.h"
#include "shared/ui/bars/bar_manager.h"
#include "shared/ui/flat_controls/flat_panel.h"
#include "shared/ui/rich_edit/find_dialog.h"
#include "shared/ui/rich_edit/popup_menu_adapter.h"
#include "shared/ui/rich_edit/rich_edit_toolbar.h"
#include "shared/ui/rich_edit/rich_text_editor.h"
#include "shared/ui/spell_check/spell_dialogs.h"
#include "tests/shared/settings/registry_fixture.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"

namespace qv::ui {
namespace {

using test::ModalScript;

class ToolbarTest : public SettingsTest {
 protected:
  // The dictionary folders are written before the editor exists, so whenever the spell checker
  // first reads its settings it finds the test dictionaries.
  ToolbarTest() {
    const std::string key = std::string(shared::kProductRegistryRoot) + "Spelling";
    SetString(HKEY_CURRENT_USER, key, "DictionaryFolder", QV_TEST_HUNSPELL_DIR);
    SetString(HKEY_CURRENT_USER, key, "ThesaurusFolder", QV_TEST_MYTHES_DIR);
    form_ = new QWidget;
    form_->resize(520, 260);
    auto* layout = new QVBoxLayout(form_);
    other_ = new QLineEdit(form_);
    other_->setObjectName("Other");
    editor_ = new TQvRichTextEditor(form_);
    editor_->setObjectName("Description");
    layout->addWidget(other_);
    layout->addWidget(editor_);
    form_->show();
    // Qt gives a widget the focus only inside the active window, so without this the first
    // setFocus of a test would not take effect.
    QApplication::setActiveWindow(form_);
  }
  ~ToolbarTest() override {
    // Takes the line edit and the editor along, as children of the form. The flush then removes
    // whatever was queued with deleteLater, so nothing lives on into the next test.
    delete form_;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A dialog that closed leaves no window active on this platform: the
  // form is made active again first, as the user's click would.
  void Enter() {
    QApplication::setActiveWindow(form_);
    editor_->setFocus(Qt::MouseFocusReason);
  }
  // Moves the focus away and runs the pending deferred deletes at once. No event loop runs between
  // the lines of a test, so an object released with deleteLater would otherwise still exist when
  // the test asks whether it is gone.
  void Leave() {
    QApplication::setActiveWindow(form_);
    other_->setFocus(Qt::TabFocusReason);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The side whose dock control holds the bar; none while it is hidden.
  TdxBarDockingStyle DockedSide() const {
    // dsNone stands for two states, no toolbar at all and a toolbar whose bar is not shown. A test
    // that must tell them apart also looks at Toolbar().
    TfrmRichEditToolbar* toolbar = editor_->Toolbar();
    if (toolbar == nullptr) return TdxBarDockingStyle::dsNone;
    // Both conditions count: a dock control without a bar is passed over, and so is one that holds
    // the bar but is not visible. isVisible() is also false while a parent is hidden, so the
    // answer needs a shown form.
    for (TdxBarDockControl* dock : toolbar->DockControls())
      if (dock->Bar() != nullptr && dock->isVisible()) return dock->Side();
    return TdxBarDockingStyle::dsNone;
  }

  // Owned by the fixture; the two widgets below belong to it and are not deleted separately.
  QWidget* form_;
  QLineEdit* other_;
  TQvRichTextEditor* editor_;
};

// Walks through enter, leave and enter again on one editor, since the second entry meets an editor
// that was already wrapped in a panel.
TEST_F(ToolbarTest, FocusDocksTheBarAroundTheEditorAndLeavingFreesIt) {
  ASSERT_EQ(QApplication::activeWindow(), form_);
  Enter();
  TfrmRichEditToolbar* toolbar = editor_->Toolbar();
  ASSERT_NE(toolbar, nullptr);
  EXPECT_FALSE(toolbar->isWindow());
  EXPECT_FALSE(toolbar->isVisible()) << "the form itself is never seen";
  EXPECT_EQ(toolbar->parentWidget(), editor_) << "and takes no place beside the editor";
  // The panel now stands between the editor and the form. The pointer is kept for the comparison
  // after the second Enter, so the panel has to outlive the toolbar it was made for.
  QWidget* container = editor_->parentWidget();
  ASSERT_NE(dynamic_cast<TFlatPanel*>(container), nullptr);
  EXPECT_EQ(container->parentWidget(), form_);
  EXPECT_EQ(toolbar->DockControls().size(), 4u);
  EXPECT_EQ(DockedSide(), TdxBarDockingStyle::dsRight);
  EXPECT_TRUE(editor_->hasFocus());
  EXPECT_TRUE(form_->actions().contains(toolbar->actSpellCheck)) << "shortcuts work anywhere on the form";
  EXPECT_EQ(editor_->PopupMenu(), toolbar->dxPopupMenuAdapter1);

  // From here the local toolbar pointer is stale, so the checks ask the editor and the form
  // instead. An empty action list shows that the toolbar's shortcuts left the form together with
  // it.
  Leave();
  EXPECT_EQ(editor_->Toolbar(), nullptr);
  EXPECT_TRUE(form_->actions().isEmpty());
  EXPECT_EQ(editor_->PopupMenu(), nullptr);

  Enter();
  EXPECT_EQ(editor_->parentWidget(), container) << "the editor is not wrapped twice";
  EXPECT_EQ(DockedSide(), TdxBarDockingStyle::dsRight);
}

// Checks the visible flag first and the docked side second. Leave destroys the toolbar both times,
// so what the next Enter shows can only come from what the editor remembered.
TEST_F(ToolbarTest, HiddenOrMovedToolbarStaysSoAfterLeavingAndReEntering) {
  Enter();
  editor_->Toolbar()->actHideShowToolbar->trigger();
  EXPECT_EQ(DockedSide(), TdxBarDockingStyle::dsNone);
  Leave();
  EXPECT_FALSE(editor_->RememberedToolbarVisible());
  Enter();
  EXPECT_EQ(DockedSide(), TdxBarDockingStyle::dsNone);

  // The same action shows the bar again, back on the right. Moving it to the top then makes the
  // later check meaningful, because a fresh toolbar would dock on the right.
  editor_->Toolbar()->actHideShowToolbar->trigger();
  EXPECT_EQ(DockedSide(), TdxBarDockingStyle::dsRight);
  editor_->Toolbar()->DockBar(TdxBarDockingStyle::dsTop);
  EXPECT_EQ(DockedSide(), TdxBarDockingStyle::dsTop);
  Leave();
  EXPECT_EQ(editor_->RememberedToolbarPosition(), TdxBarDockingStyle::dsTop);
  Enter();
  EXPECT_EQ(DockedSide(), TdxBarDockingStyle::dsTop);
}

// Read-only and plain text editors still get a toolbar object, which carries the actions and the
// popup menus; only the docked bar stays away.
TEST_F(ToolbarTest, ReadOnlyEditorGetsNoToolbarAndAMenuWithoutEditing) {
  editor_->setReadOnly(true);
  editor_->setPlainText("read only");
  Enter();
  TfrmRichEditToolbar* toolbar = editor_->Toolbar();
  ASSERT_NE(toolbar, nullptr);
  EXPECT_EQ(DockedSide(), TdxBarDockingStyle::dsNone);
  editor_->PopupMenu()->Popup(10, 10);
  // The editor's PopupMenu() is the adapter, and the adapter's PopupMenu() is the real QMenu. A
  // read-only editor still uses the rich text menu, with the editing commands disabled.
  QMenu* menu = editor_->PopupMenu()->PopupMenu();
  ASSERT_EQ(menu, toolbar->pmEditorPopupForRichText);
  EXPECT_TRUE(menu->isVisible());
  for (QAction* action : {toolbar->actCopy, toolbar->actSelectAll}) EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
  for (QAction* action : {toolbar->actCut, toolbar->actPaste, toolbar->actDelete, toolbar->actUndo,
                          toolbar->actFontBold, toolbar->actColors[6], toolbar->actHideShowToolbar})
    EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
  menu->close();
  // Leaving a read-only editor keeps the visible flag it had.
  Leave();
  // The bar was absent here because of the read-only state, not because the user hid it, so the
  // flag stays true. In the test above, triggering the hide action turned it false.
  EXPECT_TRUE(editor_->RememberedToolbarVisible());

  editor_->setReadOnly(false);
  editor_->SetPlainText(true);
  Enter();
  editor_->PopupMenu()->Popup(10, 10);
  EXPECT_EQ(editor_->PopupMenu()->PopupMenu(), editor_->Toolbar()->pmEditorPopupForPlainText);
  editor_->PopupMenu()->PopupMenu()->close();
  EXPECT_EQ(DockedSide(), TdxBarDockingStyle::dsNone) << "no toolbar for plain text";
}

TEST_F(ToolbarTest, StyleAndColourCommandsChangeTheSelection) {
  editor_->setPlainText("some words");
  Enter();
  TfrmRichEditToolbar* toolbar = editor_->Toolbar();
  editor_->selectAll();
  toolbar->actFontBold->trigger();
  toolbar->actFontUnderline->trigger();
  EXPECT_EQ(editor_->currentCharFormat().fontWeight(), QFont::Bold);
  EXPECT_TRUE(editor_->currentCharFormat().fontUnderline());
  auto* bold = form_->findChild<QToolButton*>("btnFontBold");
  ASSERT_NE(bold, nullptr);
  EXPECT_TRUE(bold->isChecked());
  toolbar->actFontBold->trigger();
  EXPECT_NE(editor_->currentCharFormat().fontWeight(), QFont::Bold);
  EXPECT_FALSE(bold->isChecked());

  struct Case {
    TdxAction* action;
    QColor color;
  };
  // The quoted values put blue first: $800000 is blue 0x80, green 0 and red 0, which gives
  // QColor(0x00, 0x00, 0x80). The last case starts with navy text, so finding black proves that
  // the command set a colour.
  const Case cases[] = {
      {toolbar->actColors[6], QColor(0x00, 0x80, 0x80)},   // "Teal", $808000
      {toolbar->actColors[9], QColor(0xFF, 0x00, 0x00)},   // "Red", $0000FF
      {toolbar->actColors[4], QColor(0x00, 0x00, 0x80)},   // "Navy", $800000
      {toolbar->actFontColor, QColor(0x00, 0x00, 0x00)},
  };
  EXPECT_EQ(toolbar->actColors[6]->text(), "Teal");
  for (const Case& c : cases) {
    c.action->trigger();
    QTextCursor at(editor_->document());
    // charFormat() describes the character before the cursor, so position 3 reads the "m" of
    // "some".
    at.setPosition(3);
    EXPECT_EQ(at.charFormat().foreground().color(), c.color) << c.action->text().toStdString();
  }
}

// The colour menu shows a swatch of each colour, and the pictures are
// drawn for the screen's density rather than scaled up.
TEST_F(ToolbarTest, ColourMenuShowsSwatchesDrawnForTheScreensDensity) {
  Enter();
  TfrmRichEditToolbar* toolbar = editor_->Toolbar();
  ASSERT_EQ(toolbar->pmTextColorsPopup->actions().size(), 16);
  for (QAction* action : toolbar->pmTextColorsPopup->actions()) {
    // An action's tag is its index in TextColors(), so the expected colour comes from the table
    // and not from the order of the menu.
    const QColor colour = ToQColor(TextColors()[std::size_t(static_cast<TdxAction*>(action)->tag)].color);
    const QImage normal = action->icon().pixmap(QSize(16, 16), 1.0).toImage();
    ASSERT_FALSE(normal.isNull()) << action->text().toStdString();
    EXPECT_EQ(normal.pixelColor(8, 8), colour) << action->text().toStdString();
    const QPixmap dense = action->icon().pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(dense.size(), QSize(32, 32));
    // The swatch's one-pixel frame is two device pixels wide, not blurred.
    const QImage sharp = dense.toImage();
    // Along row 8, column 0 is empty margin, columns 1 and 2 are the grey frame and column 3 is
    // the fill. Plainly doubling a 16-pixel picture would make columns 0 and 1 alike, so it could
    // not pass.
    EXPECT_EQ(sharp.pixelColor(0, 8).alpha(), 0) << action->text().toStdString();
    EXPECT_EQ(sharp.pixelColor(1, 8), QColor(0x80, 0x80, 0x80)) << action->text().toStdString();
    EXPECT_EQ(sharp.pixelColor(2, 8), QColor(0x80, 0x80, 0x80)) << action->text().toStdString();
    EXPECT_EQ(sharp.pixelColor(3, 8), colour) << action->text().toStdString();
  }
  auto* bold = form_->findChild<QToolButton*>("btnFontBold");
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold->icon().pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
}

TEST_F(ToolbarTest, SearchWithoutFurtherMatchSaysSoAndPutsTheCaretBack) {
  editor_->setPlainText("alpha beta alpha");
  Enter();
  QTextCursor cursor = editor_->textCursor();
  // Position 2 lies inside the first "alpha", so the search finds the second one, which starts at
  // 11. It is also the place the caret must return to when the search runs out.
  cursor.setPosition(2);
  editor_->setTextCursor(cursor);
  QTest::keyClick(editor_, Qt::Key_F, Qt::ControlModifier);
  TQvFindDialog* dialog = TfrmRichEditToolbar::OpenFindDialog();
  ASSERT_NE(dialog, nullptr) << "Ctrl+F opens find and replace";
  EXPECT_TRUE(dialog->ReplaceMode());
  // Opened at its own size, wide enough for the phrase; Enter in the text
  // box searches.
  EXPECT_GE(dialog->width(), 420);
  EXPECT_FALSE(test::SaveScreenshot(*dialog, "replace_dialog").isEmpty());
  QApplication::setActiveWindow(dialog);
  auto* find_text = dialog->findChild<QLineEdit*>("FindText");
  find_text->setFocus();
  QTest::keyClicks(find_text, "alpha");
  QTest::keyClick(find_text, Qt::Key_Return);
  EXPECT_EQ(editor_->textCursor().selectionStart(), 11);
  EXPECT_TRUE(dialog->isVisible());
  QString message;
  // The message box blocks FindNext until it is closed, so the script has to be in place before
  // the call; its click on OK lets the call return.
  ModalScript script({[&message](QDialog& box) {
    message = box.findChild<QLabel*>("Message")->text();
    test::Click(box, "OK");
  }});
  EXPECT_FALSE(dialog->FindNext());
  EXPECT_EQ(message, "Search complete.");
  EXPECT_EQ(editor_->textCursor().position(), 2);
  EXPECT_FALSE(editor_->textCursor().hasSelection());

  dialog->SetReplaceText("gamma");
  // The cursor is a copy, so moving it changes nothing in the editor until it is set there. From
  // position 0 both occurrences lie ahead of the caret.
  cursor.setPosition(0);
  editor_->setTextCursor(cursor);
  EXPECT_EQ(dialog->ReplaceAll(), 2);
  EXPECT_EQ(editor_->toPlainText(), "gamma beta gamma");
}

TEST_F(ToolbarTest, F7SpellChecksTheFocusedControl) {
  for (const bool read_only : {false, true}) {
    editor_->setPlainText("teh end");
    editor_->setReadOnly(read_only);
    Enter();
    QString word;
    // Starts as true, which is also what the editable pass expects, so this flag alone proves
    // nothing there. The captured word and the empty script show that the dialog really opened.
    bool change_offered = true;
    ModalScript script({[&](QDialog& dialog) {
                          auto& form = dynamic_cast<TfrmSpellCheck&>(dialog);
                          word = form.findChild<QLineEdit*>("NotInDictionary")->text();
                          change_offered = form.CommandVisible(TSpellDialogCommand::sdcChange);
                          test::Click(dialog, "Cancel");
                        }});
    QTest::keyClick(editor_, Qt::Key_F7);
    EXPECT_EQ(word, "teh");
    EXPECT_EQ(change_offered, !read_only);
    EXPECT_EQ(script.Remaining(), 0u);
    Leave();
  }
}

// A splitter makes every child a pane: the toolbar's form and the panel
// around the editor must take the editor's pane, not add their own.
TEST_F(ToolbarTest, AMemoInASplitterKeepsItsPaneWhenClicked) {
  // Stands apart from the fixture's form. The splitter lives on the stack and deletes its children
  // when the test ends.
  QSplitter splitter(Qt::Vertical);
  splitter.resize(420, 320);
  auto* above = new QLineEdit(&splitter);
  auto* memo = new TQvRichTextEditor(&splitter);
  memo->setObjectName("Memo");
  memo->SetText("<html><body>A memo in the <b>lower</b> pane of a splitter.</body></html>");
  splitter.setSizes({100, 220});
  splitter.show();
  QApplication::setActiveWindow(&splitter);
  // Read back after showing, because the requested 100 and 220 already fill the 320 pixels and the
  // handle needs room too. The later comparisons use what the splitter settled on.
  const QList<int> before = splitter.sizes();

  QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
  QApplication::processEvents();
  ASSERT_NE(memo->Toolbar(), nullptr);
  EXPECT_TRUE(memo->hasFocus());
  EXPECT_EQ(splitter.count(), 2);
  EXPECT_EQ(splitter.sizes(), before);
  // The panel takes over index 1 and the memo sits inside it, so the count stays at two.
  EXPECT_EQ(splitter.widget(1), memo->parentWidget());
  EXPECT_GT(memo->height(), 150);
  EXPECT_FALSE(test::SaveScreenshot(splitter, "splitter_memo").isEmpty());

  // Leaving and coming back keeps the panes as they are.
  above->setFocus(Qt::TabFocusReason);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
  EXPECT_EQ(splitter.count(), 2);
  EXPECT_EQ(splitter.sizes(), before);
  EXPECT_GT(memo->height(), 150);
}

TEST(RichEditToolbar, BuildingTheLayoutWithoutAnEditorRaises) {
  std::unique_ptr<TfrmRichEditToolbar> toolbar(CreateForm<TfrmRichEditToolbar>());
  // Attaching nothing is accepted, as an exception here would fail the test; the error belongs to
  // building the layout.
  toolbar->Attach(nullptr, nullptr, nullptr);
  try {
    toolbar->BuildDockLayout();
    FAIL() << "no error";
  } catch (const qv::shared::Exception& error) {
    EXPECT_STREQ(error.what(), "Internal Error: Editor no assigned!");
  }
}

TEST_F(ToolbarTest, Screenshots) {
  editor_->SetText(
      "<html><body><b>Steps</b> to reproduce:<ul><li>Open the <font color=\"#ff0000\">test set</font></li>"
      "<li>Run it <i>twice</i></li></ul><u>Expected</u>: no error</body></html>");
  Enter();
  struct Shot {
    TdxBarDockingStyle side;
    const char* name;
  };
  for (const Shot shot : {Shot{TdxBarDockingStyle::dsTop, "rich_edit_toolbar_top"},
                          Shot{TdxBarDockingStyle::dsRight, "rich_edit_toolbar_right"},
                          Shot{TdxBarDockingStyle::dsLeft, "rich_edit_toolbar_left"}}) {
    editor_->Toolbar()->DockBar(shot.side);
    // Stops before saving if the bar did not move, so no picture is stored under the name of
    // another side.
    ASSERT_EQ(DockedSide(), shot.side);
    EXPECT_FALSE(test::SaveScreenshot(*form_, shot.name).isEmpty());
  }
}

}  // namespace
}  // namespace qv::ui
