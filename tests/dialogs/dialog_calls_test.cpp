// The dialog functions as a host calls them: the dialogs library loaded
// from a folder that holds the in-memory flat API library beside it, each
// dialog answered by a scripted step on this thread.
#include <dlfcn.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/qvclntui.h"
#include "tests/client/support/shell_run.h"
#include "tests/dialogs/stand_in_fixture.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"
#include "tests/test_paths.h"

namespace qv::dialogs {
namespace {

using test::ChildNamed;
using ui::test::Click;
using ui::test::ModalScript;
using ui::test::SaveScreenshot;

class DialogCalls : public ::testing::Test {
 protected:
  static void* Library() {
    static void* handle = dlopen((std::string(QV_DIALOGS_HOST) + "libqvclntui.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle;
  }
  template <typename Fn>
  static Fn* Function(const char* name) {
    return reinterpret_cast<Fn*>(dlsym(Library(), name));
  }
  void SetUp() override { ASSERT_NE(Library(), nullptr) << dlerror(); }

  test::StandIn stand_in_{QV_DIALOGS_HOST};
};

QTreeWidget* Tree(QDialog& dialog) { return dialog.findChild<QTreeWidget*>("TreeView"); }

// Below 750 the attachment calls refuse at once: no dialog, no argument
// touched.
TEST_F(DialogCalls, AttachmentCallsRefuseServersBelow750AndTouchNothing) {
  stand_in_.set(720, 1);
  ModalScript script({});
  std::array<char, 16> path{};
  std::array<char, 16> name{};
  path.fill('#');
  name.fill('#');
  int32_t path_size = 16;
  int32_t kind = 0;
  int32_t type_index = 5;
  int32_t name_size = 16;
  int32_t state = 7;
  const struct {
    const char* call;
    std::function<int32_t()> run;
  } calls[] = {
      {"OpenAttachmentEX",
       [&] {
         return Function<decltype(OpenAttachmentEX)>("OpenAttachmentEX")(
             "", 0, path.data(), &path_size, &kind, "", "", "", &type_index, name.data(), &name_size, 1, "Keep",
             &state);
       }},
      {"OpenAttachment",
       [&] {
         return Function<decltype(OpenAttachment)>("OpenAttachment")("", 0, path.data(), &path_size, &kind, "", "",
                                                                     "", &type_index, name.data(), &name_size);
       }},
      {"SaveAttachment",
       [&] {
         return Function<decltype(SaveAttachment)>("SaveAttachment")("", 0, "", path.data(), &path_size, &kind, "",
                                                                     "", "", &type_index, name.data(), &name_size);
       }},
  };
  for (const auto& c : calls) {
    EXPECT_EQ(c.run(), -3) << c.call;
    EXPECT_EQ(path[0], '#') << c.call;
    EXPECT_EQ(name[0], '#') << c.call;
    EXPECT_EQ(path_size, 16) << c.call;
    EXPECT_EQ(kind, 0) << c.call;
    EXPECT_EQ(type_index, 5) << c.call;
    EXPECT_EQ(name_size, 16) << c.call;
    EXPECT_EQ(state, 7) << c.call;
  }
  EXPECT_EQ(script.Unexpected(), 0);
}

// Escape answers as Cancel does; Enter on the enabled OK answers 0; the
// path is written either way, cut to the buffer.
TEST_F(DialogCalls, FolderCallByKeyboardAlone) {
  stand_in_.set(720, 1);
  const auto select_subject = Function<decltype(SelectSubject)>("SelectSubject");
  std::array<char, 64> path{};
  std::strcpy(path.data(), "Subject\\Reports");
  ModalScript escape({[](QDialog& dialog) { QTest::keyClick(Tree(dialog), Qt::Key_Escape); }});
  EXPECT_EQ(select_subject("Pick", 0, path.data(), 64), 1);
  EXPECT_STREQ(path.data(), "Subject\\Reports");
  EXPECT_EQ(escape.Remaining(), 0u);

  std::strcpy(path.data(), "Subject");
  ModalScript enter({[](QDialog& dialog) {
    QTest::keyClick(Tree(dialog), Qt::Key_Down);
    ASSERT_TRUE(dialog.findChild<QPushButton*>("OkBtn")->isEnabled());
    QTest::keyClick(Tree(dialog), Qt::Key_Return);
  }});
  EXPECT_EQ(select_subject("Pick", 0, path.data(), 64), 0);
  EXPECT_STREQ(path.data(), "Subject\\Login");

  std::array<char, 4> small{};
  small.fill('#');
  small[0] = '\0';
  ModalScript ok({[](QDialog& dialog) { Click(dialog, "OkBtn"); }});
  EXPECT_EQ(select_subject("Pick", 0, small.data(), 1), 0);
  EXPECT_STREQ(small.data(), "");
  EXPECT_EQ(small[1], '#');
}

// Cancel after choosing still hands back what the dialog showed; a type
// index of -1 selects nothing (compared unsigned), so the box keeps its
// first entry.
TEST_F(DialogCalls, CancelAfterChoosingWritesTheOutValues) {
  stand_in_.set(720, 1);
  const auto open_test = Function<decltype(OpenTest)>("OpenTest");
  struct Case {
    int32_t type_index_in;
    int shown_index;
  };
  for (const Case c : {Case{1, 1}, Case{-1, 0}, Case{7, 0}}) {
    std::array<char, 256> category{};
    std::array<char, 64> folder{};
    std::array<char, 256> name{};
    std::strcpy(folder.data(), "Subject");
    int32_t type_index = c.type_index_in;
    int32_t test_id = 12345;
    int shown = -2;
    ModalScript script({[&](QDialog& dialog) {
      shown = dialog.findChild<QComboBox*>("TestTypeCmb")->currentIndex();
      QTreeWidget* tree = Tree(dialog);
      tree->setCurrentItem(ChildNamed(tree->topLevelItem(0), "Reports"));
      Click(dialog, "BitBtn2");
    }});
    EXPECT_EQ(open_test("Open", 0, category.data(), folder.data(), 64, "MANUAL,WR-AUTOMATED", "Manual,Automated",
                        nullptr, 0, "", name.data(), &type_index, &test_id),
              1)
        << c.type_index_in;
    EXPECT_EQ(shown, c.shown_index) << c.type_index_in;
    EXPECT_STREQ(folder.data(), "Subject\\Reports");
    EXPECT_STREQ(category.data(), "TS_SUBJECT");
    EXPECT_EQ(type_index, c.shown_index);
    EXPECT_EQ(test_id, 12345);  // no list entry selected: left alone
  }
}

// The extended calls show their check box only with both caption and
// state, whether or not a type is offered (without one the type box and
// its caption stay hidden while the box shows).
TEST_F(DialogCalls, CheckBoxNeedsItsCaptionAndItsState) {
  stand_in_.set(720, 1);
  const auto open_test_ex = Function<decltype(OpenTestEx)>("OpenTestEx");
  const auto save_test_ex = Function<decltype(SaveTestEx)>("SaveTestEx");
  struct Case {
    bool saving;
    const char* type_keys;
    bool with_state;
  };
  for (const Case c : {Case{false, "MANUAL", false}, Case{false, "MANUAL", true}, Case{false, "", false},
                       Case{false, "", true}, Case{true, "MANUAL", true}, Case{true, "", false},
                       Case{true, "", true}}) {
    SCOPED_TRACE(std::string(c.saving ? "save" : "open") + " keys=" + c.type_keys +
                 (c.with_state ? " with state" : " without state"));
    std::array<char, 64> folder{};
    std::strcpy(folder.data(), "Subject");
    std::array<char, 256> name{};
    int32_t state = 1;
    bool visible = false;
    bool type_box_visible = false;
    ModalScript script({[&](QDialog& dialog) {
      auto* box = dialog.findChild<QCheckBox*>("cb_custom");
      visible = box->isVisible();
      type_box_visible = dialog.findChild<QComboBox*>("TestTypeCmb")->isVisible();
      if (visible) {
        EXPECT_EQ(box->text(), "Keep local copy");
        EXPECT_TRUE(box->isChecked());
        box->setChecked(false);
      }
      if (visible && !type_box_visible) SaveScreenshot(dialog, c.saving ? "test_dialog_save_check_box_no_types"
                                                                         : "test_dialog_open_check_box_no_types");
      Click(dialog, "BitBtn2");
    }});
    int32_t* state_pointer = c.with_state ? &state : nullptr;
    const int32_t result =
        c.saving ? save_test_ex("Save", 0, nullptr, folder.data(), 64, c.type_keys, "", nullptr, name.data(), 1,
                                "Keep local copy", state_pointer)
                 : open_test_ex("Open", 0, nullptr, folder.data(), 64, c.type_keys, "", nullptr, 0, "", nullptr,
                                nullptr, nullptr, 1, "Keep local copy", state_pointer);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(visible, c.with_state);
    EXPECT_EQ(type_box_visible, *c.type_keys != '\0');
    EXPECT_EQ(state, c.with_state ? 0 : 1);
  }
}

// A proposed name longer than the host's unsized buffer comes back cut to
// 255 bytes, never inside a character.
TEST_F(DialogCalls, SavedNameStaysWithinTheUnsizedLimit) {
  stand_in_.set(720, 1);
  const auto save_test = Function<decltype(SaveTest)>("SaveTest");
  std::array<char, 512> name{};
  std::string proposed;
  for (int i = 0; i < 200; ++i) proposed += "é";
  std::memcpy(name.data(), proposed.c_str(), proposed.size() + 1);
  std::array<char, 64> folder{};
  std::strcpy(folder.data(), "Subject\\Login");
  ModalScript script({[](QDialog& dialog) { Click(dialog, "BitBtn2"); }});
  EXPECT_EQ(save_test("Save", 0, nullptr, folder.data(), 64, "", "", nullptr, name.data()), 1);
  const std::string answered(name.data());
  EXPECT_EQ(answered.size(), 254u);
  EXPECT_EQ(answered, proposed.substr(0, 254));
}

// The host's in/out texts are read within the size it gives and no
// further. A buffer may hold more than its size says (the dialog must open
// at the part within it) or be filled to its last byte with no terminator
// (a heap block of exactly that size, which the sanitizer build guards).
// Texts without a size must hold the 255-byte answer and its NUL, so no
// more than that is read.
TEST_F(DialogCalls, InOutTextsAreReadWithinTheirSizes) {
  using Call = std::function<void(char* text, int32_t size)>;
  // What a dialog took from the text; nothing from a dialog that does not
  // hold it (a message box the stand-in's missing server brings up first).
  using Shown = std::function<std::optional<QString>(QDialog&)>;
  const auto open_test = Function<decltype(OpenTest)>("OpenTest");
  const auto save_test = Function<decltype(SaveTest)>("SaveTest");
  const auto open_run = Function<decltype(OpenRun)>("OpenRun");
  const auto select_subject = Function<decltype(SelectSubject)>("SelectSubject");
  const auto open_attachment = Function<decltype(OpenAttachmentEX)>("OpenAttachmentEX");
  const auto save_attachment = Function<decltype(SaveAttachment)>("SaveAttachment");
  const auto save_component = Function<decltype(SaveComponent)>("SaveComponent");
  std::array<char, 256> out{};
  std::array<char, 64> folder{};
  int32_t index = 0;
  int32_t id = 0;
  int32_t kind = 0;
  int32_t out_size = 64;
  const Call test_folder = [&](char* text, int32_t size) {
    open_test("", 0, nullptr, text, size, "", "", nullptr, 0, "", out.data(), &index, &id);
  };
  const Call extra_text = [&](char* text, int32_t size) {
    std::strcpy(folder.data(), "Subject");
    open_test("", 0, nullptr, folder.data(), 64, "", "", text, size, "", out.data(), &index, &id);
  };
  const Call category = [&](char* text, int32_t) {
    open_test("", 0, text, nullptr, 0, "", "", nullptr, 0, "", out.data(), &index, &id);
  };
  const Call save_folder = [&](char* text, int32_t size) {
    out[0] = '\0';
    save_test("", 0, nullptr, text, size, "", "", &index, out.data());
  };
  const Call test_name = [&](char* text, int32_t) {
    std::strcpy(folder.data(), "Subject");
    save_test("", 0, nullptr, folder.data(), 64, "", "", &index, text);
  };
  const Call run_folder = [&](char* text, int32_t size) {
    open_run("", 0, nullptr, text, size, "", "", out.data(), out.data(), &index, &id, &id);
  };
  const Call subject = [&](char* text, int32_t size) { select_subject("", 0, text, size); };
  const Call entity_path = [&](char* text, int32_t size) {
    kind = 0;
    out_size = 64;
    open_attachment("", 0, text, &size, &kind, "", "", "", &index, out.data(), &out_size, 0, nullptr, nullptr);
  };
  const Call attachment_name = [&](char* text, int32_t size) {
    std::strcpy(folder.data(), "Subject");
    kind = 0;
    out_size = 64;
    save_attachment("", 0, "", folder.data(), &out_size, &kind, "", "", "", &index, text, &size);
  };
  const Call component_name = [&](char* text, int32_t) {
    folder[0] = '\0';
    save_component("", folder.data(), 64, "", "", &index, text, 0, nullptr, nullptr);
  };
  const Shown current_folder = [](QDialog& dialog) -> std::optional<QString> {
    QTreeWidget* tree = Tree(dialog);
    if (tree == nullptr) return std::nullopt;
    return tree->currentItem() ? tree->currentItem()->text(0) : QString();
  };
  const auto edit = [](const char* name) {
    return Shown([name](QDialog& dialog) -> std::optional<QString> {
      auto* box = dialog.findChild<QLineEdit*>(name);
      if (box == nullptr) return std::nullopt;
      return box->text();
    });
  };
  const std::string long_name(256, 'a');
  struct Case {
    const char* call;
    int32_t version;
    const Call& run;
    std::string text;
    bool terminated;
    int32_t size;
    Shown shown;  // what the dialog took from the text; null where the stand-in shows nothing of it
    QString expected;
  };
  const Case cases[] = {
      {"OpenTest folder", 720, test_folder, "Subject\\Reports", true, 7, current_folder, "Subject"},
      {"OpenTest folder", 720, test_folder, "Subject\\Login", false, 13, current_folder, "Login"},
      {"OpenTest extra text", 720, extra_text, "Note and more", true, 4, edit("ExtraInfoEdit"), "Note"},
      {"OpenTest extra text", 720, extra_text, "Note", false, 4, edit("ExtraInfoEdit"), "Note"},
      {"OpenTest category", 720, category, long_name, false, 0, nullptr, ""},
      {"SaveTest folder", 720, save_folder, "Subject\\Reports", true, 7, current_folder, "Subject"},
      {"SaveTest folder", 720, save_folder, "Subject\\Login", false, 13, current_folder, "Login"},
      {"SaveTest name", 720, test_name, long_name, false, 0, nullptr, ""},
      {"OpenRun folder", 720, run_folder, "Subject\\Reports", true, 7, current_folder, "Subject"},
      {"OpenRun folder", 720, run_folder, "Subject\\Login", false, 13, current_folder, "Login"},
      {"SelectSubject folder", 720, subject, "Subject\\Reports", true, 7, current_folder, "Subject"},
      {"SelectSubject folder", 720, subject, "Subject\\Login", false, 13, current_folder, "Login"},
      {"OpenAttachmentEX entity path", 750, entity_path, "Subject\\Login", false, 13, nullptr, ""},
      {"SaveAttachment name", 750, attachment_name, "report.txt and more", true, 10, edit("AttachName"),
       "report.txt"},
      {"SaveAttachment name", 750, attachment_name, "report.txt", false, 10, edit("AttachName"), "report.txt"},
      {"SaveComponent name", 750, component_name, long_name, false, 0, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + (c.terminated ? " cut by its size" : " filling its buffer"));
    stand_in_.set(c.version, 1);
    std::vector<char> buffer(c.text.begin(), c.text.end());
    if (c.terminated) buffer.push_back('\0');
    std::optional<QString> shown;
    const ModalScript::Step look = [&](QDialog& dialog) {
      if (c.shown && !shown) shown = c.shown(dialog);
    };
    ModalScript script({look, look, look});
    c.run(buffer.data(), c.size);
    if (c.shown) {
      EXPECT_EQ(shown.value_or("(not shown)"), c.expected);
    }
  }
}

// The run list's columns are at least as wide as their texts need in the
// dialog's font (the status "Not Completed" with its picture, the run date
// and time, the captions), however narrow their first widths are.
TEST_F(DialogCalls, RunColumnsTakeTheirTextsWidth) {
  stand_in_.set(720, 1);
  const auto open_run = Function<decltype(OpenRun)>("OpenRun");
  std::array<char, 64> folder{};
  std::strcpy(folder.data(), "Subject\\Login");
  std::array<char, 256> test_name{};
  std::array<char, 256> run_name{};
  int32_t type_index = 0;
  int32_t run_id = -1;
  int32_t test_id = 101;
  QStringList cut;
  int statuses = 0;
  ModalScript script({[&](QDialog& dialog) {
    auto* list = dialog.findChild<QTreeWidget*>("InfoLV");
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->topLevelItemCount(); ++i) statuses += list->topLevelItem(i)->text(2) == "Not Completed";
    for (int column = 0; column < list->columnCount(); ++column) {
      // The view's own measure of its items (the tree answers it through
      // its base, where it is public).
      const int items = static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column);
      const int needed = std::max(items, list->header()->sectionSizeHint(column));
      if (list->columnWidth(column) < needed)
        cut << list->headerItem()->text(column) + ": " + QString::number(list->columnWidth(column)) + " < " +
                   QString::number(needed);
    }
    SaveScreenshot(dialog, "run_dialog_default_size");
  }});
  open_run("Open Run", 0, nullptr, folder.data(), 64, "", "", test_name.data(), run_name.data(), &type_index,
           &run_id, &test_id);
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(statuses, 1);
  EXPECT_TRUE(cut.isEmpty()) << cut.join("; ").toStdString();
}

// Without a project connection the open dialogs that read the object model
// say why their panes are empty instead of showing an empty project.
TEST_F(DialogCalls, OpenDialogsWithoutAConnectionSayWhyTheyAreEmpty) {
  stand_in_.set(750, 1);
  const auto open_attachment = Function<decltype(OpenAttachmentEX)>("OpenAttachmentEX");
  const auto open_component = Function<decltype(OpenComponent)>("OpenComponent");
  std::array<char, 64> path{};
  std::array<char, 256> name{};
  int32_t path_size = 64;
  int32_t kind = -1;
  int32_t index = 0;
  int32_t name_size = 256;
  int32_t id = 0;
  const struct {
    const char* call;
    std::function<void()> run;
  } calls[] = {
      {"OpenAttachmentEX",
       [&] {
         open_attachment("", 0, path.data(), &path_size, &kind, "", "", "", &index, name.data(), &name_size, 0,
                         nullptr, nullptr);
       }},
      {"OpenComponent",
       [&] { open_component("", path.data(), 64, "", "", name.data(), &index, &id, 0, nullptr, nullptr); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    QString note;
    ModalScript script({[&](QDialog& dialog) {
      for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == "Not connected to a project.") note = label->text();
      SaveScreenshot(dialog, QString(c.call) + "_not_connected");
    }});
    c.run();
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(note, "Not connected to a project.");
  }
}

// A host whose own application object ends before the process does, with
// the dialogs library still loaded, ends cleanly: what the component
// dialog kept went with the application, and the library's unload touches
// none of it. Under the sanitizer build any use of freed memory fails the
// host's run; leaks are not this host's question.
TEST(DialogHost, AHostEndsCleanlyAfterItsApplicationWithTheLibraryLoaded) {
  const std::string options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  const qv::testing::ShellRun run = qv::testing::Shell("ASAN_OPTIONS='" + options + ":detect_leaks=0' '" +
                                                       std::string(QV_COMPONENT_HOST) + "' '" +
                                                       std::string(QV_DIALOGS_HOST) + "libqvclntui.so'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("AddressSanitizer"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace qv::dialogs
