#pragma once
// The test dialog: a host testing tool picks an existing test (open mode)
// or names a new one in a folder (save mode). The list shows the selected
// folder's tests with their status and creation date. Only the name box
// tells the modes apart: read-only when opening, editable when saving.
#include <QTreeWidgetItem>
#include <string>

#include "dialogs/base_dialog/base_api_dialog.h"
#include "dialogs/test_dialog/host_environment.h"

class QCheckBox;

namespace qv::dialogs {

// What the open and save calls hand the dialog before it is shown.
struct TTestDlgSetup : TDlgSetup {
  std::string ExtraInfoCaption;  // open mode: the panel shows when ExtraInfoText is given
  std::string ExtraInfoText;
  bool ShowCustom = false;  // the check box of the extended calls
  std::string CustomCaption;
  bool CustomChecked = false;
  std::string ProposedName;  // save mode
};

class TSelTestDlg : public TBaseQvApiUIDlg {
 public:
  explicit TSelTestDlg(QvApi& api = ProcessQvApi(), THostEnvironment host = ProcessHostEnvironment(),
                       QWidget* parent = nullptr);

  void FormCreate() override;
  // The open and save calls' preparation; the caller then shows the dialog
  // modally.
  void PrepareOpen(const TTestDlgSetup& setup);
  void PrepareSave(const TTestDlgSetup& setup);

  bool IsSaveMode() const;
  bool IsFolderSelected() const;
  bool AddFolderAllowed = false;

  void OkBtnClick() override;
  void InfoNameChange() override;
  void InfoLVDblClick() override;

  // List entries compared for the column sort; negative when A goes first.
  int InfoLVCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const;

  QFrame* ExtraInfoPanel;
  QLabel* ExtraInfoLbl;
  QLineEdit* ExtraInfoEdit;
  QCheckBox* cb_custom;
  qv::ui::TCustomImageList tree_imgs;
  qv::ui::TCustomImageList state_imgs;

 protected:
  void showEvent(QShowEvent* event) override;
  void SelectionChanged(QObject* sender, QTreeWidgetItem* node) override;
  void BeginFill() override;
  void EndFill() override;
  void AddRecordItem(qv::shared::TQvFileRec& record) override;
  void AddObjectItem(IDispatch* test) override;
  void OpenFolderItems(QTreeWidgetItem*) override {}
  void RebuildForTypeChange() override {}
  void SortItems() override;

 private:
  void AddEntry(int32_t id, const std::string& name, const std::string& status, const std::string& created,
                int image_code, int state);
  void RefreshTreeImages();
  void ShowCheckBox(const TTestDlgSetup& setup);
  bool HasDuplicateName(const std::string& name);

  THostEnvironment host_;
};

// The list picture of a test's image code (0 to 21).
int TestListImage(int image_code);

}  // namespace qv::dialogs
