/*
 * Shows the common dialog as a bare folder picker and hands the choice back in the form a C caller
 * can take. SelectSubjectModal drives the whole path: it builds the dialog, runs FormCreate and
 * then Prepare, shows it modally, translates the modal result into the caller's number and copies
 * the selected path into the caller's buffer. The dialog has three ways to close with a meaning of
 * its own: accept, reject and the file-system button. Failures are caught there too and come back
 * as a number.
 */
#include "dialogs/subject_dialog/sel_subj_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <cstring>

#include "dialogs/base_dialog/dialog_images.h"
#include "shared/text/dbcs.h"
#include "shared/text/translate.h"

namespace qv::dialogs {

// Panel4's layout must be a QHBoxLayout, because the casts below are unchecked. The stretch goes
// in before pn_fs so that the button's frame is pushed to the far end of the row.
TSelSubjDlg::TSelSubjDlg(QvApi& api, QWidget* parent) : TBaseQvApiUIDlg(api, parent) {
  Panel6->setVisible(false);
  Panel3->setVisible(false);
  OkBtn->setEnabled(true);
  Label3->setVisible(false);
  CategoryCmb->setVisible(false);
  pn_fs = new QFrame(Panel4);
  pn_fs->setObjectName("pn_fs");
  bt_fs = new QPushButton(QString::fromStdString(qv::shared::Translate("File System...")), pn_fs);
  bt_fs->setObjectName("bt_fs");
  // A button in a QDialog is auto-default otherwise, and could then take the Enter key from OK.
  bt_fs->setAutoDefault(false);
  auto* fs_row = new QHBoxLayout(pn_fs);
  fs_row->setContentsMargins(0, 0, 0, 0);
  fs_row->addWidget(bt_fs);
  static_cast<QHBoxLayout*>(Panel4->layout())->addStretch(1);
  static_cast<QHBoxLayout*>(Panel4->layout())->addWidget(pn_fs);
  pn_fs->setVisible(false);
  setTabOrder(TreeView, bt_fs);
  setTabOrder(bt_fs, OkBtn);
  // Closes with a result apart from Accepted (1) and Rejected (0), so SubjectDialogResult can tell
  // this button from OK and Cancel.
  connect(bt_fs, &QPushButton::clicked, this, [this] { done(kFileSystemResult); });
  connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] { TreeViewDblClick(); });
  connect(TreeView, &QTreeWidget::itemExpanded, this, [this] { RefreshTreeImages(); });
  connect(TreeView, &QTreeWidget::itemCollapsed, this, [this] { RefreshTreeImages(); });
}

void TSelSubjDlg::FormCreate() {
  TBaseQvApiUIDlg::FormCreate();
  // The first active category stays: its box is hidden.
  if (CategoryCmb->count() > 0) {
    // The handler is called directly because setCurrentIndex reports no change when index 0 is
    // already current.
    CategoryCmb->setCurrentIndex(0);
    CategoryCmbChange();
  }
  SelectColumns = "TS_TEST_ID,TS_NAME,TS_STEPS,TS_TYPE,TS_PATH,TS_STATUS,TS_CREATION_DATE";
  RefreshTreeImages();
}

void TSelSubjDlg::RefreshTreeImages() {
  // The iterator also visits the children of collapsed nodes, so their pictures are right before
  // they come into view.
  for (QTreeWidgetItemIterator it(TreeView); *it; ++it) {
    TTreeNodeInfo* info = NodeInfo(*it);
    if (info == nullptr) continue;
    // The unattached folder keeps picture 6 whether open or closed; other folders get 1 when
    // expanded and 0 when collapsed.
    const int image = info->Id == kUnattachedFolderId ? 6 : ((*it)->isExpanded() ? 1 : 0);
    (*it)->setIcon(0, ImageIcon(ltree_imgsl, image));
  }
}

// Accepts without a check, as there is no name to validate here.
void TSelSubjDlg::OkBtnClick() { accept(); }
void TSelSubjDlg::TreeViewDblClick() { accept(); }

void TSelSubjDlg::Prepare(const std::string& caption, bool show_file_system, const std::string& path) {
  setWindowTitle(QString::fromStdString(caption));
  resize(426, 292);
  pn_fs->setVisible(show_file_system);
  ExpandPath(path);
  RefreshTreeImages();
}

// The caller's numbers are not Qt's: Accepted is 1 in Qt but answers 0, and Rejected is 0 but
// answers 1.
int SubjectDialogResult(int modal_result) {
  switch (modal_result) {
    case QDialog::Accepted:
      return 0;
    case QDialog::Rejected:
      return 1;
    case TSelSubjDlg::kFileSystemResult:
      return 2;
    default:
      return -1;
  }
}

void CopySubjectPath(const std::string& path, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return;
  // One byte is kept for the terminator: with a size of 5 at most 4 bytes of text remain, or 3
  // when a two-byte character would straddle the limit.
  const std::string cut = qv::shared::LeftStrDBCS(path, static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, cut.c_str(), cut.size() + 1);
}

std::string ReadSubjectPath(const char* buffer, int size) {
  if (buffer == nullptr || size < 1) return {};
  return std::string(buffer, strnlen(buffer, static_cast<std::size_t>(size)));
}

int SelectSubjectModal(QvApi& api, const std::string& caption, bool show_file_system, const std::string& path,
                       char* buffer, int size) {
  try {
    TSelSubjDlg dialog(api);
    dialog.FormCreate();
    dialog.Prepare(caption, show_file_system, path);
    const int result = SubjectDialogResult(dialog.exec());
    // The path is read while the dialog still exists and is copied whatever the result, Cancel
    // included.
    CopySubjectPath(dialog.GetSelectedPath(), buffer, size);
    return result;
  } catch (...) {
    // Keeps exceptions from reaching the host; the same -1 also stands for an unknown modal
    // result.
    return -1;
  }
}

}  // namespace qv::dialogs
