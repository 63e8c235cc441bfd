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
#include <QToolButton>
#include <deque>
#include <string>
#include <vector>

#include "flatapi/late_binding/late_call.h"
#include "flatapi/qvclient.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"
#include "dialogs/test_dialog/sel_test_dialog.h"
#include "tests/dialogs/list_dialog.h"
#include "tests/flatapi/support/forwarding_connection.h"
#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/sample_project/sample_permissions.h"
#include "tests/gateway/sample_project/sample_tests.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"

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

QStringList ListTexts(QTreeWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(0);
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
    store_.SetParentColumn(u"ALL_LISTS", u"AL_FATHER_ID");
    // The project's field table, which the category box reads through the
    // flat API's statements: the subject is the one active category.
    store_.AddTable({u"SYSTEM_FIELD",
                     u"SF_ID",
                     {{u"SF_TABLE_NAME", gateway::ColumnType::kText},
                      {u"SF_COLUMN_NAME", gateway::ColumnType::kText},
                      {u"SF_USER_LABEL", gateway::ColumnType::kText},
                      {u"SF_IS_ACTIVE", gateway::ColumnType::kText}},
                     u"",
                     u""});
    long long field = 0;
    store_.Insert(u"SYSTEM_FIELD", ++field,
                  {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", u"TS_SUBJECT"}, {u"SF_USER_LABEL", u"Subject"},
                   {u"SF_IS_ACTIVE", u"Y"}});
    for (const char16_t* column : {u"TS_USER_HR_01", u"TS_USER_HR_02", u"TS_USER_HR_03", u"TS_USER_HR_04",
                                   u"TS_USER_HR_05", u"TS_USER_HR_06"}) {
      store_.Insert(u"SYSTEM_FIELD", ++field,
                    {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", column}, {u"SF_USER_LABEL", u""},
                     {u"SF_IS_ACTIVE", u"N"}});
    }
    requests_.ServeQueries(gateway_);
    requests_.ServeSimpleKeyTables(gateway_, {{u"ALL_LISTS", u"AL_FATHER_ID", u""}});
    requests_.ServeFolderTrees(gateway_);
    requests_.ServeTests(gateway_);
    // Statements need the command object, which the project grants its
    // administrators' group.
    project_.SetAccountGroupMask(u"8");
    // The folder table's columns too: a new folder's name is one of them.
    std::vector<customization::SectionRow> fields = gateway::SampleFieldRowsWithRights();
    for (auto& row : gateway::SampleFolderFieldRows()) fields.push_back(std::move(row));
    gateway::ServeSampleFields(project_.Customization(), fields, u"f1e9d2");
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
// Not run yet: the sample project's test fields have no TS_CREATION_DATE,
// so the object model refuses the list's creation-date column ("Invalid
// field name"). It runs once the sample project's fields carry it.
TEST_F(BaseDialogAtTheGateway, DISABLED_TestDialogPicksATestAndSavesUnderANewName) {
  class TestDlg : public TSelTestDlg {
   public:
    using TSelTestDlg::TSelTestDlg;
    using TSelTestDlg::InfoLV;
    using TSelTestDlg::InfoName;
  };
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
              std::string(" SELECT TS_TEST_ID FROM TEST WHERE TS_NAME = '") + c.name + "' AND TS_SUBJECT = 3");
    if (!c.accepted) {
      EXPECT_FALSE(SaveScreenshot(dialog, "test_dialog_gateway_save").isEmpty());
    }
  }
}

}  // namespace
}  // namespace qv::dialogs
