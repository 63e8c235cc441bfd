#pragma once
// The component dialog: a host testing tool picks a business component
// (open mode) or names one in a component folder (save mode). The tree is
// the project's component folders and components, read through the object
// model only; the type box restricts the components to the host's script
// types.
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/binding/qv_api.h"
#include "dialogs/component_dialog/bp_comp_vtree.h"
#include "shared/ui/form/base_form.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::dialogs {

class TSelCompDlg : public qv::ui::TQvBaseForm {
 public:
  enum TMode { kOpenMode = 1, kSaveMode = 2 };

  // Made with CreateForm<TSelCompDlg>(api): the creation step takes the
  // connection.
  explicit TSelCompDlg(QvApi& api = ProcessQvApi(), QWidget* owner = nullptr);

  void FormCreate();
  void OkBtnClick();
  void InfoNameChange();
  void CompTypeCmbChange();
  void bt_add_folderClick();
  void UpdateButtons();
  void SetCompTypeLists(const std::string& keys, const std::string& names);
  void FillCompTypeCombo();
  std::string GetSelectedCompType() const;

  IDispatch* Connection() const;

  TBPCompVTree* CompTree = nullptr;
  std::vector<std::string> TypeKeys;
  std::vector<std::string> TypeNames;
  int Mode = kOpenMode;
  bool AddFolderAllowed = false;

  QFrame* Panel2;
  QFrame* Panel5;
  QPushButton* OkBtn;
  QPushButton* BitBtn2;
  QFrame* Panel6;
  QFrame* NamePanel;
  QLabel* Label1;
  QLineEdit* InfoName;
  QCheckBox* cb_custom;
  QFrame* CompTypePanel;
  QLabel* Label2;
  QComboBox* CompTypeCmb;
  QFrame* TreePanel;
  QFrame* Panel1;
  QFrame* pn_toolbar;
  QPushButton* Bt_Add_Folder;
  QFrame* pn_comp_tree;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildLayout();
  void TreeChange();
  void TreeDblClick();

  QvApi& api_;
  qv::flatapi::Variant connection_;
};

}  // namespace qv::dialogs
