// The run dialog over the in-memory flat API library: runs listed by SQL
// text, whose form depends on the server's version.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "dialogs/run_dialog/run_query.h"
#include "dialogs/run_dialog/sel_run_dialog.h"
#include "tests/dialogs/stand_in_fixture.h"
#include "tests/shared/ui/harness/screenshot.h"

namespace qv::dialogs {
namespace {

using test::ChildNamed;
using test::ColumnTexts;
using test::HeaderTexts;
using ui::test::SaveScreenshot;

// The using-declarations make the controls public here, so the tests can read and drive them
// directly, and the inherited constructors let the class be built from api_ just like its base.
class RunDlg : public TSelRunDlg {
 public:
  using TSelRunDlg::TSelRunDlg;
  using TSelRunDlg::InfoLV;
  using TSelRunDlg::InfoName;
  using TSelRunDlg::OkBtn;
  using TSelRunDlg::TreeView;
};

class RunDialogTest : public test::StandInDialogTest {
 protected:
  // The dialog as the run call prepares it, at the folder "Login".
  void Open(RunDlg& dialog, int32_t test_id, int32_t run_id) {
    // FormCreate comes first, then PrepareOpen with the filled setup. An id of -1 in the setup
    // stands for no test or no run to preselect.
    dialog.FormCreate();
    TRunDlgSetup setup;
    setup.Caption = "Open Run";
    setup.Path = "Subject\\Login";
    setup.TestId = test_id;
    setup.RunId = run_id;
    dialog.PrepareOpen(setup);
  }
};

TEST(RunQuery, FormFollowsTheServerVersion) {
  // The tail shared by the forms that join RUN to CYCLE. It begins with a space because it is
  // appended straight to a column list, and the two spaces before ORDER BY count, since the texts
  // are compared exactly.
  const std::string joined =
      " FROM RUN,CYCLE WHERE RUN.RN_TEST_ID = 7 AND RUN.RN_CYCLE_ID = CYCLE.CY_CYCLE_ID  ORDER BY RN_RUN_ID DESC";
  const std::string oldest =
      "SELECT RN_RUN_ID,RN_RUN_NAME,RN_CYCLE,RN_STATUS,RN_EXECUTION_DATE,RN_EXECUTION_TIME FROM RUN WHERE "
      "RN_TEST_ID = 7 ORDER BY RN_RUN_ID DESC";
  // The form does not simply grow with the version: 760 expects the same text as 700, although 750
  // and 800 on either side of it use the join. From 750 to 800 the cycle column also changes, from
  // CY_CYCLE to CY_CYCLE_ID. A plain "at least 720" condition would therefore fail here.
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {700, oldest},
      {720, "SELECT RN_RUN_ID,RN_RUN_NAME,CY_CYCLE,RN_STATUS,RN_EXECUTION_DATE,RN_EXECUTION_TIME" + joined},
      {750,
       "SELECT RN_RUN_ID,RN_RUN_NAME,CY_CYCLE,RN_STATUS,RN_EXECUTION_DATE,RN_EXECUTION_TIME,RN_TEST_INSTANCE,"
       "RN_TEST_ID" +
           joined},
      {760, oldest},
      {800,
       "SELECT RN_RUN_ID,RN_RUN_NAME,CY_CYCLE_ID,RN_STATUS,RN_EXECUTION_DATE,RN_EXECUTION_TIME,RN_TEST_INSTANCE,"
       "RN_TEST_ID" +
           joined},
      {920,
       "SELECT RN_RUN_ID,RN_RUN_NAME,CY_CYCLE_ID,RN_STATUS,RN_EXECUTION_DATE,RN_EXECUTION_TIME,RN_TEST_INSTANCE,"
       "RN_TEST_ID" +
           joined},
  };
  for (const auto& [version, text] : cases) EXPECT_EQ(TestRunsQuery(version, 7), text) << version;
}

TEST(RunStatus, PictureByStatusWithoutRegardToCase) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"Passed", 0}, {"FAILED", 2}, {"not completed", 3}, {"No Run", 4}, {"Blocked", 1}, {"", 1}};
  for (const auto& [status, image] : cases) EXPECT_EQ(RunStatusImage(status), image) << status;
}

TEST_F(RunDialogTest, PreselectedTestAndRunAreChosenAndTheListHasNoInstanceAt720) {
  stand_in_.set(720, 1);
  RunDlg dialog(api_);
  Open(dialog, 101, 502);
  QTreeWidgetItem* login = ChildNamed(dialog.RootNode(), "Login");
  ASSERT_NE(login, nullptr);
  // The folder's tests are leaves below it, after its child folders.
  EXPECT_EQ(test::ChildTexts(login), QStringList({"Smoke", "Login works", "Bad password"}));
  EXPECT_EQ(dialog.ChosenTestId(), 101);
  EXPECT_EQ(dialog.ChosenTestName(), "Login works");
  EXPECT_EQ(HeaderTexts(dialog.InfoLV), QStringList({"Run Name", "Test Set", "Status", "Run Date"}));
  // Before a column is clicked, the rows keep the order of the query's answer, 501, 502, 503, so
  // "Aardvark" comes last.
  EXPECT_EQ(ColumnTexts(dialog.InfoLV), QStringList({"Run_1", "Run_2", "Aardvark"}));
  EXPECT_EQ(ColumnTexts(dialog.InfoLV, 1), QStringList({"Cycle A", "Cycle B", "Cycle A"}));
  EXPECT_EQ(ColumnTexts(dialog.InfoLV, 3),
            QStringList({"05/02/2026 10:00:00", "05/01/2026 09:00:00", "05/02/2026 10:00:00"}));
  // Run 502 is the second row, so this holds only if the setup's RunId was honoured and not just
  // the first row taken.
  EXPECT_EQ(dialog.ChosenRunId(), 502);
  EXPECT_EQ(dialog.ChosenRunName(), "Run_2");
  EXPECT_TRUE(dialog.OkBtn->isEnabled());
  dialog.show();
  EXPECT_FALSE(SaveScreenshot(dialog, "run_dialog_720").isEmpty());

  // Sorting by the run date: earlier first; equal dates by the run names.
  dialog.InfoLVColumnClick(3);
  // Run_2 dates from 05/01 and goes first. The other two share 05/02/2026 10:00:00, so their names
  // decide and "Aardvark" precedes "Run_1".
  EXPECT_EQ(ColumnTexts(dialog.InfoLV), QStringList({"Run_2", "Aardvark", "Run_1"}));
  dialog.InfoLVColumnClick(3);
  // A second click on the column turns the dates round but keeps equal dates in ascending name
  // order. Merely reversing the previous rows would give Run_1, Aardvark, Run_2.
  EXPECT_EQ(ColumnTexts(dialog.InfoLV), QStringList({"Aardvark", "Run_1", "Run_2"}));
}

TEST_F(RunDialogTest, ATestWithoutRunsGivesAnEmptyListAndNoOk) {
  stand_in_.set(720, 1);
  RunDlg dialog(api_);
  Open(dialog, 102, -1);
  EXPECT_EQ(dialog.ChosenTestId(), 102);
  EXPECT_EQ(dialog.InfoLV->topLevelItemCount(), 0);
  EXPECT_FALSE(dialog.OkBtn->isEnabled());
  EXPECT_EQ(dialog.ChosenRunId(), -1);
}

TEST_F(RunDialogTest, InstancesAreAskedWithTheBuffersRealSizeAndShown) {
  // From 750 the tree's tests come from the object model, which the
  // in-memory library has not: the test's runs are listed directly.
  stand_in_.set(750, 1);
  RunDlg dialog(api_);
  Open(dialog, -1, -1);
  dialog.ListRuns(101);
  EXPECT_EQ(HeaderTexts(dialog.InfoLV), QStringList({"Run Name", "Test Set", "Status", "Run Date", "Test Instance"}));
  EXPECT_EQ(ColumnTexts(dialog.InfoLV), QStringList({"Run_1", "Run_2"}));
  EXPECT_EQ(stand_in_.last_instance_buffer_size(), 257);
  // The text comes from QvAPI_GetInstOfTestInCycle; the query's own instance values are "1" for
  // the first run and "2" for the second.
  EXPECT_EQ(ColumnTexts(dialog.InfoLV, 4), QStringList({"1,2", "1,2"}));
  // No run chosen yet.
  EXPECT_FALSE(dialog.OkBtn->isEnabled());
}

TEST_F(RunDialogTest, WorksByKeyboardAlone) {
  stand_in_.set(720, 1);
  RunDlg dialog(api_);
  Open(dialog, -1, -1);
  dialog.show();
  dialog.activateWindow();
  // Keyboard focus belongs to the active window, so the focusWidget check below depends on this
  // wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // From the folder down to its first test, then into the runs.
  dialog.TreeView->setFocus();
  ASSERT_EQ(dialog.GetSelectedPath(), "Subject\\Login");
  QTest::keyClick(dialog.TreeView, Qt::Key_Down);  // Smoke
  QTest::keyClick(dialog.TreeView, Qt::Key_Down);  // Login works
  ASSERT_EQ(dialog.ChosenTestId(), 101);
  QTest::keyClick(dialog.TreeView, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), dialog.InfoLV);
  EXPECT_EQ(dialog.ChosenRunName(), "Run_1");  // entering the list picks its first run
  QTest::keyClick(dialog.InfoLV, Qt::Key_Down);
  EXPECT_EQ(dialog.ChosenRunName(), "Run_2");
  EXPECT_TRUE(dialog.OkBtn->isEnabled());
  EXPECT_FALSE(SaveScreenshot(dialog, "run_dialog_keyboard").isEmpty());
  QTest::keyClick(dialog.InfoLV, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.ChosenRunId(), 502);

  // Accepting hid the dialog, so it is shown and activated again before Escape, which must replace
  // the stored Accepted result.
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  QTest::keyClick(dialog.TreeView, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace qv::dialogs
