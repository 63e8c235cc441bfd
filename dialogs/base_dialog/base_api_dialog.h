#pragma once
// The common dialog of the test, run, attachment and subject dialogs: the
// project's test-plan folder tree of one category on the left, read folder
// by folder as it opens; the items of the selected folder on the right,
// filled by a subclass; a name box, a test-type box, OK and Close below.
//
// Two roads by server version: below 750 the tree and the lists come
// through the flat API (tree walk and SQL text); from 750 the child folders
// and the test lists come from the object model over the connection the
// flat API hands out. The root's name and the categories always come
// through the flat API.
//
// Runs on the host's thread inside one modal call; no locks.
#include <QDialog>
#include <QIcon>
#include <QTreeWidgetItem>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/base_dialog/tree_node_info.h"
#include "dialogs/binding/qv_api.h"
#include "flatapi/late_binding/variant_value.h"
#include "shared/frec/file_rec.h"
#include "shared/ui/sidebar/image_list.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeWidget;

namespace qv::dialogs {

// A category the tree can show: the test field that carries it, and its
// root folder.
struct THRFieldInfo {
  std::string FieldName;
  int32_t RootId = 0;
};

// What the test and run calls hand their dialog before it is shown: the
// caption, the "File System..." bar, the types offered, the category and
// the folder to open.
struct TDlgSetup {
  std::string Caption;
  bool ShowFileSystem = false;
  std::string TypeKeys;
  std::string TypeNames;
  int TypeIndex = 0;
  std::string CategoryField = "TS_SUBJECT";
  std::string Path;
};

class TBaseQvApiUIDlg : public QDialog {
 public:
  explicit TBaseQvApiUIDlg(QvApi& api = ProcessQvApi(), QWidget* parent = nullptr);
  ~TBaseQvApiUIDlg() override;

  // Reads the connection, the categories and the root folder; call once
  // after construction (it calls the subclass's operations). Raises when a
  // flat-API call fails.
  virtual void FormCreate();

  void SetTypeLists(const std::string& keys, const std::string& names);
  void FillTypeCombo();
  void SelectCategoryByField(const std::string& field);
  std::string GetCategoryField() const;
  void ExpandPath(const std::string& path);
  std::string GetSelectedPath() const;
  std::string GetSelectedTypeKey() const;
  bool IsSingleTypeFilter() const;
  bool IsAllTypesFilter() const;
  void FillItems();
  std::string BuildTestQuery();
  int GetDatabaseKind();
  void LoadChildren(QTreeWidgetItem* node);
  int GetLockState(IDispatch* item);
  // 0 returns; else raises the flat API's kept error text ("Internal
  // error" when it has none).
  void CheckDialogResult(int32_t code);

  // Handlers a subclass may replace.
  virtual void OkBtnClick();
  virtual void InfoNameChange();
  virtual void InfoLVChange();
  virtual void InfoLVDblClick();
  void InfoLVColumnClick(int column);
  void TestTypeCmbChange();
  void CategoryCmbChange();
  void TreeViewChange(QTreeWidgetItem* node);
  void bt_add_subjClick();

  // What the dialog calls hand back: the type box's index (-1 for none),
  // the name box's text, and the selected list entry's id (false when no
  // entry is selected).
  int SelectedTypeIndex() const;
  std::string NameText() const;
  bool SelectedListId(int32_t& id) const;

  static TTreeNodeInfo* NodeInfo(QTreeWidgetItem* node);
  QTreeWidgetItem* RootNode() const { return root_node_; }
  // From this server version on the folders and items come from the
  // object model, which needs the connection.
  static constexpr int32_t kObjectModelVersion = 750;
  int32_t ServerVersion() const { return server_version_; }
  bool VersionControlOn() const { return version_control_on_; }
  IDispatch* Connection() const;

 protected:
  // What the subclasses fill.
  virtual void SelectionChanged(QObject* sender, QTreeWidgetItem* node) = 0;
  virtual void BeginFill() = 0;
  virtual void EndFill() = 0;
  virtual void AddRecordItem(qv::shared::TQvFileRec& record) = 0;
  virtual void AddObjectItem(IDispatch* object) = 0;
  virtual void OpenFolderItems(QTreeWidgetItem* node) = 0;
  virtual void RebuildForTypeChange() = 0;
  virtual void ShowCategoryRoot(int32_t root_id);
  // For the dialogs that show a folder's tests as leaves of the tree: the
  // tree held still (with the wait cursor) while a folder fills, and one
  // test added under the folder being filled.
  void BeginTreeFill();
  void EndTreeFill();
  static void AddTestLeaf(QTreeWidgetItem* folder, int32_t id, const std::string& name, const QIcon& icon);
  // A folder's tests read once, as leaves below it (`LoadingFolder` while
  // they are read); a failure is shown, since the signal that opened the
  // folder cannot carry it on.
  void OpenFolderLeaves(QTreeWidgetItem* node);
  // A folder opened by its button is selected first (the list follows the
  // selected folder), then its tests are read; the button stays only when
  // the folder holds anything.
  void ExpandFolderLeaves(QTreeWidgetItem* node);
  // A double click reads the selected folder's tests unless it is open.
  void OpenSelectedFolderLeaves();
  // Every test leaf goes; each folder closes and is read again when it
  // opens.
  void DropTestLeaves();
  // After a type change: the leaves dropped, the selected folder opened
  // again.
  void RebuildTestLeaves();
  // Each folder's picture: its own for the folder of tests in no folder,
  // else whether it is open.
  void RefreshFolderImages(const qv::ui::TCustomImageList& images, int unattached, int open, int closed);
  QTreeWidgetItem* LoadingFolder = nullptr;

  // The type panel may hold more than the type box (a check box, a progress
  // bar): when no type is offered the panel stays, without the box and its
  // caption.
  void KeepTypePanelWithoutTypes();
  // The save dialogs' "New Folder" button: shown while a connection is
  // held and enabled when the user may add folders and a folder is
  // selected. Answers whether the user may add folders; a right that
  // cannot be read grants nothing.
  bool OfferNewFolder();
  // The list's sort: the subclass compares two entries of a column.
  virtual void SortItems() {}
  // The list's entries put in the order `less` gives (equal ones keep
  // their order); the selected entry stays selected.
  void SortListBy(const std::function<bool(QTreeWidgetItem*, QTreeWidgetItem*)>& less);

  // A folder node (kind 0) with an expand button.
  QTreeWidgetItem* AddFolderNode(QTreeWidgetItem* parent, int32_t id, const std::string& name);
  void LoadCategories();
  void ClearTree();

  QvApi& api_;
  std::vector<char> AnswerBuffer;
  int32_t AnswerSize = 0;
  int32_t QueryRecordCount = -1;
  std::vector<std::string> TypeKeys;
  std::vector<std::string> TypeNames;
  int SortColumn = 0;
  int SortDirection = 1;
  int DatabaseKind = 4;
  std::string SelectColumns;
  std::vector<THRFieldInfo> categories_;

  // Controls, named as the dialogs' layout names them.
  QFrame* TreePanel;
  QFrame* Panel4;
  QLabel* Label3;
  QComboBox* CategoryCmb;
  QToolButton* bt_add_subj;
  QTreeWidget* TreeView;
  QSplitter* Splitter1;
  QFrame* Panel3;
  QFrame* Panel7;
  QFrame* FSPanel;
  QPushButton* BitBtn1;
  QTreeWidget* InfoLV;
  QFrame* Panel2;
  QFrame* Panel5;
  QPushButton* OkBtn;
  QPushButton* BitBtn2;
  QFrame* Panel6;
  QFrame* NamePanel;
  QLabel* Label1;
  QLineEdit* InfoName;
  QFrame* TestTypePanel;
  QLabel* Label2;
  QComboBox* TestTypeCmb;
  qv::ui::TCustomImageList ltree_imgsl;
  qv::ui::TCustomImageList state_imgs;

 private:
  void BuildLayout();
  void ConnectHandlers();
  void FillItemsByQuery();
  void FillItemsByObjects();
  void OnExpanding(QTreeWidgetItem* node);
  std::string AskFolderName();
  void InsertFolderSorted(QTreeWidgetItem* parent, QTreeWidgetItem* node);

  QTreeWidgetItem* root_node_ = nullptr;
  int32_t server_version_ = 0;
  bool version_control_on_ = false;
  qv::flatapi::Variant connection_;
  bool tree_change_attached_ = true;
};

}  // namespace qv::dialogs
