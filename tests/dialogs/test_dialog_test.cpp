// The test dialog over the in-memory flat API library (a server that
// answers lists through SQL text).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <vector>

#include "dialogs/dialect/text_routines.h"
#include "dialogs/test_dialog/sel_test_dialog.h"
#include "tests/dialogs/stand_in_fixture.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"

namespace qv::dialogs {
namespace {

using test::Captions;
using test::ColumnTexts;
using ui::test::ModalScript;
using ui::test::SaveScreenshot;

// Drives the test dialog through its save and open modes and checks the statements it sends, the
// messages it shows and the result it ends with. A test sets up stand_in_, builds a dialog for a
// host program, calls FormCreate, fills a TTestDlgSetup and hands it to PrepareSave or
// PrepareOpen; the widgets are read or operated only after that. The subclass republishes base
// members so that the tests can reach the widgets directly. The expected statements rely on the
// folder Subject\Login having the id 10.
class TestDlg : public TSelTestDlg {
 public:
  using TSelTestDlg::TSelTestDlg;
  using TSelTestDlg::InfoLV;
  using TSelTestDlg::InfoName;
  using TSelTestDlg::OkBtn;
  using TSelTestDlg::TestTypeCmb;
  using TSelTestDlg::TreeView;
};

// Keeps the order of the box, so comparing the result also checks the order of the entries.
QStringList ComboTexts(QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

class TestDialogTest : public test::StandInDialogTest {};

TEST_F(TestDialogTest, SaveModeRefusesBadNamesAndNamesTakenInTheFolder) {
  struct Case {
    const char* name;
    const char* keys;
    // Handed to the host environment; with it set, "Taken" is accepted without a query.
    bool japanese;
    bool accepted;
    const char* query;    // the name check sent; empty: none
    const char* message;  // the message shown; empty: none
  };
  // "Taken" runs three ways: as MANUAL it is looked up in TEST and refused, while the japanese
  // flag or an empty type key skips the lookup and accepts it. BRISKEL looks in ALL_LISTS instead,
  // with the name already trimmed to 'New one'.
  const std::vector<Case> cases = {
      {"   ", "MANUAL", false, false, "", ""},
      {"a'b", "MANUAL", false, false, "",
       "A test name cannot contain any of the following characters:\n\\/:\"?<>|*'%"},
      {"x%", "MANUAL", false, false, "",
       "A test name cannot contain any of the following characters:\n\\/:\"?<>|*'%"},
      {"Taken", "MANUAL", true, true, "", ""},
      {"Taken", "MANUAL", false, false, " SELECT TS_TEST_ID FROM TEST WHERE TS_NAME = 'Taken' AND TS_SUBJECT = 10",
       "This folder already contains a test called <Taken>"},
      {"  New one ", "BRISKEL", false, true,
       " SELECT AL_ITEM_ID FROM ALL_LISTS WHERE AL_DESCRIPTION = 'New one' AND AL_FATHER_ID = 10", ""},
      {"Taken", "", false, true, "", ""},
  };
  stand_in_.set(720, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" / ") + c.keys);
    TestDlg dialog(api_, THostEnvironment{"qtest", c.japanese});
    dialog.FormCreate();
    TTestDlgSetup setup;
    setup.Caption = "Save Test";
    setup.TypeKeys = c.keys;
    setup.Path = "Subject\\Login";
    setup.ProposedName = c.name;
    dialog.PrepareSave(setup);
    // The statements expected below carry this folder's id, so nothing after this holds if the
    // path was not selected.
    ASSERT_EQ(dialog.GetSelectedPath(), "Subject\\Login");
    EXPECT_FALSE(dialog.InfoName->isReadOnly());
    dialog.show();
    // Counted after the dialog is prepared and shown, so that the difference covers only what
    // pressing OK sends.
    const int queries = stand_in_.query_count();
    QString message;
    const QString picture = std::string(c.name) == "Taken" ? "test_dialog_save_name_taken" : "test_dialog_save_characters";
    // Must exist before OkBtnClick, since a modal box would come up inside that call. It has a
    // single step, which records the box's text.
    ModalScript script({[&message, &picture](QDialog& box) {
      message = Captions(box);
      SaveScreenshot(box, picture);
    }});
    // Starts from a result that is not Accepted, so only the click can make it so.
    dialog.setResult(0);
    dialog.OkBtnClick();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    // The one step is used up (0 left) when a box came and still waits (1 left) when none did. For
    // cases without a message this is the real check, because the text comparison below accepts an
    // empty expectation for any message.
    EXPECT_EQ(script.Remaining(), *c.message ? 0u : 1u);
    EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
    if (*c.query) {
      EXPECT_EQ(stand_in_.query_count(), queries + 1);
      EXPECT_EQ(std::string(stand_in_.last_query()), c.query);
    } else {
      EXPECT_EQ(stand_in_.query_count(), queries);
    }
    // An accepted name stays in the field trimmed: "  New one " becomes "New one".
    if (c.accepted) {
      EXPECT_EQ(dialog.InfoName->text().toStdString(), TrimBoth(c.name));
    }
    if (std::string(c.name) == "a'b") {
      EXPECT_FALSE(SaveScreenshot(dialog, "test_dialog_save").isEmpty());
    }
  }
}

TEST_F(TestDialogTest, TypeBoxOffersTheLoadTestTypeOnlyInTheLoadControllers) {
  struct Case {
    const char* program;
    const char* keys;
    bool save;
    QStringList box;
  };
  // The extra type comes after the given keys and before "All tests". It appears for ostwick.exe
  // and for HARROWCTL.EXE, but not for qtest, nor when hf-scenario is already among the keys.
  const std::vector<Case> cases = {
      {"ostwick.exe", "MANUAL,CS-AUTOMATED", false, {"MANUAL", "CS-AUTOMATED", "Kolv-Xp Test", "All tests"}},
      {"HARROWCTL.EXE", "MANUAL", false, {"MANUAL", "Kolv-Xp Test", "All tests"}},
      {"ostwick.exe", "MANUAL,hf-scenario", false, {"MANUAL", "hf-scenario", "All tests"}},
      {"qtest", "MANUAL,CS-AUTOMATED", false, {"MANUAL", "CS-AUTOMATED", "All tests"}},
      // A new test has one type: no "All tests" when saving.
      {"qtest", "MANUAL,CS-AUTOMATED", true, {"MANUAL", "CS-AUTOMATED"}},
      {"qtest", "MANUAL", true, {"MANUAL"}},
  };
  stand_in_.set(720, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.keys);
    TestDlg dialog(api_, THostEnvironment{c.program, false});
    dialog.FormCreate();
    TTestDlgSetup setup;
    setup.TypeKeys = c.keys;
    setup.Path = "Subject";
    if (c.save)
      dialog.PrepareSave(setup);
    else
      dialog.PrepareOpen(setup);
    EXPECT_EQ(ComboTexts(dialog.TestTypeCmb), c.box);
  }
}

TEST_F(TestDialogTest, OpenModeListsStatusAndCreationDateAndSortsByThem) {
  stand_in_.set(720, 1);
  TestDlg dialog(api_, THostEnvironment{"ostwick.exe", false});
  dialog.FormCreate();
  TTestDlgSetup setup;
  setup.Caption = "Open Test";
  setup.TypeKeys = "MANUAL,CS-AUTOMATED";
  setup.Path = "Subject\\Login";
  setup.ExtraInfoCaption = "Script:";
  setup.ExtraInfoText = "main.qs";
  dialog.PrepareOpen(setup);
  EXPECT_TRUE(dialog.InfoName->isReadOnly());
  EXPECT_FALSE(dialog.ExtraInfoPanel->isHidden());
  EXPECT_TRUE(dialog.cb_custom->isHidden());
  EXPECT_EQ(test::HeaderTexts(dialog.InfoLV), QStringList({"Test Name", "Status", "Created"}));
  // Of the two type keys only the first, MANUAL, filters the first listing.
  EXPECT_EQ(std::string(stand_in_.last_query()),
            "SELECT TS_TEST_ID,TS_NAME,TS_STEPS,TS_TYPE,TS_PATH,TS_STATUS,TS_CREATION_DATE FROM TEST WHERE "
            "TS_SUBJECT = 10 AND TS_TYPE = 'MANUAL' ORDER BY TS_NAME");
  // Stops here on a wrong list, because the rows are dereferenced below.
  ASSERT_EQ(ColumnTexts(dialog.InfoLV), QStringList({"Login works", "Bad password"}));
  EXPECT_EQ(ColumnTexts(dialog.InfoLV, 1), QStringList({"Ready", "Design"}));
  // "month\day\year" shows as the locale's date; what is no date as stored.
  const QString shown = QString::fromStdString(ShortDateText(5, 2, 2026));
  // An empty date text would make the column check below meaningless.
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(ColumnTexts(dialog.InfoLV, 2), QStringList({shown, "garbled"}));
  // The row carries its test id as user data on the first column.
  EXPECT_EQ(dialog.InfoLV->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 101);
  EXPECT_FALSE(dialog.InfoLV->topLevelItem(0)->icon(0).isNull());

  dialog.InfoLVColumnClick(2);  // "Created", ascending: the unreadable date first
  EXPECT_EQ(ColumnTexts(dialog.InfoLV), QStringList({"Bad password", "Login works"}));
  // A second click on the same column reverses the order.
  dialog.InfoLVColumnClick(2);
  EXPECT_EQ(ColumnTexts(dialog.InfoLV), QStringList({"Login works", "Bad password"}));
  // Changing the column starts ascending again, although the last order was descending.
  dialog.InfoLVColumnClick(0);
  EXPECT_EQ(ColumnTexts(dialog.InfoLV), QStringList({"Bad password", "Login works"}));

  dialog.show();
  // After the sort by name, row 1 is "Login works"; selecting it fills the read-only name field.
  dialog.InfoLV->setCurrentItem(dialog.InfoLV->topLevelItem(1));
  EXPECT_EQ(dialog.InfoName->text(), "Login works");
  EXPECT_FALSE(SaveScreenshot(dialog, "test_dialog_open").isEmpty());
  dialog.InfoLVDblClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(TestDialogTest, SaveModeWorksByKeyboardAlone) {
  stand_in_.set(720, 1);
  TestDlg dialog(api_, THostEnvironment{"qtest", false});
  dialog.FormCreate();
  TTestDlgSetup setup;
  setup.Caption = "Save Test";
  setup.TypeKeys = "MANUAL";
  setup.Path = "Subject";
  dialog.PrepareSave(setup);
  dialog.show();
  dialog.activateWindow();
  // Keyboard focus exists only in an active window, and the steps below send keys to the focused
  // widget.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // At the root no test can be saved.
  EXPECT_FALSE(dialog.InfoName->isEnabled());
  EXPECT_FALSE(dialog.OkBtn->isEnabled());

  dialog.TreeView->setFocus();
  // Down moves from the root to its first folder, which enables the name field.
  QTest::keyClick(dialog.TreeView, Qt::Key_Down);
  ASSERT_EQ(dialog.GetSelectedPath(), "Subject\\Login");
  EXPECT_TRUE(dialog.InfoName->isEnabled());
  // Bounded at four tabs, so a broken tab order fails the assertion below instead of looping
  // forever.
  for (int i = 0; i < 4 && QApplication::focusWidget() != dialog.InfoName; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), dialog.InfoName);
  QTest::keyClicks(dialog.InfoName, "Fresh");
  EXPECT_TRUE(dialog.OkBtn->isEnabled());
  EXPECT_FALSE(SaveScreenshot(dialog, "test_dialog_save_keyboard").isEmpty());
  // Return in the name field takes the same way as OK: the name is looked up first, and the dialog
  // accepts because "Fresh" is not taken.
  QTest::keyClick(dialog.InfoName, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(std::string(stand_in_.last_query()),
            " SELECT TS_TEST_ID FROM TEST WHERE TS_NAME = 'Fresh' AND TS_SUBJECT = 10");

  // Accepting hid the dialog, so it is shown and activated again before Escape is tried from the
  // tree.
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  QTest::keyClick(dialog.TreeView, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace qv::dialogs
