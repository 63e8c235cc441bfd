// The component dialog end to end: the real qvclient over the real object
// model at the loopback gateway, holding a connection of version 800. The
// project's component folders: "Components" (1) holds "Login flows" (4)
// and "Obsolete" (9). "Login flows" holds Login (MANUAL, ready), Logout
// (BR-KW, error), Old login (MANUAL, obsolete); "Obsolete" holds Retired.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/component_dialog/component_call.h"
#include "dialogs/component_dialog/sel_comp_dialog.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/qvclient.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/flatapi/support/forwarding_connection.h"
#include "tests/gateway/sample_project/sample_defects.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"
#include "tests/test_paths.h"

namespace qv::dialogs {
namespace {

using gateway::SampleProject;
using ui::test::ModalScript;
using ui::test::SaveScreenshot;

// Only direct children are compared, by exact text with case, and the first match wins. A null
// node gives null, so a failed lookup can be passed straight on, as LoginFlows does with an empty
// tree.
QTreeWidgetItem* Child(QTreeWidgetItem* node, const QString& name) {
  for (int i = 0; node && i < node->childCount(); ++i)
    if (node->child(i)->text(0) == name) return node->child(i);
  return nullptr;
}

// Keeps the tree's display order, which lets tests compare sorting as well as content. A null node
// gives an empty list, so such a comparison fails without crashing.
QStringList ChildTexts(QTreeWidgetItem* node) {
  QStringList texts;
  for (int i = 0; node && i < node->childCount(); ++i) texts << node->child(i)->text(0);
  return texts;
}

// "Components\Login flows", opened.
QTreeWidgetItem* LoginFlows(TSelCompDlg& dialog) {
  QTreeWidgetItem* top = dialog.CompTree->topLevelItem(0);
  QTreeWidgetItem* flows = Child(top, "Login flows");
  // Expanded before it is returned, since callers go straight on to read or select its children.
  // Null comes back when either the top item or the folder is missing.
  if (flows) flows->setExpanded(true);
  return flows;
}

// Every text a message box shows, joined by "|".
QString Texts(QDialog& box) {
  QStringList texts;
  // The search goes through nested widgets too. Labels without text are left out so that they add
  // no empty parts between the separators.
  for (QLabel* label : box.findChildren<QLabel*>())
    if (!label->text().isEmpty()) texts << label->text();
  return texts.join("|");
}

// A message box step: keeps what it said, then closes it.
ModalScript::Step Note(QString& said) {
  // The step runs later, inside the box's modal loop, and holds a reference: the caller's string
  // must outlive the script. Rejecting the box ends that loop and lets the blocked code behind it
  // go on.
  return [&said](QDialog& box) {
    said = Texts(box);
    box.reject();
  };
}

// Each test gets its own seeded project, an opened connection and a qvclient initialised over it.
// The order in SetUp matters: project rows and group mask come first, then the connection, then
// the client that works through it. TearDown undoes this from the client back to the connection.
class ComponentDialogAtTheGateway : public qv::testing::ConnectionSession {
 protected:
  void SetUp() override {
    // Seeded before the connection is opened. Only folder 9 is inserted, as a child of folder 1;
    // the component rows also refer to folder 4, which the project must already hold.
    entities_.Update([](gateway::ProjectStore& store) {
      store.Insert(u"COMPONENT_FOLDER", 9, {{u"FC_NAME", u"Obsolete"}, {u"FC_FATHER_ID", u"1"}, {u"FC_VER_STAMP", u"1"}});
      struct Row {
        long long id;
        const char16_t *name, *folder, *type, *status, *obsolete;
      };
      const Row rows[] = {{7, u"Login", u"4", u"MANUAL", u"Ready", u"N"},
                          {8, u"Logout", u"4", u"BR-KW", u"Error", u"N"},
                          {11, u"Old login", u"4", u"MANUAL", u"Obsolete", u"Y"},
                          {10, u"Retired", u"9", u"MANUAL", u"Obsolete", u"Y"}};
      for (const Row& row : rows) {
        // All rows share one subtype, even the BR-KW one, so the lists the tests expect can differ
        // only through script type, folder and the obsolete and status columns.
        store.Insert(u"COMPONENT", row.id,
                     {{u"CO_NAME", row.name}, {u"CO_FOLDER_ID", row.folder}, {u"CO_SCRIPT_TYPE", row.type},
                      {u"CO_STATUS", row.status}, {u"CO_IS_OBSOLETE", row.obsolete},
                      {u"CO_SUBTYPE_ID", u"ks.nb.component.manual"}, {u"CO_VER_STAMP", u"1"}});
      }
    });
    // Read here and not at construction, so a derived fixture can change the mask in its
    // constructor and still have it applied before the connection opens.
    project_.SetAccountGroupMask(group_mask_);
    CComPtr<IQvConnection13> opened = Opened();
    ASSERT_TRUE(opened);
    // The query's reference goes into real_, which outlives the local pointer: the forwarder is
    // built over it and TearDown needs it to release the connection.
    ASSERT_EQ(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&real_)), S_OK);
    client_ = dlopen(QV_QVCLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(client_, nullptr) << dlerror();
    // qvclient holds a forwarder over the opened connection naming 8.0.
    CComPtr<IDispatch> forwarder;
    // Attach takes over the reference the new object comes with; a plain assignment would add a
    // second one and leak the forwarder.
    forwarder.Attach(qv::testing::NewForwardingConnection(real_.get(), std::make_pair(8L, 0L)));
    QvVariant connection{};
    connection.vt = 9;
    // The variant gets a bare pointer and no reference of its own, so forwarder has to stay in
    // scope until the init call below has returned.
    connection.value.object = forwarder.get();
    const std::string user = qv::text::Utf16ToUtf8(SampleProject::Account().user);
    // The signature is taken from the header by decltype while the address comes from the loaded
    // library, so a changed declaration shows up here at compile time if the arguments no longer
    // fit.
    const auto init = reinterpret_cast<decltype(&QvAPI_InitQvClient)>(dlsym(client_, "QvAPI_InitQvClient"));
    ASSERT_EQ(init(connection, "server", user.c_str(), "", "DEMO", "Sample", 0), 0);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, so either member may still be null.
    // The client is shut down before it is unloaded, and the connection is released last because
    // the client works through it.
    if (client_) {
      reinterpret_cast<int32_t (*)()>(dlsym(client_, "QvAPI_UnInitQvClient"))();
      dlclose(client_);
    }
    if (real_) qv::flatapi::CallMethod(real_.get(), u"ReleaseConnection");
  }

  static QvApiLibrary& Library() {
    // One library object serves every test in the process, while each fixture makes its own QvApi
    // over it. Being static, it outlives all those references.
    static QvApiLibrary library({QV_STAND_IN_OVER_CLIENT});
    return library;
  }

  // A prepared dialog, not shown modally.
  std::unique_ptr<TSelCompDlg> Prepared(const ComponentCallArgs& args, int mode) {
    std::unique_ptr<TSelCompDlg> dialog(ui::CreateForm<TSelCompDlg>(api_));
    PrepareComponentDialog(*dialog, args, mode);
    return dialog;
  }

  // The administrators' group, which may add component folders.
  std::u16string group_mask_ = u"8";
  gateway::SampleDefects entities_{gateway_};
  CComPtr<IDispatch> real_;
  void* client_ = nullptr;
  QvApi api_{Library()};
};

TEST_F(ComponentDialogAtTheGateway, ListsTheComponentsOfTheChosenTypesAndAnswersThePick) {
  struct Case {
    const char* keys;
    const char* names;
    int32_t index;
    QStringList listed;  // below "Login flows"
  };
  // A comma separates entries of the type box; a semicolon joins script types within one entry. So
  // "MANUAL,BR-KW" offers two types and, at index 2, all of them, while "MANUAL;BR-KW" lists both
  // types at index 0.
  const Case cases[] = {
      {"MANUAL,BR-KW", "Manual,Keyword", 0, {"Login", "Old login"}},
      {"MANUAL,BR-KW", "Manual,Keyword", 1, {"Logout"}},
      {"MANUAL,BR-KW", "Manual,Keyword", 2, {"Login", "Logout", "Old login"}},  // All Components
      {"?QV_NO_TYPE_COMPONENT?", "", 0, {"Login", "Old login"}},
      {"MANUAL;BR-KW", "", 0, {"Login", "Logout", "Old login"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " " + std::to_string(c.index));
    std::array<char, 64> path{};
    std::array<char, 256> name{};
    int32_t index = c.index;
    // No seeded component has this id, so a call that leaves the field unwritten cannot pass for a
    // right answer.
    int32_t id = -5;
    int32_t state = 1;
    QStringList listed;
    // The script has to exist before the call below, which blocks in the dialog's modal loop until
    // a step closes it.
    ModalScript script({[&](QDialog& dialog) {
      auto& form = static_cast<TSelCompDlg&>(dialog);
      EXPECT_EQ(form.windowTitle(), "Open Component");
      EXPECT_EQ(form.cb_custom->text(), "Keep");
      EXPECT_FALSE(form.pn_toolbar->isVisible());  // no new folders when opening
      QTreeWidgetItem* flows = LoginFlows(form);
      ASSERT_NE(flows, nullptr);
      listed = ChildTexts(flows);
      EXPECT_FALSE(form.OkBtn->isEnabled());  // a folder is no component
      form.CompTree->setCurrentItem(flows->child(0));
      EXPECT_TRUE(form.OkBtn->isEnabled());
      EXPECT_EQ(form.InfoName->text(), flows->child(0)->text(0));
      if (c.index == 0) SaveScreenshot(form, QString("component_dialog_open_") + (c.names[0] ? "named" : "keys"));
      form.OkBtn->click();
    }});
    ComponentCallArgs args;
    args.caption = "Open Component";
    args.folder_path = path.data();
    // The buffer serves both ways: its zeroed content is an empty proposed folder, and the chosen
    // folder is written back within this size.
    args.path_size = static_cast<int32_t>(path.size());
    args.type_keys = c.keys;
    args.type_names = c.names;
    args.component_name = name.data();
    args.type_index = &index;
    args.component_id = &id;
    args.check_box_mode = 1;
    args.check_box_caption = "Keep";
    args.check_box_state = &state;
    EXPECT_EQ(OpenComponentModal(api_, args), 0);
    // The expectations inside a step count only if the step ran; a leftover step would mean they
    // were skipped silently.
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(std::string(name.data()), c.listed.front().toStdString());
    // The first listed component is the one picked, and in these cases that is either Login (7) or
    // Logout (8).
    EXPECT_EQ(id, c.listed.front() == "Login" ? 7 : 8);
    // The answered path has no trailing separator, unlike GetSelectedPath, which ends with one.
    EXPECT_EQ(std::string(path.data()), "Components\\Login flows");
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(state, 1);
  }
}

TEST_F(ComponentDialogAtTheGateway, PathsOpenTheirFolder) {
  // The walk goes part by part and keeps the deepest folder found: "Components\Nope\Deeper" stops
  // at "Nope" and leaves "Components" selected. When the first part already fails, or the path is
  // empty, the top folder is selected.
  const std::pair<const char*, const char*> cases[] = {
      {"^d^", "Components\\Obsolete\\"},
      {"Components\\Login flows\\", "Components\\Login flows\\"},  // the empty last part is skipped
      {"Components\\Nope\\Deeper", "Components\\"},
      {"", "Components\\"},
      {"components\\Login flows", "Components\\"},  // names match with their case
  };
  for (const auto& [path, selected] : cases) {
    SCOPED_TRACE(path);
    ComponentCallArgs args;
    // The field is a mutable pointer because a full call writes the chosen folder back through it.
    // Here the dialog is only prepared, so the literal serves as input alone.
    args.folder_path = const_cast<char*>(path);
    args.type_keys = "MANUAL";
    std::unique_ptr<TSelCompDlg> dialog = Prepared(args, TSelCompDlg::kOpenMode);
    EXPECT_EQ(dialog->CompTree->GetSelectedPath(), selected);
    // Connected: nothing to explain.
    EXPECT_EQ(dialog->findChild<QLabel*>("NotConnectedLbl"), nullptr);
    if (std::string(path) == "^d^") {
      // The folder was not expanded here: selecting it by path is enough for its components to be
      // listed.
      EXPECT_EQ(ChildTexts(dialog->CompTree->currentItem()), QStringList({"Retired"}));
      dialog->show();
      EXPECT_FALSE(SaveScreenshot(*dialog, "component_dialog_obsolete").isEmpty());
    }
  }
}

// The host's folder is read within the size it gives for the buffer, so a
// buffer without a terminator is never read past its end.
TEST_F(ComponentDialogAtTheGateway, PathsAreReadWithinTheirBuffer) {
  const std::string flows = "Components\\Login flows";
  // The full path is 22 bytes: 10 for "Components", 1 for the separator, 11 for "Login flows". A
  // size of 11 therefore cuts it to "Components\", whose empty last part is skipped, leaving the
  // top folder.
  const std::pair<int32_t, const char*> cases[] = {
      {static_cast<int32_t>(flows.size()), "Components\\Login flows\\"},  // no room for a terminator
      {11, "Components\\"},  // the top folder and its separator only
  };
  for (const auto& [size, selected] : cases) {
    SCOPED_TRACE(size);
    // Exactly the bytes given, on the heap, so that a read past them is
    // caught by the address checker.
    const std::unique_ptr<char[]> buffer(new char[flows.size()]);
    // Copies the 22 characters without the string's terminator, so only path_size can tell the
    // reader where to stop.
    std::memcpy(buffer.get(), flows.data(), flows.size());
    ComponentCallArgs args;
    args.folder_path = buffer.get();
    args.path_size = size;
    args.type_keys = "MANUAL";
    std::unique_ptr<TSelCompDlg> dialog = Prepared(args, TSelCompDlg::kOpenMode);
    EXPECT_EQ(dialog->CompTree->GetSelectedPath(), selected);
    // Connected: nothing to explain.
    EXPECT_EQ(dialog->findChild<QLabel*>("NotConnectedLbl"), nullptr);
  }
}

TEST_F(ComponentDialogAtTheGateway, CancelAndEscapeStillAnswerTheSelection) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape);
    std::array<char, 64> path{};
    std::array<char, 256> name{};
    int32_t id = -5;
    ModalScript script({[&](QDialog& dialog) {
      auto& form = static_cast<TSelCompDlg&>(dialog);
      // With both types shown the children are Login, Logout, Old login, so index 1 is Logout.
      // Picking the second one tells a real selection from a default first entry.
      form.CompTree->setCurrentItem(LoginFlows(form)->child(1));  // Logout
      if (escape)
        QTest::keyClick(form.CompTree, Qt::Key_Escape);
      else
        form.BitBtn2->click();
    }});
    ComponentCallArgs args;
    args.folder_path = path.data();
    args.path_size = static_cast<int32_t>(path.size());
    args.type_keys = "MANUAL;BR-KW";
    args.component_name = name.data();
    args.component_id = &id;
    // The result 1 reports the cancel, yet name, id and folder are still filled in. A host must go
    // by the result, not by whether the buffers changed.
    EXPECT_EQ(OpenComponentModal(api_, args), 1);
    EXPECT_EQ(std::string(name.data()), "Logout");
    EXPECT_EQ(id, 8);
    EXPECT_EQ(std::string(path.data()), "Components\\Login flows");
  }
}

TEST_F(ComponentDialogAtTheGateway, SaveRefusesEmptyInvalidAndTakenNames) {
  struct Case {
    const char* name;
    QString message;  // empty: saved
  };
  // "Login OR Logout" would match the existing Login if it were read as a filter expression, and
  // the save would be refused. It is expected to succeed because the whole text is looked up as
  // one name.
  const Case cases[] = {
      {"  ", "Component name cannot be empty"},
      {"Log*in", "Invalid component name."},
      {"Login", "This folder already contains a component called <Login>"},
      {"Old login", ""},        // an obsolete component does not block its name
      {"Login OR Logout", ""},  // the name is one value of the filter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<char, 64> path{};
    std::array<char, 256> name{};
    QString said;
    int32_t index = 0;
    std::deque<ModalScript::Step> steps{[&](QDialog& dialog) {
      auto& form = static_cast<TSelCompDlg&>(dialog);
      EXPECT_EQ(form.CompTypeCmb->count(), 2);  // no "All Components" when saving
      EXPECT_TRUE(form.pn_toolbar->isVisible());
      form.InfoName->setText(QString::fromUtf8(c.name));
      EXPECT_TRUE(form.OkBtn->isEnabled() || std::string(c.name) == "  ");
      // The handler is called directly because a click on a disabled button does nothing, and the
      // blank name may leave OK disabled. A refusal opens its message box inside this call, where
      // the second step closes it.
      form.OkBtnClick();
      // A refused name leaves the dialog open, so it must be rejected here or the modal call would
      // never return. An accepted name has already closed it.
      if (form.isVisible()) {
        if (std::string(c.name) == "Login") SaveScreenshot(form, "component_dialog_save_name_taken");
        form.reject();
      }
    }};
    // The message step is added only when a refusal is expected; otherwise it would stay in the
    // script and fail the Remaining check.
    if (!c.message.isEmpty()) steps.push_back(Note(said));
    ModalScript script(std::move(steps));
    ComponentCallArgs args;
    args.folder_path = path.data();
    args.path_size = static_cast<int32_t>(path.size());
    args.type_keys = "MANUAL,BR-KW";
    args.type_index = &index;
    args.component_name = name.data();
    std::string proposed = "Components\\Login flows";
    // args already points at this buffer, but it is read only when the call starts. The zeros left
    // in the array terminate the copied text.
    std::copy(proposed.begin(), proposed.end(), path.begin());
    EXPECT_EQ(SaveComponentModal(api_, args), c.message.isEmpty() ? 0 : 1);
    EXPECT_EQ(script.Remaining(), 0u);
    if (!c.message.isEmpty()) {
      EXPECT_TRUE(said.contains(c.message)) << said.toStdString();
    }
    // The typed name comes back unchanged even after a refusal, including the two spaces of the
    // blank case.
    EXPECT_EQ(std::string(name.data()), c.name);
    EXPECT_EQ(std::string(path.data()), "Components\\Login flows");
  }
}

TEST_F(ComponentDialogAtTheGateway, WorksByKeyboardAlone) {
  // Open: the arrows walk the tree, Enter takes the component.
  std::array<char, 256> name{};
  int32_t id = -5;
  ModalScript open({[&](QDialog& dialog) {
    auto& form = static_cast<TSelCompDlg&>(dialog);
    form.activateWindow();
    // Activation is asynchronous, and focus and key handling depend on the active window, so the
    // keys wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.CompTree->setFocus();
    EXPECT_EQ(form.CompTree->GetSelectedPath(), "Components\\");
    QTest::keyClick(form.CompTree, Qt::Key_Down);  // Login flows
    // Login flows is still collapsed, so Down passes over its components to the next folder.
    QTest::keyClick(form.CompTree, Qt::Key_Down);  // Obsolete
    QTest::keyClick(form.CompTree, Qt::Key_Up);    // Login flows
    // Right expands the collapsed folder and leaves it current; only then does the next Down enter
    // its components.
    QTest::keyClick(form.CompTree, Qt::Key_Right);
    QTest::keyClick(form.CompTree, Qt::Key_Down);  // Login
    QTest::keyClick(form.CompTree, Qt::Key_Down);  // Logout
    EXPECT_EQ(form.InfoName->text(), "Logout");
    SaveScreenshot(form, "component_dialog_keyboard_open");
    QTest::keyClick(form.CompTree, Qt::Key_Return);
  }});
  ComponentCallArgs open_args;
  open_args.type_keys = "MANUAL;BR-KW";
  open_args.component_name = name.data();
  open_args.component_id = &id;
  EXPECT_EQ(OpenComponentModal(api_, open_args), 0);
  EXPECT_EQ(open.Remaining(), 0u);
  EXPECT_EQ(std::string(name.data()), "Logout");
  EXPECT_EQ(id, 8);

}

TEST_F(ComponentDialogAtTheGateway, SavesANewFolderByKeyboardAlone) {
  // Alt+N asks for a new folder, which is made and selected; the name is
  // typed and Enter saves.
  std::array<char, 64> path{};
  std::array<char, 256> name{};
  // The two steps nest: Alt+N in the first opens the input box, which the second step answers
  // while the first is still waiting for the folder to appear.
  ModalScript save({[&](QDialog& dialog) {
                      auto& form = static_cast<TSelCompDlg&>(dialog);
                      form.activateWindow();
                      ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
                      EXPECT_TRUE(form.InfoName->hasFocus());
                      EXPECT_TRUE(form.Bt_Add_Folder->isEnabled());
                      QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
                      // The accelerator presses the button as a click would,
                      // once the event loop runs.
                      EXPECT_TRUE(QTest::qWaitFor([&] { return form.CompTree->GetSelectedName() == "Archive"; }));
                      EXPECT_EQ(form.CompTree->GetSelectedPath(), "Components\\Login flows\\Archive\\");
                      SaveScreenshot(form, "component_dialog_new_folder");
                      // Typing must go to the name box, so focus is set there explicitly after the
                      // folder has been made and selected in the tree.
                      form.InfoName->setFocus();
                      QTest::keyClicks(form.InfoName, "Checkout");
                      QTest::keyClick(form.InfoName, Qt::Key_Return);
                    },
                    [](QDialog& box) {
                      // The cast gives null for any other kind of dialog, so an error box in place
                      // of the name prompt fails the next assertion.
                      auto* input = qobject_cast<QInputDialog*>(&box);
                      ASSERT_NE(input, nullptr);
                      EXPECT_EQ(input->windowTitle(), "New Folder");
                      SaveScreenshot(box, "component_dialog_new_folder_input");
                      auto* edit = input->findChild<QLineEdit*>();
                      ASSERT_NE(edit, nullptr);
                      QTest::keyClicks(edit, "Archive");
                      QTest::keyClick(edit, Qt::Key_Return);
                    }});
  ComponentCallArgs save_args;
  const std::string start = "Components\\Login flows";
  std::copy(start.begin(), start.end(), path.begin());
  save_args.folder_path = path.data();
  save_args.path_size = static_cast<int32_t>(path.size());
  save_args.type_keys = "MANUAL";
  save_args.component_name = name.data();
  EXPECT_EQ(SaveComponentModal(api_, save_args), 0);
  EXPECT_EQ(save.Remaining(), 0u);
  EXPECT_EQ(std::string(name.data()), "Checkout");
  EXPECT_EQ(std::string(path.data()), "Components\\Login flows\\Archive");
  std::vector<std::vector<std::u16string>> made;
  // Read back from the project's store and not from the tree, which proves the folder was really
  // created. The single row with father 4 places it under "Login flows", once.
  entities_.Update([&](gateway::ProjectStore& store) {
    made = store.RunStatement(u"SELECT FC_FATHER_ID FROM COMPONENT_FOLDER WHERE FC_NAME = 'Archive'").rows;
  });
  EXPECT_EQ(made, std::vector<std::vector<std::u16string>>({{u"4"}}));
}

// The sample account in its usual group, which the project does not let
// add component folders.
class ComponentDialogOfAPlainUser : public ComponentDialogAtTheGateway {
 protected:
  // Set in the constructor because it runs after the base class has given its default and before
  // SetUp applies the mask.
  ComponentDialogOfAPlainUser() { group_mask_ = u"1"; }
};

TEST_F(ComponentDialogOfAPlainUser, OffersNoNewFolder) {
  std::array<char, 256> name{};
  // There is one step only: if Alt+N did open a name prompt, no step would be waiting for it and
  // it would be counted as unexpected.
  ModalScript save({[&](QDialog& dialog) {
    auto& form = static_cast<TSelCompDlg&>(dialog);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(form.pn_toolbar->isVisible());
    EXPECT_FALSE(form.AddFolderAllowed);
    EXPECT_FALSE(form.Bt_Add_Folder->isEnabled());
    form.CompTree->setCurrentItem(LoginFlows(form));
    EXPECT_FALSE(form.Bt_Add_Folder->isEnabled());  // a folder selected changes nothing
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    // An enabled button takes its accelerator at once (it shows pressed
    // until its click runs); the disabled one does not.
    EXPECT_FALSE(form.Bt_Add_Folder->isDown());
    form.reject();
  }});
  ComponentCallArgs args;
  args.type_keys = "MANUAL";
  args.component_name = name.data();
  EXPECT_EQ(SaveComponentModal(api_, args), 1);
  EXPECT_EQ(save.Remaining(), 0u);
  EXPECT_EQ(save.Unexpected(), 0);  // no name was asked for
}

}  // namespace
}  // namespace qv::dialogs
