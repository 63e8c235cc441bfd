// What the plain C host loads to act as the user in front of the attachment
// dialog: one C entry that arranges, on the host's thread, for the next
// modal dialog to pick a named attachment and press OK. The host itself
// stays plain C and never sees Qt; the dialogs library makes the Qt
// application when its first dialog is called, so the script waits for that
// application before it can watch for dialogs.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <deque>
#include <string>

#include "tests/shared/ui/harness/screenshot.h"
#include "tests/shared/ui/modal_script.h"

namespace {

// The attachment to pick; kept from the entry until the dialog shows.
std::string& PickedName() {
  static std::string name;
  return name;
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The dialog polls its transfer once a second and closes itself when the
// file is down; this bounds only a hang (60 s), never the normal end.
void WaitUntilClosed(QDialog& dialog) {
  for (int i = 0; i < 1200 && dialog.isVisible(); ++i) QTest::qWait(50);
}

void PickAndConfirm(QDialog& dialog) {
  auto* list = dialog.findChild<QTreeWidget*>("InfoLV");
  auto* ok = dialog.findChild<QPushButton*>("OkBtn");
  if (list == nullptr || ok == nullptr) {
    Say("script found no attachment list");
    return;
  }
  QTreeWidgetItem* entry = nullptr;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->text(0).toStdString() == PickedName()) entry = list->topLevelItem(i);
  if (entry == nullptr) {
    Say("script found no entry " + PickedName());
    return;
  }
  list->setCurrentItem(entry);
  qv::ui::test::SaveScreenshot(dialog, "attachment_dialog_c_host");
  Say("script picked " + entry->text(0).toStdString() + " ok enabled " + (ok->isEnabled() ? "1" : "0"));
  ok->click();
  WaitUntilClosed(dialog);
}

// Any further dialog (a message box) is told to the driving test.
void TellUnexpected(QDialog& dialog) {
  std::string text;
  for (QLabel* label : dialog.findChildren<QLabel*>()) text += label->text().toStdString() + "|";
  Say("script met another dialog " + text);
}

// Message boxes may come before the attachment dialog (while it opens its
// preselected path), so every step looks at which dialog it meets.
void Act(QDialog& dialog) {
  static bool picked = false;
  if (!picked && dialog.findChild<QTreeWidget*>("InfoLV") != nullptr) {
    picked = true;
    PickAndConfirm(dialog);
  } else {
    TellUnexpected(dialog);
  }
}

void InstallScript() {
  std::deque<qv::ui::test::ModalScript::Step> steps(8, Act);
  // Owned by the application, which the dialogs library keeps for the
  // process: the script watches every dialog the host opens from now on.
  auto* script = new qv::ui::test::ModalScript(std::move(steps));
  script->setParent(qApp);
}

}  // namespace

// Picks the attachment of that name in the next modal dialog and presses
// OK. 0 when the script is armed; 1 for a null name.
extern "C" __attribute__((visibility("default"))) int QvPickAttachmentInNextDialog(const char* name) {
  if (name == nullptr) return 1;
  PickedName() = name;
  if (QCoreApplication::instance() != nullptr) {
    InstallScript();
  } else {
    // Run from the application's constructor, on the thread that makes it.
    qAddPreRoutine(InstallScript);
  }
  return 0;
}
