// The dialog functions as a host calls them: the dialogs library loaded
// from a folder that holds the in-memory flat API library beside it, each
// dialog answered by a scripted step on this thread.
#include <dlfcn.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "dialogs/qvclntui.h"
#include "tests/dialogs/stand_in_fixture.h"
#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"

namespace qv::dialogs {
namespace {

using test::ChildNamed;
using ui::test::Click;
using ui::test::ModalScript;
using ui::test::SaveScreenshot;

class DialogCalls : public ::testing::Test {
 protected:
  static void* Library() {
    static void* handle = dlopen(QV_DIALOGS_HOST "libqvclntui.so", RTLD_NOW | RTLD_LOCAL);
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

}  // namespace
}  // namespace qv::dialogs
