/*
 * Checks the form helpers: the help file prefix for a context number, marked debug lines, the
 * silent abort, published properties looked up by name, and the focused control. The tests are
 * independent of each other. Those on properties and focus work on real Qt widgets, and the debug
 * test reads its lines back through a capture.
 */
#include "shared/ui/form/utilities.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "platform/system/debug_output.h"

namespace qv::ui {
namespace {

// The cases sit on both sides of each change: "u" up to 7999, "tg" from 10000 to 10010, "flc" from
// 100000 to 110000, and "a" for the other numbers tried.
TEST(FormUtilities, HelpFilePrefixByContext) {
  struct Case {
    int context;
    const char* prefix;
  };
  const Case cases[] = {
      {0, "u"},        {7999, "u"},     {8000, "a"},      {9999, "a"},      {10000, "tg"}, {10010, "tg"},
      {10011, "a"},    {99999, "a"},    {100000, "flc"},  {110000, "flc"},  {110001, "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(HelpFilePrefix(c.context), c.prefix) << c.context;
}

TEST(FormUtilities, DebugOutMarksAndEndsTheLine) {
  // The capture has to exist before the first line is written, or that line would be missing from
  // Texts().
  qv::sys::DebugOutputCapture capture;
  DebugOut("ready");
  DebugOutFmt("%s has %d items", {"group", 5});
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"[NB] ready\r\n", "[NB] group has 5 items\r\n"}));
}

TEST(FormUtilities, AbortFillRequiredFieldsIsASilentAbort) {
  EXPECT_THROW(AbortFillRequiredFields(), EAbortFillRequiredFields);
  // Handlers for either base type must catch the exception too, so its place in the class
  // hierarchy is part of the contract.
  EXPECT_THROW(AbortFillRequiredFields(), EAbortWithNoMessage);
  EXPECT_THROW(AbortFillRequiredFields(), EAbort);
}

TEST(FormUtilities, PublishedProperties) {
  // The children are declared after form, so they are destroyed first and detach themselves; form
  // then does not try to delete objects on the stack.
  QWidget form;
  QPlainTextEdit memo(&form);
  QLabel label("text", &form);
  QCheckBox check("check", &form);
  QGroupBox group("group", &form);
  QLineEdit edit("edit", &form);
  edit.setToolTip("hint");

  EXPECT_TRUE(HasPublishedProperty(memo, "ReadOnly"));
  EXPECT_FALSE(GetPublishedFlag(memo, "ReadOnly"));
  memo.setReadOnly(true);
  // Names are matched without regard to case. A missing property reads as false, just like one
  // that is off, so only HasPublishedProperty tells the two apart.
  EXPECT_TRUE(GetPublishedFlag(memo, "readonly"));
  EXPECT_FALSE(HasPublishedProperty(label, "ReadOnly"));
  EXPECT_FALSE(GetPublishedFlag(label, "ReadOnly"));
  EXPECT_FALSE(GetPublishedFlag(memo, "NoSuchProperty"));

  check.setChecked(true);
  EXPECT_TRUE(GetPublishedFlag(check, "Checked"));

  // The names forms give their texts.
  EXPECT_EQ(FindPublishedProperty(label, "Caption")->read(&label).toString(), "text");
  EXPECT_FALSE(HasPublishedProperty(label, "Text"));
  EXPECT_EQ(FindPublishedProperty(group, "Caption")->read(&group).toString(), "group");
  EXPECT_EQ(FindPublishedProperty(edit, "Text")->read(&edit).toString(), "edit");
  EXPECT_FALSE(HasPublishedProperty(edit, "Caption"));
  form.setWindowTitle("title");
  EXPECT_EQ(FindPublishedProperty(form, "Caption")->read(&form).toString(), "title");
  EXPECT_EQ(FindPublishedProperty(edit, "Hint")->read(&edit).toString(), "hint");
}

TEST(FormUtilities, FocusedControlIsTheFocusWidget) {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  auto* other = new QLineEdit(&window);
  window.show();
  // Qt reports a focus widget only for the active window, so showing and activating come before
  // setFocus.
  QApplication::setActiveWindow(&window);
  other->setFocus();
  edit->setFocus();
  EXPECT_EQ(FocusedControl(), edit);
  window.hide();
}

}  // namespace
}  // namespace qv::ui
