#pragma once
// The run dialog: a host testing tool picks one run of one test. The tree
// shows the folders and, below each opened folder, its tests; the list
// shows the selected test's runs with their test set, status and date.
#include <QTreeWidgetItem>
#include <map>
#include <string>

#include "dialogs/base_dialog/base_api_dialog.h"

namespace qv::dialogs {

// What the run call hands the dialog before it is shown.
struct TRunDlgSetup : TDlgSetup {
  int32_t TestId = -1;
  int32_t RunId = -1;
};

class TSelRunDlg : public TBaseQvApiUIDlg {
 public:
  explicit TSelRunDlg(QvApi& api = ProcessQvApi(), QWidget* parent = nullptr);

  void FormCreate() override;
  // The run call's preparation; the caller then shows the dialog modally.
  void PrepareOpen(const TRunDlgSetup& setup);

  void ListRuns(int32_t test_id);
  void SelectRunById(int32_t id);
  void SelectTestById(int32_t id);
  std::string GetTestSetText(int32_t test_set_id);

  // The answers after the dialog closed.
  std::string ChosenTestName() const;
  std::string ChosenRunName() const;
  int32_t ChosenRunId() const;
  int32_t ChosenTestId() const;

  void InfoLVChange() override;
  void TreeViewDblClick();
  int InfoLVCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const;

  QFrame* ExtraInfoPanel;
  QLabel* ExtraInfoLbl;
  QLineEdit* RunName;
  qv::ui::TCustomImageList ListView_imgs;
  qv::ui::TCustomImageList state_imgs;

 protected:
  void SelectionChanged(QObject* sender, QTreeWidgetItem* node) override;
  void BeginFill() override;
  void EndFill() override;
  void AddRecordItem(qv::shared::TQvFileRec& record) override;
  void AddObjectItem(IDispatch* test) override;
  void OpenFolderItems(QTreeWidgetItem* node) override;
  void RebuildForTypeChange() override;
  void SortItems() override;

 private:
  void TreeViewExpanding(QTreeWidgetItem* node);
  void RefreshTreeImages();
  // Widens each run column to what its texts need in the dialog's font
  // when its first width is narrower; never narrows one.
  void FitRunColumns();
  void AddTestNode(int32_t id, const std::string& name, int image, int state);
  void AddRunEntry(int32_t id, const std::string& name, const std::string& test_set, const std::string& status,
                   const std::string& date, const std::string& instance);
  void AddRunFromRecord(qv::shared::TQvFileRec& record);
  void AddRunFromObject(IDispatch* run);
  void EnsureInstanceColumn();
  std::string InstancesOf(const std::string& test_set, const std::string& test_id);

  std::map<std::string, std::string> InstanceCache;
};

// The status picture of a run status.
int RunStatusImage(const std::string& status);

}  // namespace qv::dialogs
