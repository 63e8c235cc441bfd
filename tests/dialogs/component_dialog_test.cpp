// The component dialog's own rules, without a server: status pictures, the
// script-type condition, the order rule, the type box, the process's image
// set, and a call's answers when no connection is held.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QLineEdit>
#include <QPointer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/base_dialog/application_window.h"
#include "dialogs/component_dialog/bp_res.h"
#include "dialogs/component_dialog/component_call.h"
#include "dialogs/component_dialog/component_image.h"
#include "dialogs/component_dialog/component_objects.h"
#include "dialogs/component_dialog/sel_comp_dialog.h"
#include "dialogs/qvclntui.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"
#include "tests/test_paths.h"

namespace qv::dialogs {
namespace {

using ui::test::ModalScript;

// A flat API library that cannot be loaded: no connection is handed out.
QvApi& NoClient() {
  static QvApiLibrary library({QV_STAND_IN_EMPTY});
  static QvApi api(library);
  return api;
}

TEST(ComponentStatusImage, FirstWordFoundDecidesPerScriptColumn) {
  struct Case {
    const char* status;
    int with_script, without_script, raised;
  };
  const Case cases[] = {
      {"Obsolete", 24, 17, 36},         {"Ready", 23, 4, 35},
      {"Not Implemented", 5, 5, 5},     {"Maintenance", 20, 6, 32},
      {"Error", 22, 7, 34},             {"Under Development", 21, 19, 33},
      {"Something else", 6, 6, 6},      {"", 6, 6, 6},
      {"ready", 6, 6, 6},               // the words are matched with their case
      {"Ready, then Obsolete", 24, 17, 36},  // "Obsolete" is tried first
      {"Error in Maintenance", 20, 6, 32},   // rows are tried from the top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(ComponentStatusImage(c.status, false, false), c.with_script);
    EXPECT_EQ(ComponentStatusImage(c.status, true, false), c.without_script);
    EXPECT_EQ(ComponentStatusImage(c.status, false, true), c.raised);
  }
}

TEST(ComponentFilterRules, TypesAndOrder) {
  // A key's script types between ";" become one condition, each quoted as a
  // value of its own.
  const std::pair<const char*, const char*> conditions[] = {
      {"MANUAL", "\"MANUAL\""},
      {"a;b", "\"a\" OR \"b\""},
      {" a ; b ", "\"a\" OR \"b\""},
      {"x\" OR \"y", "\"x\\\" OR \\\"y\""},
      {"", ""},
      {"a;;", "\"a\""},
  };
  for (const auto& [types, condition] : conditions) EXPECT_EQ(ScriptTypeCondition(types), condition) << types;
  // A filter that orders itself keeps its order, in any case.
  const std::pair<const char*, bool> orders[] = {
      {"", true}, {"[Filter]{CO_SCRIPT_TYPE}", true}, {"SortOrder:1", false}, {"x\\sortorder", false},
      {"SORTORDER", false}, {"Sort Order", true}};
  for (const auto& [text, needed] : orders) EXPECT_EQ(NeedsOrderByName(text), needed) << text;
}

TEST(ComponentImages, OneSetPerProcessUntilFreed) {
  Tdat_bp_res& first = BpRes();
  EXPECT_EQ(&BpRes(), &first);
  EXPECT_EQ(first.imgs_comp.Count(), 37);  // the folder and the 36 component pictures
  EXPECT_EQ(first.imgs_param.Width(), 13);
  EXPECT_EQ(first.imgs_state.Width(), 7);
  QPointer<Tdat_bp_res> watched(&first);
  FreeBpRes();
  EXPECT_TRUE(watched.isNull());
  FreeBpRes();  // nothing left to free
  EXPECT_EQ(BpRes().imgs_comp.Count(), 37);
}

TEST(ComponentTypeBox, KeysNamesAndTheSelectedType) {
  struct Case {
    const char* keys;
    const char* names;
    std::vector<QString> entries;
    std::vector<std::string> selected;  // GetSelectedCompType for each entry
  };
  const Case cases[] = {
      {"?qv_no_type_component?, BR-KW", ",Keyword", {"MANUAL", "Keyword", "All Components"}, {"MANUAL", "BR-KW", ""}},
      {"a;b", "", {"a;b"}, {"a;b"}},
      // Empty entries keep their places: an empty key is offered as it is.
      {"", "", {""}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::unique_ptr<TSelCompDlg> dialog(ui::CreateForm<TSelCompDlg>(NoClient()));
    EXPECT_EQ(dialog->Connection(), nullptr);
    dialog->SetCompTypeLists(c.keys, c.names);
    dialog->FillCompTypeCombo();
    std::vector<QString> entries;
    for (int i = 0; i < dialog->CompTypeCmb->count(); ++i) entries.push_back(dialog->CompTypeCmb->itemText(i));
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(dialog->CompTypeCmb->isEnabled(), !c.entries.empty());
    for (std::size_t i = 0; i < c.selected.size(); ++i) {
      dialog->CompTypeCmb->setCurrentIndex(static_cast<int>(i));
      EXPECT_EQ(dialog->GetSelectedCompType(), c.selected[i]) << i;
    }
  }
}

// The library keeps one host window for all its dialogs: either window
// function sets it, and a component dialog, once made, sets it back to
// none for itself and the dialogs after it.
TEST(ApplicationWindow, EitherFunctionSetsItAndAComponentDialogClearsIt) {
  const struct {
    void (*set)(uintptr_t);
    const char* name;
    uintptr_t window;
  } calls[] = {{SetParentWindow, "SetParentWindow", 0x1234},
               {SetCompParentWindow, "SetCompParentWindow", 0x5678},
               {SetParentWindow, "SetParentWindow", 0}};
  for (const auto& call : calls) {
    call.set(call.window);
    EXPECT_EQ(DialogApplicationWindow(), call.window) << call.name;
  }
  SetParentWindow(0x9abc);
  std::unique_ptr<TSelCompDlg> dialog(ui::CreateForm<TSelCompDlg>(NoClient()));
  EXPECT_EQ(DialogApplicationWindow(), 0u);
}

// Without a held connection the tree stays empty; the call still shows the
// dialog and answers what it holds.
TEST(ComponentCall, AnswersWithoutAConnectionAndCutsTheName) {
  // 150 two-byte characters: 300 bytes, cut at 254 so that no character is
  // split.
  std::string proposed;
  for (int i = 0; i < 150; ++i) proposed += "\xC3\xA9";
  // The proposed name's terminator follows it: a name has no size.
  std::array<char, 301> name{};
  std::copy(proposed.begin(), proposed.end(), name.begin());
  std::array<char, 8> path{};
  path.fill('#');
  int32_t index = -1;
  int32_t state = 1;
  ComponentCallArgs args;
  args.caption = "Save Component";
  args.folder_path = path.data();
  args.path_size = 1;
  args.type_keys = "MANUAL,BR-KW";
  args.type_names = "Manual,Keyword";
  args.type_index = &index;
  args.component_name = name.data();
  args.check_box_mode = 1;
  args.check_box_caption = "Keep";
  args.check_box_state = &state;
  ModalScript script({[](QDialog& dialog) {
    auto& form = static_cast<TSelCompDlg&>(dialog);
    EXPECT_EQ(form.windowTitle(), "Save Component");
    EXPECT_EQ(form.CompTypeCmb->count(), 2);  // no "All Components" when saving
    EXPECT_FALSE(form.InfoName->isReadOnly());
    EXPECT_TRUE(form.cb_custom->isChecked());
    EXPECT_FALSE(form.OkBtn->isEnabled());  // nothing selected
    form.cb_custom->setChecked(false);
    ui::test::Click(dialog, "BitBtn2");
  }});
  EXPECT_EQ(SaveComponentModal(NoClient(), args), 1);
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(std::string(name.data()), proposed.substr(0, 254));
  EXPECT_EQ(name[254], '\0');
  EXPECT_EQ(path[0], '\0');  // a size of 1 holds the terminator alone
  EXPECT_EQ(path[1], '#');
  EXPECT_EQ(index, 0);  // -1 selected nothing: the first entry stayed
  EXPECT_EQ(state, 0);
}

// The library's own functions, loaded as a host loads them. Without a
// qvclient beside it no connection is held: the dialog shows an empty tree.
TEST(ComponentExports, CloseMapsToTheResultAndNullsAreSkipped) {
  void* library = dlopen(QV_QVCLNTUI_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto open = reinterpret_cast<decltype(&OpenComponent)>(dlsym(library, "OpenComponent"));
  const auto save = reinterpret_cast<decltype(&SaveComponent)>(dlsym(library, "SaveComponent"));
  const auto parent = reinterpret_cast<decltype(&SetCompParentWindow)>(dlsym(library, "SetCompParentWindow"));
  ASSERT_TRUE(open && save && parent);
  parent(0x1234);
  {
    ModalScript script({[](QDialog& dialog) {
                          QTest::keyClick(&dialog, Qt::Key_Escape);
                        },
                        [](QDialog& dialog) {
                          auto* name = dialog.findChild<QLineEdit*>("InfoName");
                          ASSERT_NE(name, nullptr);
                          EXPECT_EQ(name->text(), "Proposed");
                          ui::test::Click(dialog, "BitBtn2");
                        }});
    EXPECT_EQ(open(nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr), 1);
    char name[256] = "Proposed";
    int32_t index = 7;
    EXPECT_EQ(save("Save", nullptr, 0, "A,B", nullptr, &index, name, 0, nullptr, nullptr), 1);
    EXPECT_EQ(index, 0);  // 7 is past the entries: the first stayed
    EXPECT_STREQ(name, "Proposed");
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(script.Unexpected(), 0);
  }
  dlclose(library);
}

}  // namespace
}  // namespace qv::dialogs
