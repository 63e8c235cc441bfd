/*
 * Runs one modal pass of the component dialog for a host call. Open and save differ only in the
 * mode they hand to Run, which makes the form, prepares it from the arguments, shows it, copies
 * the answers into the host's buffers and gives back a result code. An exception while the form is
 * made, prepared, shown or read becomes -1. Preparation has a fixed order: type list, mode,
 * filtered tree, folder, then name and buttons.
 */
#include "dialogs/component_dialog/component_call.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <memory>
#include <string>

#include "dialogs/base_dialog/dialog_application.h"
#include "dialogs/component_dialog/component_objects.h"
#include "dialogs/component_dialog/sel_comp_dialog.h"
#include "dialogs/subject_dialog/sel_subj_dialog.h"
#include "platform/text/case.h"
#include "shared/text/translate.h"

namespace qv::dialogs {

namespace {

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// The folder the host asks for, read only within the buffer it sized: a
// buffer handed over for the answer alone need hold no terminator.
std::string FolderPathIn(const ComponentCallArgs& args) {
  // Without a usable size the text is read to its terminator, and a null pointer gives an empty
  // path.
  if (args.folder_path == nullptr || args.path_size <= 0) return Text(args.folder_path);
  return ReadSubjectPath(args.folder_path, args.path_size);
}

// Set-up and answer both ask this, so the caption and the state are dereferenced only when neither
// is null.
bool ShowsCheckBox(const ComponentCallArgs& args) {
  return args.check_box_mode == 1 && args.check_box_caption != nullptr && args.check_box_state != nullptr;
}

// The selected folder's path without its trailing backslash.
std::string ChosenPath(const TSelCompDlg& dialog) {
  std::string path = dialog.CompTree->GetSelectedPath();
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// Runs after every close, Cancel included, so the host has to tell by the result whether the
// outputs are a choice.
void CopyAnswers(const TSelCompDlg& dialog, const ComponentCallArgs& args, int mode) {
  CopySubjectPath(ChosenPath(dialog), args.folder_path, args.path_size);
  // -1 when the list is empty. In open mode with three type keys, "All Components" comes back as
  // 3.
  if (args.type_index) *args.type_index = dialog.CompTypeCmb->currentIndex();
  const std::string name =
      mode == TSelCompDlg::kOpenMode ? dialog.CompTree->GetSelectedName() : dialog.InfoName->text().toStdString();
  // The added byte is for the terminator: the host's buffer must hold 256 bytes.
  CopySubjectPath(name, args.component_name, kComponentNameBytes + 1);
  if (mode == TSelCompDlg::kOpenMode && args.component_id) *args.component_id = dialog.CompTree->GetSelectedId();
  if (ShowsCheckBox(args)) *args.check_box_state = dialog.cb_custom->isChecked() ? 1 : 0;
}

int Run(QvApi& api, const ComponentCallArgs& args, int mode) {
  // Widgets cannot be made before the application object exists, so this comes first.
  if (!EnsureDialogApplication()) return -1;
  try {
    std::unique_ptr<TSelCompDlg> dialog(qv::ui::CreateForm<TSelCompDlg>(api));
    PrepareComponentDialog(*dialog, args, mode);
    const int result = SubjectDialogResult(dialog->exec());
    // The closed dialog still exists until the unique_ptr frees it, so its widgets can be read
    // here.
    CopyAnswers(*dialog, args, mode);
    return result;
  } catch (...) {
    return -1;
  }
}

}  // namespace

void PrepareComponentDialog(TSelCompDlg& dialog, const ComponentCallArgs& args, int mode) {
  dialog.setWindowTitle(QString::fromStdString(Text(args.caption)));
  if (ShowsCheckBox(args)) {
    dialog.cb_custom->setText(QString::fromStdString(args.check_box_caption));
    dialog.cb_custom->setChecked(*args.check_box_state == 1);
    dialog.cb_custom->setVisible(true);
  } else {
    dialog.cb_custom->setVisible(false);
  }
  {
    const QSignalBlocker detached(dialog.CompTypeCmb);
    dialog.SetCompTypeLists(Text(args.type_keys), Text(args.type_names));
    dialog.FillCompTypeCombo();
    const int count = dialog.CompTypeCmb->count();
    // FillCompTypeCombo appends "All Components" after two or more types. Saving drops it, so
    // three keys leave the indexes 0 to 2.
    if (mode == TSelCompDlg::kSaveMode && count > 1 &&
        qv::text::EqualsNoCase(dialog.CompTypeCmb->itemText(count - 1).toStdString(),
                               qv::shared::Translate("All Components"))) {
      dialog.CompTypeCmb->removeItem(count - 1);
    }
    // Compared unsigned: a negative index selects nothing.
    if (args.type_index && static_cast<uint32_t>(*args.type_index) < static_cast<uint32_t>(dialog.CompTypeCmb->count()))
      dialog.CompTypeCmb->setCurrentIndex(*args.type_index);
  }
  // Set before the tree is refreshed, because TreeChange and UpdateButtons read the mode when the
  // selection moves.
  dialog.Mode = mode;
  dialog.CompTypeCmbChange();
  dialog.CompTree->SelectPath(FolderPathIn(args));
  if (mode == TSelCompDlg::kSaveMode) {
    // Comes after SelectPath: selecting a component in save mode writes its name into the box and
    // would replace the host's proposal.
    dialog.InfoName->setReadOnly(false);
    dialog.InfoName->setBackgroundRole(QPalette::Base);
    // The name buffer has no size but must hold the answer: no more is read.
    dialog.InfoName->setText(
        QString::fromStdString(ReadSubjectPath(args.component_name, kComponentNameBytes + 1)));
    if (IDispatch* connection = dialog.Connection()) {
      dialog.pn_toolbar->setVisible(true);
      try {
        dialog.AddFolderAllowed = MayAddComponentFolders(connection);
      } catch (...) {
        dialog.AddFolderAllowed = false;
      }
      dialog.Bt_Add_Folder->setEnabled(dialog.AddFolderAllowed);
    }
  }
  // Last, as it weighs the mode, name, selection and folder right set above; when saving it also
  // limits the new-folder button to a selected folder.
  dialog.UpdateButtons();
}

int OpenComponentModal(QvApi& api, const ComponentCallArgs& args) { return Run(api, args, TSelCompDlg::kOpenMode); }

int SaveComponentModal(QvApi& api, const ComponentCallArgs& args) { return Run(api, args, TSelCompDlg::kSaveMode); }

}  // namespace qv::dialogs
