/*
 * Builds and drives the dialog that picks a component to open, or a folder and name to save under.
 * The constructor lays out the fixed widgets; FormCreate, hooked on OnCreate, adds the tree and
 * takes the connection. From then on a tree selection flows into the name box and the buttons, and
 * a type choice becomes a filter text that reloads the tree. Mode decides what OK accepts: a
 * component when opening, a checked name and a selected node when saving. Without a connection the
 * dialog still opens, with a note.
 */
#include "dialogs/component_dialog/sel_comp_dialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "dialogs/base_dialog/application_window.h"
#include "dialogs/base_dialog/bottom_panel.h"
#include "dialogs/base_dialog/dialog_layout.h"
#include "dialogs/base_dialog/folder_objects.h"
#include "dialogs/base_dialog/not_connected_note.h"
#include "dialogs/component_dialog/bp_res.h"
#include "dialogs/component_dialog/component_objects.h"
#include "dialogs/dialect/text_routines.h"
#include "platform/text/case.h"
#include "shared/text/string_routines.h"
#include "shared/text/translate.h"
#include "shared/ui/message_box/message_dialog.h"

namespace qv::dialogs {

namespace {

void ShowInformation(const std::string& text) {
  qv::ui::MessageDlg(QString::fromStdString(text), qv::ui::TMsgDlgType::mtInformation, {qv::ui::TMsgDlgBtn::mbOK});
}

// Trims the parts but drops none here, because keys and names belong together by position.
std::vector<std::string> TrimmedParts(const std::string& text) {
  std::vector<std::string> parts;
  qv::shared::SplitString(text, ",", parts);
  for (std::string& part : parts) part = TrimBoth(part);
  return parts;
}

}  // namespace

TSelCompDlg::TSelCompDlg(QvApi& api, QWidget* owner) : TQvBaseForm(owner), api_(api) {
  BuildLayout();
  // Only hooked here, so CompTree does not exist yet when the constructor returns.
  OnCreate = [this](TQvBaseForm&) { FormCreate(); };
}

void TSelCompDlg::BuildLayout() {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(542, 358);

  TreePanel = NewPanel("TreePanel", this);
  Panel1 = NewPanel("Panel1", TreePanel);
  pn_toolbar = NewPanel("pn_toolbar", Panel1);
  pn_toolbar->setFixedHeight(29);
  Bt_Add_Folder = new QPushButton(Tr("&New Folder"), pn_toolbar);
  Bt_Add_Folder->setObjectName("Bt_Add_Folder");
  Bt_Add_Folder->setToolTip(Tr("New Folder"));
  // Push buttons in a QDialog are auto-default, so without this Enter could press New Folder.
  Bt_Add_Folder->setAutoDefault(false);
  auto* toolbar_row = new QHBoxLayout(pn_toolbar);
  toolbar_row->setContentsMargins(2, 2, 2, 2);
  toolbar_row->addWidget(Bt_Add_Folder);
  toolbar_row->addStretch(1);
  // Stays hidden until PrepareComponentDialog shows it, which needs save mode and a connection.
  pn_toolbar->setVisible(false);
  pn_comp_tree = NewPanel("pn_comp_tree", Panel1);
  auto* tree_box = new QVBoxLayout(pn_comp_tree);
  tree_box->setContentsMargins(0, 0, 0, 0);
  auto* panel1_column = new QVBoxLayout(Panel1);
  panel1_column->setContentsMargins(0, 0, 0, 0);
  panel1_column->addWidget(pn_toolbar);
  panel1_column->addWidget(pn_comp_tree, 1);
  auto* tree_column = new QVBoxLayout(TreePanel);
  tree_column->setContentsMargins(0, 0, 0, 0);
  tree_column->addWidget(Panel1);

  // The second list names the members this call fills. NamePanel, InfoName, OkBtn and others are
  // used below, so it must run before them.
  BuildBottomPanel(this,
                   {Tr("&Component Name:"), "CompTypePanel", "CompTypeCmb", Tr("Component &Type:"), Tr("Cancel")},
                   {Panel2, Panel6, NamePanel, Label1, InfoName, CompTypePanel, Label2, CompTypeCmb, Panel5, OkBtn,
                    BitBtn2});
  cb_custom = new QCheckBox(NamePanel);
  cb_custom->setObjectName("cb_custom");
  cb_custom->setVisible(false);
  // The cast is unchecked: it relies on the name panel having a horizontal box layout.
  static_cast<QHBoxLayout*>(NamePanel->layout())->addWidget(cb_custom);

  auto* whole = new QVBoxLayout(this);
  whole->setContentsMargins(4, 4, 4, 4);
  whole->addWidget(TreePanel, 1);
  whole->addWidget(Panel2);

  // Fires for setText as well as for typing, so a name written by the tree also updates the
  // buttons.
  connect(InfoName, &QLineEdit::textChanged, this, [this] { InfoNameChange(); });
  // Fires only when the user picks an entry. Code that sets the index must call CompTypeCmbChange
  // itself, as PrepareComponentDialog does.
  connect(CompTypeCmb, &QComboBox::activated, this, [this] { CompTypeCmbChange(); });
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  connect(Bt_Add_Folder, &QPushButton::clicked, this, [this] { bt_add_folderClick(); });

  // Puts the dialog's centre on the screen's: for a free area of 1920 by 1040 at the origin, (959,
  // 519) less (270, 178) gives (689, 341).
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TSelCompDlg::FormCreate() {
  TypeKeys.clear();
  TypeNames.clear();
  CompTree = new TBPCompVTree(pn_comp_tree);
  pn_comp_tree->layout()->addWidget(CompTree);
  CompTree->setFont(pn_comp_tree->font());
  // The tree gets a pointer into the process-wide set, which must outlive it.
  CompTree->SetImages(&BpRes().imgs_comp);
  connect(CompTree, &QTreeWidget::currentItemChanged, this, [this] { TreeChange(); });
  connect(CompTree, &QTreeWidget::itemDoubleClicked, this, [this] { TreeDblClick(); });
  // Every permission the tree asks about is granted. The right to add folders is looked up in
  // PrepareComponentDialog and shows in the state of Bt_Add_Folder.
  CompTree->OnCheckPermission = [](TBPCompVTree&, const std::string&, bool& allowed) { allowed = true; };
  // Keyboard order: the new-folder button, tree, name, check box, type,
  // OK, Cancel.
  setTabOrder(Bt_Add_Folder, CompTree);
  setTabOrder(CompTree, InfoName);
  setTabOrder(InfoName, cb_custom);
  setTabOrder(cb_custom, CompTypeCmb);
  setTabOrder(CompTypeCmb, OkBtn);
  setTabOrder(OkBtn, BitBtn2);
  // The component dialog belongs to no host window.
  SetDialogApplicationWindow(0);
  try {
    connection_ = HeldConnection(api_);
    CompTree->SetConnection(Connection());
  } catch (...) {
    // Without a connection the tree stays empty and nothing is listed.
  }
  // Stands outside the try so that it covers both an exception and a held value without an object.
  if (Connection() == nullptr) AddNotConnectedNote(pn_comp_tree, static_cast<QBoxLayout*>(pn_comp_tree->layout()), 0);
}

// The pointer is borrowed from connection_, so callers must not release it. Null means not
// connected, and callers test for it before they use the object model.
IDispatch* TSelCompDlg::Connection() const { return connection_.IsObject() ? connection_.AsObject() : nullptr; }

void TSelCompDlg::showEvent(QShowEvent* event) {
  TQvBaseForm::showEvent(event);
  // The box takes the focus only when it can be typed in; PrepareComponentDialog makes it writable
  // for saving.
  if (!InfoName->isReadOnly() && InfoName->isEnabled() && InfoName->focusPolicy() != Qt::NoFocus) InfoName->setFocus();
}

void TSelCompDlg::UpdateButtons() {
  // CompTree is still null before FormCreate; that counts as nothing selected.
  const uint8_t kind = CompTree ? CompTree->GetSelectedKind() : kNoNode;
  if (Mode == kOpenMode) {
    OkBtn->setEnabled(kind == kComponent);
    return;
  }
  // When saving, any selected node will do, folder or component, but a name of blanks alone keeps
  // OK disabled.
  OkBtn->setEnabled(!qv::shared::IsBlank(InfoName->text().toStdString()) && kind != kNoNode);
  Bt_Add_Folder->setEnabled(AddFolderAllowed && TBPCompVTree::IsFolderKind(kind));
}

void TSelCompDlg::InfoNameChange() { UpdateButtons(); }

void TSelCompDlg::TreeChange() {
  const bool component = CompTree->GetSelectedKind() == kComponent;
  // When opening, the box mirrors the selection and empties on a folder. When saving, moving to a
  // folder keeps the name already typed.
  if (Mode == kOpenMode)
    InfoName->setText(component ? QString::fromStdString(CompTree->GetSelectedName()) : QString());
  else if (component)
    InfoName->setText(QString::fromStdString(CompTree->GetSelectedName()));
  // Needed although setText can trigger it too: textChanged stays silent when the text is the
  // same, yet the kind of node may have changed.
  UpdateButtons();
}

void TSelCompDlg::TreeDblClick() {
  if (Mode == kOpenMode && CompTree->GetSelectedKind() == kComponent) accept();
}

void TSelCompDlg::SetCompTypeLists(const std::string& keys, const std::string& names) {
  TypeKeys = TrimmedParts(keys);
  for (std::string& key : TypeKeys) {
    // Components without a type are the manual ones.
    if (qv::text::EqualsNoCase(key, "?QV_NO_TYPE_COMPONENT?")) key = "MANUAL";
  }
  TypeNames = TrimmedParts(names);
}

// Keys "WEB,API" with the single name "Web" show "Web", then "API" by its key, then "All
// Components" at index 2.
void TSelCompDlg::FillCompTypeCombo() {
  CompTypeCmb->clear();
  for (std::size_t i = 0; i < TypeKeys.size(); ++i) {
    const bool named = i < TypeNames.size() && !TypeNames[i].empty();
    CompTypeCmb->addItem(QString::fromStdString(named ? TypeNames[i] : TypeKeys[i]));
  }
  if (CompTypeCmb->count() > 1) CompTypeCmb->addItem(Tr("All Components"));
  CompTypeCmb->setCurrentIndex(CompTypeCmb->count() > 0 ? 0 : -1);
  CompTypeCmb->setEnabled(CompTypeCmb->count() > 0);
}

// An empty result stands for all types. With two keys, index 2 ("All Components") lies past the
// last key and gives it; with a single key the index does not matter.
std::string TSelCompDlg::GetSelectedCompType() const {
  if (TypeKeys.empty()) return CompTypeCmb->currentText().toStdString();
  if (TypeKeys.size() == 1) return TypeKeys.front();
  const int index = CompTypeCmb->currentIndex();
  if (index >= 0 && static_cast<std::size_t>(index) < TypeKeys.size()) return TypeKeys[index];
  return {};
}

void TSelCompDlg::CompTypeCmbChange() {
  // One key may hold several script types separated by ";"; "All
  // Components" is every key.
  const std::string selected = GetSelectedCompType();
  // With no keys at all the loop has nothing to add and the condition stays empty.
  const std::vector<std::string> chosen = selected.empty() ? TypeKeys : std::vector<std::string>{selected};
  std::string condition;
  for (const std::string& key : chosen) {
    // For "All Components" over the keys "WEB;API" and "MANUAL" this joins three quoted types with
    // " OR ". Keys without a usable part are skipped, so no stray " OR " appears.
    const std::string part = ScriptTypeCondition(key);
    if (part.empty()) continue;
    if (!condition.empty()) condition += " OR ";
    condition += part;
  }
  std::string text;
  if (IDispatch* connection = Connection()) {
    try {
      // If this fails, the user sees the error and the tree is refreshed with an empty filter
      // text.
      text = ComponentTypeFilterText(connection, condition);
    } catch (const std::exception& error) {
      qv::ui::MessageDlg(QString::fromUtf8(error.what()), qv::ui::TMsgDlgType::mtError, {qv::ui::TMsgDlgBtn::mbOK});
    }
  }
  // Set first, so that the refresh loads the tree with the new filter.
  CompTree->FilterText = text;
  CompTree->RefreshTree();
}

void TSelCompDlg::bt_add_folderClick() { CompTree->AddFolder(); }

void TSelCompDlg::OkBtnClick() {
  if (Mode == kSaveMode) {
    // The checks below work on the trimmed name; the text in the box is not changed.
    const std::string name = TrimBoth(InfoName->text().toStdString());
    if (qv::shared::IsBlank(name)) {
      ShowInformation(qv::shared::Translate("Component name cannot be empty"));
      return;
    }
    if (IDispatch* connection = Connection()) {
      // A check the object model cannot answer does not block saving.
      std::string error;
      bool valid = true;
      try {
        valid = IsComponentNameValid(connection, name, error);
      } catch (...) {
      }
      if (!valid) {
        ShowInformation(qv::shared::IsBlank(error) ? qv::shared::Translate("Illegal component name.") : error);
        return;
      }
      QTreeWidgetItem* folder = CompTree->currentItem();
      // A selected component stands for the folder it lies in, so the name is checked against its
      // siblings.
      if (folder && !TBPCompVTree::IsFolderKind(TBPCompVTree::GetKindOf(folder))) folder = folder->parent();
      bool taken = false;
      if (folder && TBPCompVTree::IsFolderKind(TBPCompVTree::GetKindOf(folder))) {
        // As with the name rule, a lookup that fails leaves `taken` false and does not block
        // saving.
        try {
          taken = LiveComponentNamed(connection, TBPCompVTree::GetIdOf(folder), name);
        } catch (...) {
        }
      }
      if (taken) {
        ShowInformation(qv::shared::TranslateFmt("This folder already contains a component called <%s>", {name}));
        return;
      }
    }
  }
  // The selection is tested again before closing. If it does not fit the mode, such as a folder
  // when opening, the dialog simply stays open.
  const uint8_t kind = CompTree->GetSelectedKind();
  if (Mode == kOpenMode ? kind == kComponent : kind != kNoNode) accept();
}

}  // namespace qv::dialogs
