// The common dialog over a small flat API library held in memory, on the
// road of servers that answer lists through SQL text.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/base_dialog/base_api_dialog.h"
#include "dialogs/base_dialog/dialog_application.h"
#include "dialogs/binding/qv_api_error.h"
#include "tests/dialogs/list_dialog.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/test_paths.h"

namespace qv::dialogs {
namespace {

using test::ListDialog;
constexpr const char* kColumns = test::kListColumns;

// The stand-in's own controls, reached through the same loaded file.
struct StandIn {
  // Opening a path that is already loaded gives a handle to the same library instance, so values
  // set here are the ones the dialog's calls see.
  explicit StandIn(const std::string& folder) : handle(dlopen((folder + "libqvclient.so").c_str(), RTLD_NOW)) {
    set = reinterpret_cast<void (*)(int32_t, int)>(dlsym(handle, "StandIn_Set"));
    last_query = reinterpret_cast<const char* (*)()>(dlsym(handle, "StandIn_LastQuery"));
  }
  // Gives back only this handle's reference; the library stays loaded while another handle to it
  // is open.
  ~StandIn() { dlclose(handle); }
  void* handle;
  void (*set)(int32_t, int) = nullptr;
  const char* (*last_query)() = nullptr;
};

// A null node gives an empty list, so a folder that was not found shows up as a failed comparison.
// Only children already in the tree are listed; nothing is expanded here.
QStringList ChildTexts(QTreeWidgetItem* node) {
  QStringList texts;
  for (int i = 0; node && i < node->childCount(); ++i) texts << node->child(i)->text(0);
  return texts;
}

// Looks at direct children only and compares case exactly. The first match wins, and a null node
// or no match gives null.
QTreeWidgetItem* ChildNamed(QTreeWidgetItem* node, const QString& name) {
  for (int i = 0; node && i < node->childCount(); ++i)
    if (node->child(i)->text(0) == name) return node->child(i);
  return nullptr;
}

QStringList ComboTexts(QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

class BaseDialogTest : public ::testing::Test {
 protected:
  // One library object serves the whole test program, while each test makes its own QvApi over it.
  static QvApiLibrary& Whole() {
    static QvApiLibrary library({QV_STAND_IN_WHOLE});
    return library;
  }
  StandIn stand_in_{QV_STAND_IN_WHOLE};
  QvApi api_{Whole()};
};

TEST_F(BaseDialogTest, ReadsTheTreeFolderByFolderAndListsAFoldersTests) {
  // The first argument is the server version, the second the number of categories offered. 720
  // puts the dialog on the road that lists tests by SQL text.
  stand_in_.set(720, 1);
  ListDialog dialog(api_);
  dialog.FormCreate();
  dialog.SetTypeLists("", "");
  dialog.FillTypeCombo();
  QTreeWidgetItem* root = dialog.RootNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0), "Subject");
  // The root is the exception to reading on demand: it comes up already open, with its children
  // read.
  EXPECT_TRUE(root->isExpanded());
  // The flat API's order, not sorted.
  EXPECT_EQ(ChildTexts(root), QStringList({"Login", "Reports", "O'Neil"}));
  QTreeWidgetItem* login = ChildNamed(root, "Login");
  EXPECT_EQ(login->childCount(), 0);  // read only when it opens
  login->setExpanded(true);
  EXPECT_EQ(ChildTexts(login), QStringList({"Smoke"}));
  // With no type keys there is nothing to choose, so the type panel stays hidden and the statement
  // below carries no TS_TYPE condition.
  EXPECT_TRUE(dialog.TestTypePanel->isHidden());

  dialog.TreeView->setCurrentItem(login);
  EXPECT_EQ(std::string(stand_in_.last_query()),
            std::string("SELECT ") + kColumns + " FROM TEST WHERE TS_SUBJECT = 10 ORDER BY TS_NAME");
  ASSERT_EQ(dialog.InfoLV->topLevelItemCount(), 2);
  EXPECT_EQ(dialog.InfoLV->topLevelItem(0)->text(0), "Login works");
  EXPECT_EQ(dialog.InfoLV->topLevelItem(1)->text(1), "CS-AUTOMATED");
  // One fill in all: creating the dialog and expanding Login read folders but filled no list.
  EXPECT_EQ(dialog.fills_ended, 1);
  EXPECT_EQ(dialog.GetSelectedPath(), "Subject\\Login");
  dialog.show();
  EXPECT_FALSE(qv::ui::test::SaveScreenshot(dialog, "base_dialog_flat_api_road").isEmpty());
}

TEST_F(BaseDialogTest, TypeKeysFilterTheStatementAsLiterals) {
  struct Case {
    const char* keys;
    const char* names;
    QStringList box;
    int chosen;
    const char* filter;
  };
  // The second case covers the parsing: " A , B'X," is trimmed to the keys A and B'X, and the
  // empty piece after the last comma is dropped. "Alpha," names only the first key, so the second
  // is shown as the key itself. Index 2 is "All tests", which joins both keys with OR. A single
  // key, as in the first case, gets no "All tests" entry. A quote inside a key is doubled in the
  // SQL literal.
  const std::vector<Case> cases = {
      {"MANUAL", "Manual", {"Manual"}, 0, " AND TS_TYPE = 'MANUAL'"},
      {" A , B'X,", "Alpha,", {"Alpha", "B'X", "All tests"}, 2, " AND ((TS_TYPE = 'A') OR (TS_TYPE = 'B''X'))"},
      {"A,B'X", "", {"A", "B'X", "All tests"}, 1, " AND TS_TYPE = 'B''X'"},
  };
  stand_in_.set(720, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ListDialog dialog(api_);
    dialog.FormCreate();
    dialog.SetTypeLists(c.keys, c.names);
    dialog.FillTypeCombo();
    EXPECT_EQ(ComboTexts(dialog.TestTypeCmb), c.box);
    // The dialog is not shown yet, so isVisible would be false either way; isHidden tells whether
    // the panel itself was hidden.
    EXPECT_FALSE(dialog.TestTypePanel->isHidden());
    dialog.TestTypeCmb->setCurrentIndex(c.chosen);
    dialog.TreeView->setCurrentItem(ChildNamed(dialog.RootNode(), "Reports"));
    EXPECT_EQ(std::string(stand_in_.last_query()),
              std::string("SELECT ") + kColumns + " FROM TEST WHERE TS_SUBJECT = 11" + c.filter + " ORDER BY TS_NAME");
  }
}

TEST_F(BaseDialogTest, CategoriesChooseTheRoot) {
  stand_in_.set(720, 0);
  ListDialog none(api_);
  none.FormCreate();
  // Without categories the tree still gets a root, the folder with id 2, and the category field
  // falls back to TS_SUBJECT.
  EXPECT_EQ(ListDialog::NodeInfo(none.RootNode())->Id, 2);
  EXPECT_EQ(none.CategoryCmb->count(), 0);
  EXPECT_EQ(none.GetCategoryField(), "TS_SUBJECT");

  stand_in_.set(720, 2);
  ListDialog two(api_);
  two.FormCreate();
  EXPECT_EQ(ComboTexts(two.CategoryCmb), QStringList({"Subject", "Area"}));
  EXPECT_TRUE(two.CategoryCmb->isEnabled());
  // The field name is matched without regard to case, and the answer is the project's own
  // spelling. Choosing the category also replaces the tree: Login, a child under Subject, is now
  // the root.
  two.SelectCategoryByField("ts_user_hr_01");
  EXPECT_EQ(two.GetCategoryField(), "TS_USER_HR_01");
  EXPECT_EQ(two.RootNode()->text(0), "Login");
  EXPECT_EQ(ChildTexts(two.RootNode()), QStringList({"Smoke"}));
}

TEST_F(BaseDialogTest, ExpandPathSelectsOnlyAWholeMatch) {
  struct Case {
    const char* path;
    const char* selected;  // nullptr: nothing
  };
  // Login exists in the second path but Nope does not, and the dialog does not settle for the
  // deepest folder found. The third path fails on letter case alone. An empty path means the root.
  const std::vector<Case> cases = {
      {"Subject\\Login\\Smoke", "Smoke"},
      {"Subject\\Login\\Nope", nullptr},
      {"Subject\\login", nullptr},
      {"", "Subject"},
  };
  stand_in_.set(720, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ListDialog dialog(api_);
    dialog.FormCreate();
    // Creating the dialog may already have changed the selection, so the count is compared with
    // its value just before the call. Exactly one change is expected even when nothing ends up
    // selected.
    const int before = dialog.selection_changes;
    dialog.ExpandPath(c.path);
    EXPECT_EQ(dialog.selection_changes, before + 1);
    QTreeWidgetItem* current = dialog.TreeView->currentItem();
    if (c.selected == nullptr)
      EXPECT_EQ(current, nullptr);
    else
      EXPECT_EQ(current ? current->text(0) : QString(), c.selected);
  }
}

TEST_F(BaseDialogTest, TestsInNoFolderAreFoundByTheRootsPathInTheProjectsDialect) {
  stand_in_.set(720, 1);
  ListDialog dialog(api_);
  dialog.FormCreate();
  // The id -1 marks the node for tests without a folder. Its statement excludes the tests whose
  // folder path starts with the root's path; AAAAAB has six characters, hence SUBSTR from 1 for 6.
  QTreeWidgetItem* unattached = dialog.AddFolderNode(dialog.RootNode(), -1, "Unattached");
  dialog.TreeView->setCurrentItem(unattached);
  EXPECT_EQ(dialog.fill_error, "");
  EXPECT_EQ(std::string(stand_in_.last_query()),
            std::string("SELECT ") + kColumns +
                " FROM TEST WHERE TS_TEST_ID NOT IN (SELECT TEST.TS_TEST_ID  FROM TEST, ALL_LISTS WHERE "
                "TEST.TS_SUBJECT=ALL_LISTS.AL_ITEM_ID AND SUBSTR(ALL_LISTS.AL_ABSOLUTE_PATH,1,6)='AAAAAB' )  "
                "ORDER BY TS_NAME");
  EXPECT_EQ(dialog.GetDatabaseKind(), 3);
}

TEST_F(BaseDialogTest, ALibraryWithoutTheQueryFunctionFailsTheFirstListFill) {
  static QvApiLibrary library({QV_STAND_IN_NO_RUN_QUERY});
  StandIn stand_in(QV_STAND_IN_NO_RUN_QUERY);
  stand_in.set(720, 1);
  QvApi api(library);
  ListDialog dialog(api);
  dialog.FormCreate();
  // A missing function does not stop the dialog from opening; the error appears only when a folder
  // is chosen and the list needs the query.
  EXPECT_EQ(dialog.fill_error, "");
  dialog.TreeView->setCurrentItem(ChildNamed(dialog.RootNode(), "Login"));
  EXPECT_EQ(dialog.fill_error, "QvAPI Error - Function QvAPI_RunQuery is not found in qvclient.dll(2)");
  EXPECT_EQ(dialog.fills_begun, 1);
  // The end of the fill is reported even though the query failed, so begin and end stay paired.
  EXPECT_EQ(dialog.fills_ended, 1);
}

TEST_F(BaseDialogTest, WorksByKeyboardAlone) {
  // Two categories keep the category box enabled; a disabled box could not take the focus that
  // starts the Tab round.
  stand_in_.set(720, 2);
  ListDialog dialog(api_);
  dialog.FormCreate();
  dialog.SetTypeLists("MANUAL,CS-AUTOMATED", "Manual,Automated");
  dialog.FillTypeCombo();
  dialog.show();
  dialog.activateWindow();
  // Qt reports no focus widget until the window is active, and the lines below use that pointer
  // directly.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

  // Tab goes through the category box, tree, list, the file-system button,
  // name and type boxes, OK and Close. Entering the tree and the list
  // selects their first entries, which names a test and so enables OK.
  dialog.CategoryCmb->setFocus();
  QStringList order{QApplication::focusWidget()->objectName()};
  for (int i = 0; i < 7; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(order, QStringList({"CategoryCmb", "TreeView", "InfoLV", "BitBtn1", "InfoName", "TestTypeCmb",
                                "OkBtn", "BitBtn2"}));

  // Arrows move and open in the tree.
  dialog.TreeView->setFocus();
  dialog.TreeView->setCurrentItem(dialog.RootNode());
  QTest::keyClick(dialog.TreeView, Qt::Key_Down);
  EXPECT_EQ(dialog.TreeView->currentItem()->text(0), "Login");
  QTest::keyClick(dialog.TreeView, Qt::Key_Right);
  EXPECT_TRUE(dialog.TreeView->currentItem()->isExpanded());
  QTest::keyClick(dialog.TreeView, Qt::Key_Down);
  EXPECT_EQ(dialog.TreeView->currentItem()->text(0), "Smoke");
  // Goes back from Smoke to Login, whose two tests the list part below relies on.
  QTest::keyClick(dialog.TreeView, Qt::Key_Up);

  // Arrows move in the list; the name follows and OK comes on; Enter
  // presses it.
  dialog.InfoLV->setFocus();
  ASSERT_EQ(dialog.InfoLV->topLevelItemCount(), 2);
  // Starts from a known row, so one Down lands on the second test.
  dialog.InfoLV->setCurrentItem(dialog.InfoLV->topLevelItem(0));
  QTest::keyClick(dialog.InfoLV, Qt::Key_Down);
  EXPECT_EQ(dialog.InfoName->text(), "Bad password");
  EXPECT_TRUE(dialog.OkBtn->isEnabled());
  EXPECT_FALSE(qv::ui::test::SaveScreenshot(dialog, "base_dialog_keyboard_list").isEmpty());
  QTest::keyClick(dialog.InfoLV, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());

  // Escape closes with Close.
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  QTest::keyClick(dialog.TreeView, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
}

// Widgets belong to the thread that made the application: a dialog call
// from any other thread is refused.
TEST(DialogApplication, OnlyTheApplicationsThreadShowsDialogs) {
  EXPECT_TRUE(EnsureDialogApplication());
  // Starts as true so that the check passes only if the other thread's call really answered false.
  // Joining before the read makes that answer visible here.
  bool elsewhere = true;
  std::thread other([&] { elsewhere = EnsureDialogApplication(); });
  other.join();
  EXPECT_FALSE(elsewhere);
}

}  // namespace
}  // namespace qv::dialogs
