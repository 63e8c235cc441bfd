#pragma once
// The subject dialog: a host testing tool picks a test-plan folder. It is
// the common dialog reduced to its folder tree of the first active
// category: no list, no name or type box, no category box.
#include <QTreeWidgetItem>
#include <string>

#include "dialogs/base_dialog/base_api_dialog.h"

namespace qv::dialogs {

class TSelSubjDlg : public TBaseQvApiUIDlg {
 public:
  // The "File System..." button's modal result.
  static constexpr int kFileSystemResult = 4;

  explicit TSelSubjDlg(QvApi& api = ProcessQvApi(), QWidget* parent = nullptr);

  void FormCreate() override;
  void OkBtnClick() override;
  void TreeViewDblClick();

  // The folder call's preparation: caption, size, the file-system button
  // and the folder to open at; the caller then shows the dialog modally.
  void Prepare(const std::string& caption, bool show_file_system, const std::string& path);

  QFrame* pn_fs;
  QPushButton* bt_fs;

 protected:
  // The tree alone is shown: nothing is ever listed.
  void SelectionChanged(QObject*, QTreeWidgetItem*) override {}
  void BeginFill() override {}
  void EndFill() override {}
  void AddRecordItem(qv::shared::TQvFileRec&) override {}
  void AddObjectItem(IDispatch*) override {}
  void OpenFolderItems(QTreeWidgetItem*) override {}
  void RebuildForTypeChange() override {}

 private:
  void RefreshTreeImages();
};

// The folder call's answer from the dialog's modal result: OK 0, Cancel 1,
// "File System..." 2, anything else -1.
int SubjectDialogResult(int modal_result);

// `path` cut to `size` - 1 bytes without splitting a character, with its
// terminator; nothing for a null buffer or a size below 1.
void CopySubjectPath(const std::string& path, char* buffer, int size);

// The text in a host's buffer of `size` bytes: up to its terminator, never
// past the buffer's end (a buffer filled to its last byte holds no
// terminator); empty for a null buffer or a size below 1.
std::string ReadSubjectPath(const char* buffer, int size);

}  // namespace qv::dialogs

namespace qv::dialogs {

// The whole folder call: the dialog made, prepared and shown modally; the
// chosen path into `buffer` (when given); the answer as
// SubjectDialogResult, -1 when anything failed.
int SelectSubjectModal(QvApi& api, const std::string& caption, bool show_file_system, const std::string& path,
                       char* buffer, int size);

}  // namespace qv::dialogs
