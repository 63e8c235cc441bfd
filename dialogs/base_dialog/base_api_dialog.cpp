/*
 * Puts the common dialog together and drives it: the constructor builds the controls and connects
 * their signals, and FormCreate then reads connection, version and categories and shows the first
 * tree. From there the user's actions arrive as signals; a tree selection goes through
 * TreeViewChange to the subclass, a list selection fills the name box, and the name box decides
 * whether OK is enabled. The flag tree_change_attached_ holds tree selection signals back while
 * code rebuilds or walks the tree. TypeKeys and the type box share one index, on which the type
 * filter functions rest.
 */
#include "dialogs/base_dialog/base_api_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/base_dialog/bottom_panel.h"
#include "dialogs/base_dialog/dialog_images.h"
#include "dialogs/base_dialog/dialog_layout.h"
#include "dialogs/base_dialog/folder_objects.h"
#include "dialogs/dialect/text_routines.h"
#include "shared/text/exception.h"
#include "shared/text/string_routines.h"
#include "shared/text/translate.h"

namespace qv::dialogs {

// The controls must exist before ConnectHandlers uses their pointers. No subclass operation may
// run from here, because virtual calls in a base constructor do not reach the subclass; that work
// waits for FormCreate.
TBaseQvApiUIDlg::TBaseQvApiUIDlg(QvApi& api, QWidget* parent)
    : QDialog(parent), api_(api), ltree_imgsl(16, 16, this), state_imgs(8, 16, this) {
  FillTreeAndTestImages(ltree_imgsl);
  FillStateImages(state_imgs);
  BuildLayout();
  ConnectHandlers();
}

TBaseQvApiUIDlg::~TBaseQvApiUIDlg() = default;

void TBaseQvApiUIDlg::BuildLayout() {
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
  setSizeGripEnabled(true);
  resize(542, 362);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(4);
  Splitter1->setChildrenCollapsible(false);

  TreePanel = NewPanel("TreePanel", Splitter1);
  TreePanel->setMinimumWidth(120);
  Panel4 = NewPanel("Panel4", TreePanel);
  CategoryCmb = new QComboBox(Panel4);
  CategoryCmb->setObjectName("CategoryCmb");
  Label3 = NewCaption("Label3", "&" + Tr("Category :"), CategoryCmb, Panel4);
  bt_add_subj = new QToolButton(Panel4);
  bt_add_subj->setObjectName("bt_add_subj");
  bt_add_subj->setToolTip(Tr("New Folder"));
  bt_add_subj->setText("+");
  // Stays hidden until a subclass calls OfferNewFolder with a connection held.
  bt_add_subj->setVisible(false);
  auto* category_row = new QHBoxLayout(Panel4);
  category_row->setContentsMargins(2, 2, 2, 2);
  category_row->addWidget(Label3);
  category_row->addWidget(CategoryCmb, 1);
  category_row->addWidget(bt_add_subj);
  TreeView = new QTreeWidget(TreePanel);
  TreeView->setObjectName("TreeView");
  TreeView->setHeaderHidden(true);
  TreeView->setIndentation(19);
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* tree_column = new QVBoxLayout(TreePanel);
  tree_column->setContentsMargins(0, 0, 0, 0);
  tree_column->addWidget(Panel4);
  tree_column->addWidget(TreeView, 1);

  Panel3 = NewPanel("Panel3", Splitter1);
  Panel7 = NewPanel("Panel7", Panel3);
  FSPanel = NewPanel("FSPanel", Panel7);
  BitBtn1 = new QPushButton(Tr("File System..."), FSPanel);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setAutoDefault(false);
  auto* fs_row = new QHBoxLayout(FSPanel);
  fs_row->setContentsMargins(0, 0, 0, 0);
  fs_row->addWidget(BitBtn1);
  auto* top_row = new QHBoxLayout(Panel7);
  top_row->setContentsMargins(2, 2, 2, 2);
  top_row->addStretch(1);
  top_row->addWidget(FSPanel);
  InfoLV = new QTreeWidget(Panel3);
  InfoLV->setObjectName("InfoLV");
  InfoLV->setRootIsDecorated(false);
  InfoLV->setItemsExpandable(false);
  InfoLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
  InfoLV->setSelectionMode(QAbstractItemView::SingleSelection);
  InfoLV->header()->setSectionsClickable(true);
  auto* list_column = new QVBoxLayout(Panel3);
  list_column->setContentsMargins(0, 0, 0, 0);
  list_column->addWidget(Panel7);
  list_column->addWidget(InfoLV, 1);
  // The two widths and the 4-pixel handle add up to the dialog's starting width: 201 + 4 + 337 =
  // 542.
  Splitter1->setSizes({201, 337});

  // Sets the pointers of the lower controls, which have no value before this call, so it must come
  // before the layout, the tab order and ConnectHandlers use them.
  BuildBottomPanel(this, {"&" + Tr("Test Name:"), "TestTypePanel", "TestTypeCmb", "&" + Tr("Test Type:"), Tr("Close")},
                   {Panel2, Panel6, NamePanel, Label1, InfoName, TestTypePanel, Label2, TestTypeCmb, Panel5, OkBtn,
                    BitBtn2});

  auto* whole = new QVBoxLayout(this);
  whole->setContentsMargins(4, 4, 4, 4);
  whole->addWidget(Splitter1, 1);
  whole->addWidget(Panel2);

  // Keyboard order: category, tree, list, the file-system button, name,
  // type, OK, Close.
  setTabOrder(CategoryCmb, TreeView);
  setTabOrder(TreeView, InfoLV);
  setTabOrder(InfoLV, BitBtn1);
  setTabOrder(BitBtn1, InfoName);
  setTabOrder(InfoName, TestTypeCmb);
  setTabOrder(TestTypeCmb, OkBtn);
  setTabOrder(OkBtn, BitBtn2);
  bt_add_subj->setFocusPolicy(Qt::TabFocus);

  // Centres the dialog on the area that task bars leave free. With 1920 x 1040 available the
  // centre is (959, 519), the dialog's own is (270, 180), and the top left corner goes to (689,
  // 339).
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TBaseQvApiUIDlg::ConnectHandlers() {
  // While the flag is off, clearing or filling the tree moves the current item without making the
  // subclass fill its list for each step.
  connect(TreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
    if (tree_change_attached_) TreeViewChange(current);
  });
  connect(TreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { OnExpanding(node); });
  connect(InfoLV, &QTreeWidget::currentItemChanged, this, [this] { InfoLVChange(); });
  connect(InfoLV, &QTreeWidget::itemDoubleClicked, this, [this] { InfoLVDblClick(); });
  connect(InfoLV->header(), &QHeaderView::sectionClicked, this, [this](int column) { InfoLVColumnClick(column); });
  connect(InfoName, &QLineEdit::textChanged, this, [this] { InfoNameChange(); });
  // The signal activated comes only from a choice by the user, not from setCurrentIndex, so code
  // that sets either combo box must call the change handler itself, as SelectCategoryByField does.
  connect(TestTypeCmb, &QComboBox::activated, this, [this] { TestTypeCmbChange(); });
  connect(CategoryCmb, &QComboBox::activated, this, [this] { CategoryCmbChange(); });
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  // Result 4 lets the caller tell the file-system button from OK (1) and Close (0).
  connect(BitBtn1, &QPushButton::clicked, this, [this] { done(4); });
  connect(bt_add_subj, &QToolButton::clicked, this, [this] { bt_add_subjClick(); });
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    // The tree keeps at least 120 pixels and at most three quarters of the
    // dialog.
    const int most = width() * 3 / 4;
    // At a width of 542 the tree may take 542 * 3 / 4 = 406 pixels, which leaves 136 for the list;
    // a wider drag is set back to that split.
    if (TreePanel->width() > most) Splitter1->setSizes({most, width() - most});
  });
}

// The item's type tag is checked before the cast, so a null or plain item gives null instead of a
// wrong cast. The pointer leads into the node and is valid only as long as the node lives.
TTreeNodeInfo* TBaseQvApiUIDlg::NodeInfo(QTreeWidgetItem* node) {
  if (node == nullptr || node->type() != TTreeNode::kType) return nullptr;
  return &static_cast<TTreeNode*>(node)->Info();
}

// Null when the held value is no object; callers test for that before they use the object model.
IDispatch* TBaseQvApiUIDlg::Connection() const {
  return connection_.IsObject() ? connection_.AsObject() : nullptr;
}

// Connection and server version are read before LoadCategories, because loading the root's
// children already chooses between the flat API and the object model by them.
void TBaseQvApiUIDlg::FormCreate() {
  AnswerBuffer.assign(2048, '\0');
  AnswerSize = 0;
  QueryRecordCount = -1;
  TypeKeys.clear();
  TypeNames.clear();
  root_node_ = nullptr;
  connection_ = HeldConnection(api_);
  server_version_ = api_.GetQvVersion();
  int32_t supported = 0;
  // A failed call counts as no version control; it does not stop the dialog from opening.
  version_control_on_ = api_.QvAPI_IsVersionControlSupported("", "", &supported) == 0 && supported != 0;
  tree_change_attached_ = false;
  try {
    LoadCategories();
    if (CategoryCmb->count() > 0) CategoryCmb->setCurrentIndex(0);
  } catch (...) {
    // The flag is restored on the failure path too; otherwise the tree would ignore selections for
    // the rest of the dialog's life.
    tree_change_attached_ = true;
    throw;
  }
  tree_change_attached_ = true;
  // Runs with the flag on again. If the subject category's root is already the one shown,
  // ShowCategoryRoot returns at once and the tree is not read twice.
  SelectCategoryByField("TS_SUBJECT");
  SortColumn = 0;
  SortDirection = 1;
  DatabaseKind = 4;
}

// The last byte is set to zero after the call, so the text ends inside the buffer even when the
// message fills it.
void TBaseQvApiUIDlg::CheckDialogResult(int32_t code) {
  if (code == 0) return;
  std::vector<char> buffer(5001, '\0');
  api_.QvAPI_GetStackErrorString(buffer.data());
  buffer.back() = '\0';
  const std::string text = buffer.data();
  throw qv::shared::Exception(text.empty() ? qv::shared::Translate("Internal error") : text);
}

void TBaseQvApiUIDlg::SetTypeLists(const std::string& keys, const std::string& names) {
  TypeKeys.clear();
  TypeNames.clear();
  std::vector<std::string> parts;
  qv::shared::SplitString(keys, ",", parts);
  for (const std::string& part : parts) {
    std::string key = TrimBoth(part);
    if (!key.empty()) TypeKeys.push_back(std::move(key));
  }
  qv::shared::SplitString(names, ",", parts);
  // A blank name is kept as a placeholder, since FillTypeCombo pairs key and name by index and
  // shows the key where the name is blank.
  for (const std::string& part : parts) TypeNames.push_back(TrimBoth(part));
}

void TBaseQvApiUIDlg::FillTypeCombo() {
  TestTypeCmb->clear();
  for (std::size_t i = 0; i < TypeKeys.size(); ++i) {
    const std::string& shown = i < TypeNames.size() && !TypeNames[i].empty() ? TypeNames[i] : TypeKeys[i];
    TestTypeCmb->addItem(QString::fromStdString(shown));
  }
  // Added last so that its index equals TypeKeys.size(): with two types the entries 0 and 1 are
  // the types and 2 is all of them. A single type gets no such entry.
  if (TestTypeCmb->count() > 1) TestTypeCmb->addItem(Tr("All tests"));
  TestTypeCmb->setCurrentIndex(TestTypeCmb->count() > 0 ? 0 : -1);
  if (TestTypeCmb->count() == 0) TestTypePanel->setVisible(false);
  TestTypeCmb->setEnabled(TestTypeCmb->count() > 0);
}

void TBaseQvApiUIDlg::KeepTypePanelWithoutTypes() {
  // Asks isHidden, not isVisible, because before the dialog is shown no child is visible, though
  // only some were hidden on purpose. Call it after FillTypeCombo, which does the hiding.
  if (!TestTypePanel->isHidden()) return;
  TestTypePanel->setVisible(true);
  TestTypeCmb->setVisible(false);
  Label2->setVisible(false);
}

// Without keys the box's own text is the answer; with one key that key, whatever the index. Among
// several keys, "All tests" or no choice gives an empty string, so test IsAllTypesFilter first.
std::string TBaseQvApiUIDlg::GetSelectedTypeKey() const {
  if (TypeKeys.empty()) return TestTypeCmb->currentText().toStdString();
  if (TypeKeys.size() == 1) return TypeKeys.front();
  const int index = TestTypeCmb->currentIndex();
  if (index >= 0 && index < static_cast<int>(TypeKeys.size())) return TypeKeys[index];
  return {};
}

bool TBaseQvApiUIDlg::IsSingleTypeFilter() const {
  const int index = TestTypeCmb->currentIndex();
  return index >= 0 && index < static_cast<int>(TypeKeys.size());
}

bool TBaseQvApiUIDlg::IsAllTypesFilter() const {
  return TypeKeys.size() > 1 && TestTypeCmb->currentIndex() == static_cast<int>(TypeKeys.size());
}

// A selected test gives way to its folder first, as the rebuild may delete the leaf. The folder
// pointer is used again afterwards, so RebuildForTypeChange has to leave the folder nodes alive.
void TBaseQvApiUIDlg::TestTypeCmbChange() {
  QTreeWidgetItem* selected = TreeView->currentItem();
  if (auto* info = NodeInfo(selected); info && info->Kind == kTestNode && selected->parent()) {
    selected = selected->parent();
    TreeView->setCurrentItem(selected);
  }
  // Remembered before the rebuild, which may close the folder.
  const bool expanded = selected && selected->isExpanded();
  RebuildForTypeChange();
  if (expanded) OpenFolderItems(selected);
  TreeViewChange(nullptr);
}

void TBaseQvApiUIDlg::TreeViewChange(QTreeWidgetItem* node) { SelectionChanged(TreeView, node); }

void TBaseQvApiUIDlg::InfoLVChange() {
  QTreeWidgetItem* entry = InfoLV->currentItem();
  // With no entry the name becomes empty, and the resulting textChanged signal disables OK through
  // InfoNameChange.
  InfoName->setText(entry ? entry->text(0) : QString());
}

void TBaseQvApiUIDlg::InfoLVDblClick() {
  if (OkBtn->isEnabled()) OkBtnClick();
}

void TBaseQvApiUIDlg::InfoLVColumnClick(int column) {
  // From column 0 ascending, a click on 0 turns the direction to -1; a click on column 2 then
  // starts ascending again.
  if (column == SortColumn) {
    SortDirection = -SortDirection;
  } else {
    SortColumn = column;
    SortDirection = 1;
  }
  SortItems();
}

void TBaseQvApiUIDlg::InfoNameChange() { OkBtn->setEnabled(!qv::shared::IsBlank(InfoName->text().toStdString())); }

void TBaseQvApiUIDlg::OkBtnClick() { accept(); }

int TBaseQvApiUIDlg::SelectedTypeIndex() const { return TestTypeCmb->currentIndex(); }
std::string TBaseQvApiUIDlg::NameText() const { return InfoName->text().toStdString(); }

// The current entry can be deselected, and then it counts as none; `id` is left untouched in that
// case.
bool TBaseQvApiUIDlg::SelectedListId(int32_t& id) const {
  QTreeWidgetItem* entry = InfoLV->currentItem();
  if (entry == nullptr || !entry->isSelected()) return false;
  id = entry->data(0, Qt::UserRole).toInt();
  return true;
}

void TBaseQvApiUIDlg::SortListBy(const std::function<bool(QTreeWidgetItem*, QTreeWidgetItem*)>& less) {
  std::vector<QTreeWidgetItem*> entries;
  QTreeWidgetItem* current = InfoLV->currentItem();
  while (InfoLV->topLevelItemCount() > 0) entries.push_back(InfoLV->takeTopLevelItem(0));
  // `less` must be a strict order. For a descending sort swap its arguments; negating the result
  // would call equal entries less than each other, which std::stable_sort does not allow.
  std::stable_sort(entries.begin(), entries.end(), less);
  for (QTreeWidgetItem* entry : entries) InfoLV->addTopLevelItem(entry);
  // Taking the entries out moves the current item along, and InfoLVChange rewrites the name box
  // each time; this brings back the entry and its name.
  if (current) InfoLV->setCurrentItem(current);
}

}  // namespace qv::dialogs
