// The folder dialog over the in-memory flat API library.
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <array>
#include <vector>

#include "dialogs/subject_dialog/sel_subj_dialog.h"
#include "tests/dialogs/stand_in_fixture.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"

namespace qv::dialogs {
namespace {

using test::ChildNamed;
using ui::test::ModalScript;
using ui::test::SaveScreenshot;

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class SubjectDialogTest : public test::StandInDialogTest {};

// 99 stands for any modal result outside the three known ones, which must be answered with -1.
TEST(SubjectDialogResult, ModalResultsMapToTheCallsAnswers) {
  const std::vector<std::pair<int, int>> cases = {
      {QDialog::Accepted, 0}, {QDialog::Rejected, 1}, {TSelSubjDlg::kFileSystemResult, 2}, {99, -1}};
  for (const auto& [modal, answer] : cases) EXPECT_EQ(SubjectDialogResult(modal), answer) << modal;
}

TEST(SubjectDialogResult, PathIsCutToTheBufferWithoutSplittingACharacter) {
  std::array<char, 16> buffer{};
  buffer.fill('#');
  // The size counts the terminator: 8 bytes hold the seven letters of "Subject" and the closing
  // zero, so index 8 must keep its filler.
  CopySubjectPath("Subject\\Login", buffer.data(), 8);
  EXPECT_STREQ(buffer.data(), "Subject");
  EXPECT_EQ(buffer[8], '#');  // nothing written past the size
  // "é" is two bytes: a cut inside it leaves it out whole.
  CopySubjectPath("Sé", buffer.data(), 3);
  // With size 3 there is room for two bytes before the terminator, "S" and the first half of "é";
  // that half must be dropped.
  EXPECT_STREQ(buffer.data(), "S");
  CopySubjectPath("x", nullptr, 4);  // no buffer: nothing to write
}

TEST_F(SubjectDialogTest, ShowsOnlyTheTreeOfTheFirstCategory) {
  // With two categories active, the second one's tree would start at "Login", so the root's text
  // below tells which category was taken.
  stand_in_.set(720, 2);
  TSelSubjDlg dialog(api_);
  dialog.FormCreate();
  dialog.Prepare("Select Folder", true, "Subject\\Login\\Smoke");
  dialog.show();
  EXPECT_EQ(dialog.size(), QSize(426, 292));
  EXPECT_EQ(dialog.windowTitle(), "Select Folder");
  EXPECT_EQ(dialog.GetSelectedPath(), "Subject\\Login\\Smoke");
  EXPECT_EQ(dialog.RootNode()->text(0), "Subject");  // the first category's root, with two active
  EXPECT_FALSE(dialog.pn_fs->isHidden());
  // isVisible is false for any child of a hidden window, so this check means something only after
  // the show() above.
  for (const char* hidden : {"Panel3", "Panel6", "CategoryCmb", "Label3"})
    EXPECT_FALSE(dialog.findChild<QWidget*>(hidden)->isVisible()) << hidden;
  EXPECT_TRUE(dialog.findChild<QPushButton*>("OkBtn")->isEnabled());
  EXPECT_FALSE(SaveScreenshot(dialog, "subject_dialog").isEmpty());
  dialog.bt_fs->click();
  EXPECT_EQ(SubjectDialogResult(dialog.result()), 2);
}

TEST_F(SubjectDialogTest, OkWithNothingSelectedGivesZeroAndAnEmptyPath) {
  stand_in_.set(720, 1);
  std::array<char, 64> path{};
  // The filler makes sure that the empty path at the end was written by the call and was not there
  // beforehand.
  path.fill('#');
  // The script has to exist before SelectSubjectModal, which does not return until the dialog
  // closes. Remaining() being 0 afterwards shows that the step really ran.
  ModalScript script({[](QDialog& dialog) {
    dialog.findChild<QTreeWidget*>("TreeView")->setCurrentItem(nullptr);
    ui::test::Click(dialog, "OkBtn");
  }});
  EXPECT_EQ(SelectSubjectModal(api_, "Select Folder", false, "Subject", path.data(), 64), 0);
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_STREQ(path.data(), "");
}

TEST_F(SubjectDialogTest, APathWithAMissingFolderOpensAtTheRoot) {
  stand_in_.set(720, 1);
  std::array<char, 64> path{};
  ModalScript script({[](QDialog& dialog) {
    auto* tree = dialog.findChild<QTreeWidget*>("TreeView");
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_FALSE(ChildNamed(root, "Login")->isExpanded());
    SaveScreenshot(dialog, "subject_dialog_missing_folder");
    // The user picks "Reports" by keyboard and presses Enter.
    tree->setFocus();
    tree->setCurrentItem(root);
    QTest::keyClick(tree, Qt::Key_Down);
    // Two presses reach "Reports" only because "Login" is collapsed: root, Login, Reports. Were it
    // expanded, the second press would land on its child "Smoke".
    QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Return);
  }});
  EXPECT_EQ(SelectSubjectModal(api_, "Select Folder", false, "Subject\\Nowhere\\Smoke", path.data(), 64), 0);
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_STREQ(path.data(), "Subject\\Reports");
}

TEST_F(SubjectDialogTest, EscapeCancels) {
  stand_in_.set(720, 1);
  std::array<char, 64> path{};
  ModalScript script({[](QDialog& dialog) {
    QTest::keyClick(dialog.findChild<QTreeWidget*>("TreeView"), Qt::Key_Escape);
  }});
  EXPECT_EQ(SelectSubjectModal(api_, "Select Folder", false, "Subject\\Login", path.data(), 64), 1);
  // Cancelling still fills the buffer: it started zeroed, so the path seen here was copied out by
  // the call.
  EXPECT_STREQ(path.data(), "Subject\\Login");
}

}  // namespace
}  // namespace qv::dialogs
