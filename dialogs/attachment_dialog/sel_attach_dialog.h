#pragma once
// The attachment dialog: a host testing tool downloads a file attachment of
// a test-plan folder or of a test (open mode), or uploads a local file as a
// new attachment (save mode). The tree shows the folders and, below each
// opened folder, its tests; the list shows the file attachments of the
// selection, narrowed by the host's file-type filter. In open mode the
// dialog may show the project's GUI files instead. The transfer runs in the
// flat API in the background; the dialog polls its progress once a second
// and closes itself when it ends.
//
// Attachments exist from server version 750 on, so the lists come from the
// object model only.
#include <QTreeWidgetItem>
#include <cstdint>
#include <memory>
#include <string>

#include "dialogs/attachment_dialog/attach_filter.h"
#include "dialogs/attachment_dialog/upload_copy.h"
#include "dialogs/base_dialog/base_api_dialog.h"
#include "platform/system/clock.h"

class QCheckBox;
class QProgressBar;
class QTimer;

namespace qv::dialogs {

// What an attachment call hands the dialog before it is shown.
struct TAttachDlgSetup {
  std::string Caption;
  bool ShowFileSystem = false;
  std::string TypeKeys;
  std::string TypeNames;
  uint32_t TypeIndex = 0;  // compared unsigned: -1 selects nothing
  std::string Filter;
  bool Preselect = false;  // path and kind were given
  std::string Path;
  int32_t Kind = 0;
  bool ShowCustom = false;  // open mode's check box
  std::string CustomCaption;
  bool CustomChecked = false;
  std::string LocalFile;     // save mode
  std::string ProposedName;  // save mode
};

// The modal result a failed progress query ends the dialog with.
inline constexpr int kTransferAbortResult = 3;

class TSelAttachDlg : public TBaseQvApiUIDlg {
 public:
  enum TMode { kOpenMode = 1, kSaveMode = 2 };
  // How often the transfer's progress is asked, on the process clock.
  static constexpr int kTransferPollMs = 1000;

  TSelAttachDlg(TMode mode, QvApi& api = ProcessQvApi(), QWidget* parent = nullptr);
  ~TSelAttachDlg() override;

  void FormCreate() override;
  // The open and save calls' preparation; the caller then shows the dialog
  // modally. `gui_files_mode` is the open call's reading of its filter.
  void PrepareOpen(const TAttachDlgSetup& setup, bool gui_files_mode);
  void PrepareSave(const TAttachDlgSetup& setup, bool create_new_attachment);

  TMode Mode() const { return mode_; }
  // The answers after the dialog closed.
  std::string ChosenAttachmentName() const;
  void GetSelectionPathAndKind(std::string& path, int32_t& kind) const;
  int32_t ChosenTypeIndex() const;
  bool CustomChecked() const;
  bool TransferRunning() const;

  void ListAttachments(int32_t id, int kind);
  void ListGuiFiles();
  void AddAttachmentEntry(const std::string& name, int32_t size, double modified);
  bool AttachmentExists(const std::string& name, int32_t kind);
  void StartTransfer(const std::string& path, const std::string& file, int32_t kind);
  void SelectTestByName(const std::string& name);

  // Handlers.
  void OkBtnClick() override;
  void InfoLVChange() override;
  void InfoLVDblClick() override;
  void InfoNameChange() override {}
  void AttachNameChange();
  void cb_filterChange();
  void tmTimer();
  void BitBtn2Click();
  void reject() override;
  void TreeViewDblClick();
  int InfoLVCompare(QTreeWidgetItem* a, QTreeWidgetItem* b) const;

  QFrame* ExtraInfoPanel;
  QLabel* ExtraInfoLbl;
  QLineEdit* AttachName;
  QProgressBar* prbar;
  QCheckBox* cb_custom;
  QLabel* lb_attach_title;
  QComboBox* cb_filter;
  QLabel* TreeTitle;
  QTimer* tm;
  TAttachFilter FilterState;
  std::string StoredName;
  std::string SourceFile;
  bool AddFolderAllowed = false;

 protected:
  void SelectionChanged(QObject* sender, QTreeWidgetItem* node) override;
  void BeginFill() override;
  void EndFill() override;
  void AddRecordItem(qv::shared::TQvFileRec& record) override;
  void AddObjectItem(IDispatch* test) override;
  void OpenFolderItems(QTreeWidgetItem* node) override;
  void RebuildForTypeChange() override;
  void ShowCategoryRoot(int32_t root_id) override;
  void SortItems() override;

 private:
  void Preselect(const TAttachDlgSetup& setup);
  void ShowTypes(const TAttachDlgSetup& setup);
  void ShowFilterTitle(const std::string& filter);
  void PreselectOrOpenRoot(const TAttachDlgSetup& setup);
  void SetTypeIndex(uint32_t index);
  void FillFilterBox();
  void TreeViewExpanding(QTreeWidgetItem* node);
  void RefreshTreeImages();
  void AddTestNode(int32_t id, const std::string& name, int image, int state);
  void ShowError(const std::string& text);
  std::string FlatApiErrorText();
  void SaveModeOk();
  void StartTimer();

  TMode mode_;
  bool gui_files_mode_ = false;
  bool gui_node_shown_ = false;
  bool create_new_attachment_ = false;
  bool timer_busy_ = false;
  bool transfer_started_ = false;
  qv::sys::Clock::TimePoint next_poll_{};
  TUploadCopy upload_copy_;
};

}  // namespace qv::dialogs
