// The common dialog end to end: the real qvclient over the real object
// model at the loopback gateway, holding a connection that names the
// server's version. At 800 the tree below the root and the lists come from
// the object model; at 720 through the flat API, the lists by SQL text.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "flatapi/late_binding/late_call.h"
#include "flatapi/qvclient.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"
#include "dialogs/dialect/text_routines.h"
#include "dialogs/run_dialog/run_query.h"
#include "dialogs/run_dialog/sel_run_dialog.h"
#include "dialogs/subject_dialog/sel_subj_dialog.h"
#include "dialogs/test_dialog/sel_test_dialog.h"
#include "tests/dialogs/list_dialog.h"
#include "tests/flatapi/support/forwarding_connection.h"
#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/sample_project/sample_permissions.h"
#include "tests/gateway/sample_project/sample_runs.h"
#include "tests/gateway/sample_project/sample_tests.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"
#include "tests/test_paths.h"

namespace qv::dialogs {
namespace {

using gateway::SampleProject;
using test::ListDialog;
using ui::test::ModalScript;
using ui::test::SaveScreenshot;

QStringList ChildTexts(QTreeWidgetItem* node) {
  QStringList texts;
  for (int i = 0; node && i < node->childCount(); ++i) texts << node->child(i)->text(0);
  return texts;
}

QTreeWidgetItem* ChildNamed(QTreeWidgetItem* node, const QString& name) {
  for (int i = 0; node && i < node->childCount(); ++i)
    if (node->child(i)->text(0) == name) return node->child(i);
  return nullptr;
}

// Column `column` of every list entry, top to bottom.
QStringList ListTexts(QTreeWidget* list, int column = 0) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
  return texts;
}

// Every caption a dialog shows, joined by "|".
QString Captions(QDialog& dialog) {
  QStringList texts;
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (!label->text().isEmpty()) texts << label->text();
  return texts.join("|");
}

class BaseDialogAtTheGateway : public qv::testing::ConnectionSession {
 protected:
  void SetUp() override {
    gateway::SeedSampleTests(store_);
    gateway::SeedSampleRuns(store_);
    store_.SetParentColumn(u"ALL_LISTS", u"AL_FATHER_ID");
    // The project's field table, which the category box reads through the
    // flat API's statements: the subject is the one active category.
    gateway::SeedSampleCategoryFields(store_);
    requests_.ServeQueries(gateway_);
    requests_.ServeSimpleKeyTables(gateway_,
                                   {{u"ALL_LISTS", u"AL_FATHER_ID", u""}, {u"CYCL_FOLD", u"CF_FATHER_ID", u""}});
    requests_.ServeFolderTrees(gateway_);
    requests_.ServeTests(gateway_);
    requests_.ServeTestSets(gateway_);
    requests_.ServeTestInstances(gateway_);
    requests_.ServeRuns(gateway_);
    // Statements need the command object, which the project grants its
    // administrators' group.
    project_.SetAccountGroupMask(u"8");
    // The folder table's columns too: a new folder's name is one of them.
    std::vector<customization::SectionRow> fields = gateway::SampleFieldRowsWithRights();
    for (auto& row : gateway::SampleFolderFieldRows()) fields.push_back(std::move(row));
    // The further category fields every test table has, off here; from 1000
    // the category box reads them among the object model's test fields.
    for (const char16_t* column : {u"TS_USER_HR_01", u"TS_USER_HR_02", u"TS_USER_HR_03", u"TS_USER_HR_04",
                                   u"TS_USER_HR_05", u"TS_USER_HR_06"}) {
      fields.push_back(gateway::SampleFieldRow(u"TEST", column, column, u"char", u"255",
                                               {{u"SF_IS_ACTIVE", u"N"}}));
    }
    gateway::ServeSampleFields(project_.Customization(), fields, u"f1e9d3");
    project_.SetSessionEntry(u"SubjectId", u"2");
    CComPtr<IQvConnection13> opened = Opened();
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&real_)), S_OK);
    client_ = dlopen(QV_QVCLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(client_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (client_) {
      reinterpret_cast<int32_t (*)()>(dlsym(client_, "QvAPI_UnInitQvClient"))();
      dlclose(client_);
    }
    if (real_) qv::flatapi::CallMethod(real_.get(), u"ReleaseConnection");
  }

  // qvclient holds a forwarder over the opened connection naming the
  // version (800: 8.0, 720: 7.2).
  void HandOver(long version) {
    CComPtr<IDispatch> forwarder;
    forwarder.Attach(qv::testing::NewForwardingConnection(real_.get(), std::make_pair(version / 100, version % 100 / 10)));
    QvVariant connection{};
    connection.vt = 9;
    connection.value.object = forwarder.get();
    const std::string user = qv::text::Utf16ToUtf8(SampleProject::Account().user);
    const auto init = reinterpret_cast<decltype(&QvAPI_InitQvClient)>(dlsym(client_, "QvAPI_InitQvClient"));
    ASSERT_EQ(init(connection, "server", user.c_str(), "", "DEMO", "Sample", 0), 0);
  }

  static QvApiLibrary& Library() {
    static QvApiLibrary library({QV_STAND_IN_OVER_CLIENT});
    return library;
  }

  gateway::ProjectStore store_{{SampleProject::Account().user, u"2026-12-17"}};
  gateway::EntityRequests requests_{gateway_, store_, {}, gateway::RowLock{SampleProject::Account().user, u"pc"}};
  CComPtr<IDispatch> real_;
  void* client_ = nullptr;
  QvApi api_{Library()};
};

TEST_F(BaseDialogAtTheGateway, OpensAFolderAndListsItsTestsOnBothRoads) {
  struct Case {
    long version;
    const char* screenshot;
  };
  for (const Case& c : {Case{800, "base_dialog_gateway_800"}, Case{720, "base_dialog_gateway_720"}}) {
    SCOPED_TRACE(c.version);
    HandOver(c.version);
    ListDialog dialog(api_);
    dialog.FormCreate();
    EXPECT_EQ(dialog.ServerVersion(), c.version);
    dialog.SetTypeLists("MANUAL,FLOW", "Manual,Flow");
    dialog.FillTypeCombo();
    dialog.TestTypeCmb->setCurrentIndex(2);  // all tests
    ASSERT_NE(dialog.RootNode(), nullptr);
    EXPECT_EQ(dialog.RootNode()->text(0), "Subject");
    EXPECT_EQ(ChildTexts(dialog.RootNode()), QStringList({"Account", "Catalog"}));
    QTreeWidgetItem* account = ChildNamed(dialog.RootNode(), "Account");
    ASSERT_NE(account, nullptr);
    account->setExpanded(true);
    EXPECT_EQ(ChildTexts(account), QStringList({"Payments"}));
    const std::size_t queries = CallsOf(u"RunQuery").size();
    dialog.TreeView->setCurrentItem(account);
    EXPECT_EQ(dialog.fill_error, "");
    EXPECT_EQ(ListTexts(dialog.InfoLV), QStringList({"Sign in", "Sign out"}));
    // Only the road of servers below 750 sends SQL text.
    EXPECT_EQ(CallsOf(u"RunQuery").size() > queries, c.version < 750);
    dialog.show();
    EXPECT_FALSE(SaveScreenshot(dialog, c.screenshot).isEmpty());
  }
}

// The category box lists the project's one active category whichever way
// the flat API answers: the field table's "Y" up to 920, the object
// model's "True" above (the other categories' "N" and "False" list
// nothing).
TEST_F(BaseDialogAtTheGateway, CategoryBoxListsTheActiveCategoryOnEitherAnswer) {
  for (const long version : {920L, 1000L}) {
    SCOPED_TRACE(version);
    HandOver(version);
    ListDialog dialog(api_);
    dialog.FormCreate();
    ASSERT_EQ(dialog.CategoryCmb->count(), 1);
    EXPECT_EQ(dialog.CategoryCmb->itemText(0), "Subject");
    EXPECT_EQ(dialog.CategoryCmb->currentIndex(), 0);
    EXPECT_FALSE(dialog.CategoryCmb->isEnabled());  // one category: nothing to choose
    EXPECT_EQ(dialog.GetCategoryField(), "TS_SUBJECT");
    ASSERT_NE(dialog.RootNode(), nullptr);
    EXPECT_EQ(dialog.RootNode()->text(0), "Subject");
  }
}

TEST_F(BaseDialogAtTheGateway, TypeKeysReachTheServersStatementAsLiterals) {
  HandOver(720);
  ListDialog dialog(api_);
  dialog.FormCreate();
  dialog.SetTypeLists("O'Type", "");
  dialog.FillTypeCombo();
  dialog.TreeView->setCurrentItem(ChildNamed(dialog.RootNode(), "Account"));
  EXPECT_EQ(dialog.fill_error, "");
  ASSERT_FALSE(CallsOf(u"RunQuery").empty());
  EXPECT_EQ(qv::text::Utf16ToUtf8(CallsOf(u"RunQuery").back().TextInput(0)),
            "SELECT TS_TEST_ID,TS_NAME,TS_STEPS,TS_TYPE FROM TEST WHERE TS_SUBJECT = 3 AND TS_TYPE = 'O''Type' "
            "ORDER BY TS_NAME");
  EXPECT_EQ(dialog.InfoLV->topLevelItemCount(), 0);
}

TEST_F(BaseDialogAtTheGateway, NewFolderNamesAreChecked) {
  HandOver(720);
  ListDialog dialog(api_);
  dialog.FormCreate();
  dialog.show();
  dialog.bt_add_subj->setVisible(true);
  dialog.TreeView->setCurrentItem(ChildNamed(dialog.RootNode(), "Account"));

  const auto answer = [](const QString& name) {
    return [name](QDialog& box) {
      if (auto* input = qobject_cast<QInputDialog*>(&box)) {
        input->setTextValue(name);
        SaveScreenshot(box, "base_dialog_new_folder_input");
        input->accept();
      }
    };
  };
  QString message;
  const auto read = [&message](QDialog& box) {
    message = Captions(box);
    SaveScreenshot(box, "base_dialog_new_folder_message");
  };
  const auto cancel = [](QDialog& box) { box.reject(); };

  // A refused name is told, then the box asks again (here cancelled).
  const std::pair<const char*, const char*> refused[] = {{"a\\b", "Folder name cannot contain \"\\,^\""},
                                                         {"x^", "Folder name cannot contain \"\\,^\""},
                                                         {"   ", "Folder name should not be empty"}};
  for (const auto& [name, text] : refused) {
    SCOPED_TRACE(name);
    message.clear();
    ModalScript script({answer(name), read, cancel});
    dialog.bt_add_subj->click();
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(script.Unexpected(), 0);
    EXPECT_TRUE(message.contains(text)) << message.toStdString();
  }
  // A folder of that name is there already (any letter case).
  {
    ModalScript script({answer("payments"), read});
    dialog.bt_add_subj->click();
    EXPECT_TRUE(message.contains("This folder already contains a folder called <payments>")) << message.toStdString();
  }
  EXPECT_FALSE(SaveScreenshot(dialog, "base_dialog_new_folder").isEmpty());
}

// A new folder is made on the server below the chosen one, its name cut to
// what the server's version holds (70 below 750), and shown among its
// sister folders in name order.
TEST_F(BaseDialogAtTheGateway, ANewFolderIsMadeOnTheServerAndShownInNameOrder) {
  HandOver(720);
  ListDialog dialog(api_);
  dialog.FormCreate();
  dialog.show();
  dialog.bt_add_subj->setVisible(true);
  QTreeWidgetItem* account = ChildNamed(dialog.RootNode(), "Account");
  ASSERT_NE(account, nullptr);
  dialog.TreeView->setCurrentItem(account);
  const QString name = "Orders" + QString(74, 'x');
  const QString kept = name.left(70);
  {
    ModalScript script({[&name](QDialog& box) {
      if (auto* input = qobject_cast<QInputDialog*>(&box)) {
        input->setTextValue(name);
        input->accept();
      }
    }});
    dialog.bt_add_subj->click();
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(script.Unexpected(), 0);
  }
  EXPECT_EQ(ChildTexts(account), QStringList({kept, "Payments"}));
  QTreeWidgetItem* added = ChildNamed(account, kept);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(dialog.TreeView->currentItem(), added);
  ASSERT_EQ(CallsOf(u"PostSimpleKeyEntity").size(), 1u);
  long long stored = 0;
  for (long long id = 1; id < 1000 && stored == 0; ++id) {
    if (store_.HasRow(u"ALL_LISTS", id) && requests_.Stored(u"ALL_LISTS", id, u"AL_DESCRIPTION") == kept.toStdU16String()) {
      stored = id;
    }
  }
  ASSERT_NE(stored, 0);
  EXPECT_EQ(requests_.Stored(u"ALL_LISTS", stored, u"AL_FATHER_ID"), u"3");
  EXPECT_FALSE(SaveScreenshot(dialog, "base_dialog_new_folder_added").isEmpty());
}

// The test dialog over the real qvclient: a test picked from the object
// model's list at 920, then a test saved under a new name there, after the
// name check the server answers.
TEST_F(BaseDialogAtTheGateway, TestDialogPicksATestAndSavesUnderANewName) {
  class TestDlg : public TSelTestDlg {
   public:
    using TSelTestDlg::TSelTestDlg;
    using TSelTestDlg::InfoLV;
    using TSelTestDlg::InfoName;
  };
  // One test with a status and a creation date, which the object model
  // hands out as month/day/year; the other with neither.
  store_.Update(u"TEST", 1, u"TS_STATUS", u"Ready");
  store_.Update(u"TEST", 1, u"TS_CREATION_DATE", u"2026-11-30");
  HandOver(920);
  TTestDlgSetup setup;
  setup.Caption = "Open Test";
  setup.TypeKeys = "MANUAL,FLOW";
  setup.TypeIndex = 2;  // all tests
  setup.Path = "Subject\\Account";
  {
    TestDlg dialog(api_, THostEnvironment{"qtest", false});
    dialog.FormCreate();
    QString error;
    ModalScript errors({[&error](QDialog& box) { error = Captions(box); }});
    dialog.PrepareOpen(setup);
    EXPECT_EQ(error.toStdString(), "");
    ASSERT_EQ(dialog.GetSelectedPath(), "Subject\\Account");
    ASSERT_EQ(ListTexts(dialog.InfoLV), QStringList({"Sign in", "Sign out"}));
    EXPECT_EQ(ListTexts(dialog.InfoLV, 1), QStringList({"Ready", ""}));
    EXPECT_EQ(ListTexts(dialog.InfoLV, 2), QStringList({QString::fromStdString(ShortDateText(11, 30, 2026)), ""}));
    dialog.show();
    dialog.InfoLV->setCurrentItem(dialog.InfoLV->topLevelItem(0));
    EXPECT_EQ(dialog.InfoName->text(), "Sign in");
    EXPECT_FALSE(SaveScreenshot(dialog, "test_dialog_gateway_open").isEmpty());
    dialog.InfoLVDblClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  setup.Caption = "Save Test";
  setup.TypeIndex = 0;
  QString message;
  const auto read = [&message](QDialog& box) { message = Captions(box); };
  const struct {
    const char* name;
    bool accepted;
    const char* message;
  } cases[] = {{"Sign in", false, "This folder already contains a test called <Sign in>"},
               {"Sign up", true, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setup.ProposedName = c.name;
    TestDlg dialog(api_, THostEnvironment{"qtest", false});
    dialog.FormCreate();
    dialog.PrepareSave(setup);
    dialog.show();
    message.clear();
    const std::size_t queries = CallsOf(u"RunQuery").size();
    ModalScript script({read});
    dialog.setResult(0);
    dialog.OkBtnClick();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
    ASSERT_EQ(CallsOf(u"RunQuery").size(), queries + 1);
    EXPECT_EQ(qv::text::Utf16ToUtf8(CallsOf(u"RunQuery").back().TextInput(0)),
              std::string("SELECT TS_TEST_ID FROM TEST WHERE TS_NAME = '") + c.name + "' AND TS_SUBJECT = 3");
    if (!c.accepted) {
      EXPECT_FALSE(SaveScreenshot(dialog, "test_dialog_gateway_save").isEmpty());
    }
  }
}

class RunDlg : public TSelRunDlg {
 public:
  using TSelRunDlg::TSelRunDlg;
  using TSelRunDlg::InfoLV;
  using TSelRunDlg::OkBtn;
  using TSelRunDlg::TreeView;
};

QStringList HeaderTexts(QTreeWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->columnCount(); ++i) texts << list->headerItem()->text(i);
  return texts;
}

// The run dialog over the real qvclient. Both roads list the folder's tests
// from the object model (from 750). Below 1000 the runs come by SQL text,
// newest first, with the test set read by id and the instances of the test
// in it asked of the flat API; from 1000 the runs come from the object
// model in run-id order, each with its own instance. Keyboard alone moves
// from the preselected run to the other one and takes it with Enter.
TEST_F(BaseDialogAtTheGateway, RunDialogListsATestsRunsOnBothRoads) {
  const struct {
    long version;
    QStringList runs;
    QStringList statuses;
    QStringList dates;
    QStringList instances;
    Qt::Key to_the_other_run;
    const char* screenshot;
  } cases[] = {
      {920, {"Run_2", "Run_1"}, {"Failed", "Passed"}, {"2026-12-02 10:30:00", "2026-12-01 09:00:00"}, {"1,2", "1,2"},
       Qt::Key_Down, "run_dialog_gateway_920"},
      {1000, {"Run_1", "Run_2"}, {"Passed", "Failed"}, {"12/01/2026 09:00:00", "12/02/2026 10:30:00"}, {"1", "2"},
       Qt::Key_Up, "run_dialog_gateway_1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    HandOver(c.version);
    const std::size_t queries = CallsOf(u"RunQuery").size();
    RunDlg dialog(api_);
    dialog.FormCreate();
    QString error;
    ModalScript errors({[&error](QDialog& box) { error = Captions(box); }});
    TRunDlgSetup setup;
    setup.Caption = "Open Run";
    setup.TypeKeys = "MANUAL,FLOW";
    setup.TypeIndex = 2;  // all tests
    setup.Path = "Subject\\Account";
    setup.TestId = 1;
    setup.RunId = 52;
    dialog.PrepareOpen(setup);
    EXPECT_EQ(error.toStdString(), "");
    QTreeWidgetItem* account = ChildNamed(dialog.RootNode(), "Account");
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(ChildTexts(account), QStringList({"Payments", "Sign in", "Sign out"}));
    EXPECT_EQ(dialog.ChosenTestId(), 1);
    EXPECT_EQ(dialog.ChosenTestName(), "Sign in");
    EXPECT_EQ(HeaderTexts(dialog.InfoLV),
              QStringList({"Run Name", "Test Set", "Status", "Run Date", "Test Instance"}));
    EXPECT_EQ(ListTexts(dialog.InfoLV, 0), c.runs);
    EXPECT_EQ(ListTexts(dialog.InfoLV, 1), QStringList({"Root\\Nightly\\Sprint 1", "Root\\Nightly\\Sprint 1"}));
    EXPECT_EQ(ListTexts(dialog.InfoLV, 2), c.statuses);
    EXPECT_EQ(ListTexts(dialog.InfoLV, 3), c.dates);
    EXPECT_EQ(ListTexts(dialog.InfoLV, 4), c.instances);
    EXPECT_EQ(dialog.ChosenRunId(), 52);
    EXPECT_TRUE(dialog.OkBtn->isEnabled());
    // Below 1000 the runs' statement goes to the server; from 1000 none.
    std::size_t run_statements = 0;
    const auto sent = CallsOf(u"RunQuery");
    for (std::size_t i = queries; i < sent.size(); ++i)
      run_statements += qv::text::Utf16ToUtf8(sent[i].TextInput(0)) == TestRunsQuery(920, 1) ? 1 : 0;
    EXPECT_EQ(run_statements, c.version < 1000 ? 1u : 0u);
    dialog.show();
    EXPECT_FALSE(SaveScreenshot(dialog, c.screenshot).isEmpty());

    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.InfoLV->setFocus();
    QTest::keyClick(dialog.InfoLV, c.to_the_other_run);
    EXPECT_EQ(dialog.ChosenRunName(), "Run_1");
    QTest::keyClick(dialog.InfoLV, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ChosenRunId(), 51);
  }
}

// From the object model too, a test without runs lists none and leaves OK
// off.
TEST_F(BaseDialogAtTheGateway, RunDialogOffersNoRunOfATestWithoutRuns) {
  HandOver(1000);
  RunDlg dialog(api_);
  dialog.FormCreate();
  TRunDlgSetup setup;
  setup.Path = "Subject\\Account";
  setup.TestId = 2;
  dialog.PrepareOpen(setup);
  EXPECT_EQ(dialog.ChosenTestName(), "Sign out");
  EXPECT_EQ(dialog.InfoLV->topLevelItemCount(), 0);
  EXPECT_FALSE(dialog.OkBtn->isEnabled());
  EXPECT_EQ(dialog.ChosenRunId(), -1);
}

// The folder call over the real qvclient, on the flat API's road and the
// object model's: it opens at a folder two levels down and answers its
// path when OK is pressed.
TEST_F(BaseDialogAtTheGateway, SubjectDialogOpensAtAPathAndAnswersIt) {
  for (const long version : {720L, 1000L}) {
    SCOPED_TRACE(version);
    HandOver(version);
    std::string shown;
    ModalScript script({[&shown, version](QDialog& dialog) {
      auto& subject = static_cast<TSelSubjDlg&>(dialog);
      shown = subject.GetSelectedPath();
      SaveScreenshot(dialog, version < 750 ? "subject_dialog_gateway_720" : "subject_dialog_gateway_1000");
      subject.OkBtnClick();
    }});
    std::array<char, 64> path{};
    EXPECT_EQ(SelectSubjectModal(api_, "Select Folder", false, "Subject\\Account\\Payments", path.data(),
                                 static_cast<int>(path.size())),
              0);
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(shown, "Subject\\Account\\Payments");
    EXPECT_STREQ(path.data(), "Subject\\Account\\Payments");
  }
}

}  // namespace
}  // namespace qv::dialogs
