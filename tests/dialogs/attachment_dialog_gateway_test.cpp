// The attachment dialog end to end: the real qvclient over the real object
// model at the loopback gateway, at server version 800. Test "Sign in"
// (folder Subject\Account) carries three file attachments; a download is
// held at the gateway's gate while the dialog shows its progress.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <deque>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs/attachment_dialog/sel_attach_dialog.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/qvclient.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/flatapi/support/forwarding_connection.h"
#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/sample_project/sample_permissions.h"
#include "tests/gateway/sample_project/sample_tests.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"
#include "tests/test_paths.h"

namespace qv::dialogs {
namespace {

namespace fs = std::filesystem;
using gateway::SampleProject;
using ui::test::ModalScript;
using ui::test::SaveScreenshot;

QStringList ListTexts(QTreeWidget* list, int column) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
  return texts;
}

QTreeWidgetItem* EntryNamed(QTreeWidget* list, const QString& name) {
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->text(0) == name) return list->topLevelItem(i);
  return nullptr;
}

QPushButton* Ok(QDialog& dialog) { return dialog.findChild<QPushButton*>("OkBtn"); }

// Open mode with the filter of texts and logs first, then everything, and
// the path of a folder (kind 0) or a test (kind 1) preselected; shown.
void ShowOpenWithFilter(TSelAttachDlg& dialog, const char* path, int32_t kind) {
  dialog.FormCreate();
  TAttachDlgSetup setup;
  setup.Filter = "Texts|*.txt;*.log|Everything|*";
  setup.Preselect = true;
  setup.Path = path;
  setup.Kind = kind;
  dialog.PrepareOpen(setup, false);
  dialog.show();
}

class AttachmentDialogAtTheGateway : public qv::testing::ConnectionSession {
 protected:
  void SetUp() override {
    gateway::SeedSampleTests(store_);
    store_.SetParentColumn(u"ALL_LISTS", u"AL_FATHER_ID");
    gateway::SeedSampleCategoryFields(store_);
    // Sign in's attachments: two texts of 1536 and 1537 bytes and a
    // picture; the files lie in the repository's attachment folder.
    store_.AddTable(gateway::AttachmentSchema());
    const fs::path attach = project_.Repository().FolderOf(u"\\\\sample\\repository\\attach");
    const struct {
      long long id;
      const char16_t* reference;
      std::size_t size;
    } files[] = {{401, u"TEST_401_notes.txt", 1536}, {402, u"TEST_402_run.log", 1537}, {403, u"TEST_403_shot.png", 0}};
    for (const auto& f : files) {
      store_.Insert(u"CROS_REF", f.id,
                    {{u"CR_REF_TYPE", u"File"}, {u"CR_REF_SUBTYPE", u"0"}, {u"CR_REFERENCE", f.reference},
                     {u"CR_ENTITY", u"TEST"}, {u"CR_KEY_1", u"1"},
                     {u"CR_FILE_SIZE", qv::text::Utf8ToUtf16(std::to_string(f.size))},
                     {u"CR_LAST_MODIFIED", u"2026-12-01 10:30:00"}});
      fs::create_directories(attach);
      // The repository keeps a file under its owner's table and id.
      const std::string reference = qv::text::Utf16ToUtf8(f.reference);
      const std::string stored = "TEST_1_" + reference.substr(reference.find('_', 5) + 1);
      std::ofstream(attach / stored, std::ios::binary) << std::string(f.size, 'n');
    }
    // Folder Account's own attachment, listed when the folder is chosen.
    store_.Insert(u"CROS_REF", 404,
                  {{u"CR_REF_TYPE", u"File"}, {u"CR_REF_SUBTYPE", u"0"}, {u"CR_REFERENCE", u"ALL_LISTS_404_plan.txt"},
                   {u"CR_ENTITY", u"ALL_LISTS"}, {u"CR_KEY_1", u"3"}, {u"CR_FILE_SIZE", u"2048"},
                   {u"CR_LAST_MODIFIED", u"2026-12-01 10:30:00"}});
    requests_.ServeQueries(gateway_);
    requests_.ServeSimpleKeyTables(gateway_, {{u"ALL_LISTS", u"AL_FATHER_ID", u""}});
    requests_.ServeFolderTrees(gateway_);
    requests_.ServeTests(gateway_);
    requests_.ServeAttachments(gateway_);
    project_.SetAccountGroupMask(u"8");
    std::vector<customization::SectionRow> fields = gateway::SampleFieldRowsWithRights();
    for (auto& row : gateway::SampleFolderFieldRows()) fields.push_back(std::move(row));
    for (auto& row : gateway::SampleAttachmentFieldRows()) fields.push_back(std::move(row));
    gateway::ServeSampleFields(project_.Customization(), fields, u"f1e9d2-attach");
    project_.SetSessionEntry(u"SubjectId", u"2");
    CComPtr<IQvConnection13> opened = Opened();
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&real_)), S_OK);
    client_ = dlopen(QV_QVCLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(client_, nullptr) << dlerror();
    CComPtr<IDispatch> forwarder;
    forwarder.Attach(qv::testing::NewForwardingConnection(real_.get(), std::make_pair(8L, 0L)));
    QvVariant connection{};
    connection.vt = 9;
    connection.value.object = forwarder.get();
    const std::string user = qv::text::Utf16ToUtf8(SampleProject::Account().user);
    const auto init = reinterpret_cast<decltype(&QvAPI_InitQvClient)>(dlsym(client_, "QvAPI_InitQvClient"));
    ASSERT_EQ(init(connection, "server", user.c_str(), "", "DEMO", "Sample", 0), 0);
  }
  void TearDown() override {
    if (client_) {
      reinterpret_cast<int32_t (*)()>(dlsym(client_, "QvAPI_UnInitQvClient"))();
      dlclose(client_);
    }
    if (real_) qv::flatapi::CallMethod(real_.get(), u"ReleaseConnection");
  }

  static QvApiLibrary& Library() {
    static QvApiLibrary library({QV_QVCLIENT_FOLDER});
    return library;
  }

  // Any message box the dialog shows is closed and its text kept.
  std::vector<std::string> messages_;
  ModalScript messages_script_{[this] {
    std::deque<ModalScript::Step> steps;
    for (int i = 0; i < 8; ++i)
      steps.push_back([this](QDialog& box) {
        std::string text;
        for (QLabel* label : box.findChildren<QLabel*>()) text += label->text().toStdString() + "|";
        messages_.push_back(text);
      });
    return steps;
  }()};

  gateway::ProjectStore store_{{SampleProject::Account().user, u"2026-12-17"}};
  gateway::EntityRequests requests_{gateway_, store_, {}, gateway::RowLock{SampleProject::Account().user, u"pc"}};
  CComPtr<IDispatch> real_;
  void* client_ = nullptr;
  QvApi api_{Library()};
};

// Open mode: the test preselected by a path whose tag is in capitals; the
// filter's first entry shows only texts and logs, with their sizes; the
// chosen attachment is downloaded while the dialog shows its progress,
// held at the gate until the test opens it; the poll runs only when the
// test clock says a second has passed; the dialog closes by itself.
TEST_F(AttachmentDialogAtTheGateway, DownloadsTheChosenAttachmentWhileShowingItsProgress) {
  TSelAttachDlg dialog(TSelAttachDlg::kOpenMode, api_);
  ShowOpenWithFilter(dialog, "[QV]\\Subject\\Account\\Sign in", 1);
  // The folders on the way to the test list their own attachments quietly.
  EXPECT_EQ(messages_, std::vector<std::string>{});
  auto* list = dialog.findChild<QTreeWidget*>("InfoLV");
  std::string path;
  int32_t kind = -2;
  dialog.GetSelectionPathAndKind(path, kind);
  EXPECT_EQ(path, "Subject\\Account\\Sign in");
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(ListTexts(list, 0), (QStringList{"notes.txt", "run.log"}));
  EXPECT_EQ(ListTexts(list, 1), (QStringList{"1 KB", "2 KB"}));
  EXPECT_EQ(dialog.cb_filter->count(), 2);
  EXPECT_EQ(dialog.lb_attach_title->text(), "Attachments of type:");
  dialog.cb_filter->setCurrentIndex(1);
  EXPECT_EQ(ListTexts(list, 0), (QStringList{"notes.txt", "run.log", "shot.png"}));
  EXPECT_FALSE(SaveScreenshot(dialog, "attachment_dialog_open").isEmpty());

  list->setCurrentItem(EntryNamed(list, "notes.txt"));
  EXPECT_EQ(dialog.AttachName->text(), "notes.txt");
  ASSERT_TRUE(Ok(dialog)->isEnabled());
  project_.Repository().HoldDownloadsAt("dialog");
  Ok(dialog)->click();
  ASSERT_TRUE(dialog.TransferRunning());
  EXPECT_TRUE(dialog.prbar->isVisible());
  EXPECT_FALSE(Ok(dialog)->isEnabled());
  // However often the dialog polls while the gateway holds the file, the
  // transfer stays shown as running.
  QTest::qWait(2500);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.TransferRunning());
  EXPECT_FALSE(SaveScreenshot(dialog, "attachment_dialog_transfer").isEmpty());
  gateway_.OpenGate("dialog");
  // The dialog polls once a second and closes itself once the flat API
  // reports the end, however long that takes here.
  for (int i = 0; i < 1200 && dialog.isVisible(); ++i) QTest::qWait(50);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.prbar->value(), dialog.prbar->maximum());
  EXPECT_EQ(dialog.ChosenAttachmentName(), "notes.txt");

  // The file came down into the folder where the flat API keeps the
  // test's attachments.
  const auto full_path = reinterpret_cast<decltype(&QvAPI_GetAttachFullPath)>(dlsym(client_, "QvAPI_GetAttachFullPath"));
  char local[1024] = "";
  int32_t size = sizeof local;
  ASSERT_EQ(full_path("Subject\\Account\\Sign in", 1, "notes.txt", &size, local), 0);
  const fs::path folder = fs::path(qv::sys::ToNativePath(local)).parent_path();
  std::vector<std::string> downloaded;
  std::error_code error;
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    std::ifstream in(it->path(), std::ios::binary);
    downloaded.push_back(it->path().filename().string() + ":" +
                         std::to_string(std::string(std::istreambuf_iterator<char>(in), {}).size()));
  }
  EXPECT_EQ(downloaded, (std::vector<std::string>{"TEST_1_notes.txt:1536"})) << folder;
}

// Open mode on a folder (kind 0): the folder's own attachments are listed,
// not its tests', and reading them shows no message box.
TEST_F(AttachmentDialogAtTheGateway, ListsAFoldersOwnAttachments) {
  TSelAttachDlg dialog(TSelAttachDlg::kOpenMode, api_);
  messages_.clear();
  ShowOpenWithFilter(dialog, "Subject\\Account", 0);
  EXPECT_EQ(messages_, std::vector<std::string>{});
  std::string path;
  int32_t kind = -2;
  dialog.GetSelectionPathAndKind(path, kind);
  EXPECT_EQ(path, "Subject\\Account");
  EXPECT_EQ(kind, 0);
  auto* list = dialog.findChild<QTreeWidget*>("InfoLV");
  EXPECT_EQ(ListTexts(list, 0), (QStringList{"plan.txt"}));
  EXPECT_EQ(ListTexts(list, 1), (QStringList{"2 KB"}));
}

// Open mode: a typed name that is no selected entry goes back without a
// transfer.
TEST_F(AttachmentDialogAtTheGateway, ATypedNameClosesWithoutADownload) {
  TSelAttachDlg dialog(TSelAttachDlg::kOpenMode, api_);
  dialog.FormCreate();
  TAttachDlgSetup setup;
  setup.Preselect = true;
  setup.Path = "Subject\\Account\\Sign in";
  setup.Kind = 1;
  dialog.PrepareOpen(setup, false);
  dialog.show();
  EXPECT_EQ(dialog.lb_attach_title->text(), "Attachments of type: All");
  dialog.AttachName->setText("typed.txt");
  Ok(dialog)->click();
  EXPECT_FALSE(dialog.TransferRunning());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.ChosenAttachmentName(), "typed.txt");
}

// Save mode with a new empty attachment: a name without extension gets the
// filter's only one; a name the test's attachments already hold is
// refused; the new file is made in a private folder under the chosen name
// and handed to the flat API, whose refusal is shown while the dialog
// stays open; the copy is gone once the dialog is.
TEST_F(AttachmentDialogAtTheGateway, SavesANewEmptyAttachmentUnderTheFiltersExtension) {
  std::string copy_folder;
  {
    TSelAttachDlg dialog(TSelAttachDlg::kSaveMode, api_);
    dialog.FormCreate();
    TAttachDlgSetup setup;
    setup.Filter = "Texts|*.txt";
    setup.Preselect = true;
    setup.Path = "Subject\\Account\\Sign in";
    setup.Kind = 1;
    setup.ProposedName = "notes";
    dialog.PrepareSave(setup, true);
    dialog.show();
    messages_.clear();
    EXPECT_EQ(dialog.windowTitle(), "Save Attachment");
    EXPECT_FALSE(SaveScreenshot(dialog, "attachment_dialog_save").isEmpty());
    Ok(dialog)->click();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Folder already contains attachment called <notes.txt>"), std::string::npos)
        << messages_[0];
    EXPECT_TRUE(dialog.isVisible());

    dialog.AttachName->setText("report");
    Ok(dialog)->click();
    EXPECT_EQ(dialog.AttachName->text(), "report.txt");
    ASSERT_FALSE(dialog.SourceFile.empty());
    EXPECT_EQ(fs::path(dialog.SourceFile).filename(), "report.txt");
    EXPECT_EQ(fs::file_size(dialog.SourceFile), 0u);
    copy_folder = fs::path(dialog.SourceFile).parent_path().string();
    // This project's customization does not let the object model add the
    // attachment: the flat API's reason is shown and the dialog stays.
    EXPECT_FALSE(dialog.TransferRunning());
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_NE(messages_[1].find("Invalid field name"), std::string::npos) << messages_[1];
    EXPECT_TRUE(dialog.isVisible());
  }
  EXPECT_FALSE(copy_folder.empty());
  EXPECT_FALSE(fs::exists(copy_folder)) << copy_folder;
}

// The keyboard alone: Tab walks the controls as the form reads; the arrows
// open a folder and move to its test in the tree and walk the list; each
// caption's accelerator moves to its control; Enter on the enabled OK
// downloads the chosen file and closes with OK; Escape cancels.
TEST_F(AttachmentDialogAtTheGateway, WorksByKeyboardAlone) {
  TSelAttachDlg dialog(TSelAttachDlg::kOpenMode, api_);
  ShowOpenWithFilter(dialog, "Subject\\Account", 0);
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  auto* tree = dialog.findChild<QTreeWidget*>("TreeView");
  auto* list = dialog.findChild<QTreeWidget*>("InfoLV");
  tree->setFocus();
  messages_.clear();
  const auto focused = [] {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString("(none)");
  };

  // Tab into the list chooses the folder's own attachment, so OK is
  // enabled by then and Tab stops on it.
  QStringList ring;
  for (int i = 0; i < 8 && (ring.isEmpty() || ring.back() != "TreeView"); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ring << focused();
  }
  EXPECT_EQ(ring, (QStringList{"cb_filter", "InfoLV", "InfoName", "AttachName", "OkBtn", "BitBtn2", "TreeView"}));
  EXPECT_EQ(dialog.AttachName->text(), "plan.txt");

  QTest::keyClick(tree, Qt::Key_Right);  // opens Account and lists its tests
  QTest::keyClick(tree, Qt::Key_Down);
  EXPECT_EQ(dialog.findChild<QLineEdit*>("InfoName")->text(), "Sign in");
  // Walking from the folder to its test shows no message box.
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_EQ(ListTexts(list, 0), (QStringList{"notes.txt", "run.log"}));

  list->setFocus();
  QTest::keyClick(list, Qt::Key_End);
  EXPECT_EQ(dialog.AttachName->text(), "run.log");
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(dialog.AttachName->text(), "notes.txt");

  const struct {
    Qt::Key key;
    const char* control;
  } accelerators[] = {{Qt::Key_A, "AttachName"}, {Qt::Key_P, "TreeView"}, {Qt::Key_S, "InfoName"}};
  for (const auto& a : accelerators) {
    list->setFocus();
    QTest::keyClick(list, a.key, Qt::AltModifier);
    EXPECT_EQ(focused(), a.control) << a.control;
  }

  list->setFocus();
  ASSERT_TRUE(Ok(dialog)->isEnabled());
  SaveScreenshot(dialog, "attachment_dialog_keyboard");
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(dialog.TransferRunning());
  // The dialog polls once a second and closes itself at the end.
  for (int i = 0; i < 1200 && dialog.isVisible(); ++i) QTest::qWait(50);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.ChosenAttachmentName(), "notes.txt");

  TSelAttachDlg cancelled(TSelAttachDlg::kOpenMode, api_);
  ShowOpenWithFilter(cancelled, "Subject\\Account", 0);
  QTest::keyClick(cancelled.findChild<QTreeWidget*>("TreeView"), Qt::Key_Escape);
  EXPECT_FALSE(cancelled.isVisible());
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace qv::dialogs
