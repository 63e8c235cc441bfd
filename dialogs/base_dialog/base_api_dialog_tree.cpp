// The dialog's reading of categories, folders and lists, on both roads.
#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QToolButton>
#include <QTreeWidget>
#include <array>

#include "dialogs/base_dialog/base_api_dialog.h"
#include "dialogs/base_dialog/dialog_layout.h"
#include "dialogs/base_dialog/folder_name.h"
#include "dialogs/base_dialog/folder_objects.h"
#include "dialogs/base_dialog/test_query.h"
#include "dialogs/dialect/sql_dialect.h"
#include "dialogs/dialect/text_routines.h"
#include "platform/text/case.h"
#include "shared/text/dbcs.h"
#include "shared/text/string_routines.h"
#include "shared/text/translate.h"
#include "shared/ui/message_box/message_dialog.h"

namespace qv::dialogs {

namespace {

// The order here is the order in the category box, and the first active field supplies the tree
// shown at the start.
constexpr std::array<const char*, 7> kCategoryFields{"TS_SUBJECT",    "TS_USER_HR_01", "TS_USER_HR_02",
                                                     "TS_USER_HR_03", "TS_USER_HR_04", "TS_USER_HR_05",
                                                     "TS_USER_HR_06"};

// Whether the flat API calls a category field active. Up to 920 it hands
// out the field table's own letter ("Y"); above 920 it reads the object
// model's flag and answers the boolean as text ("True"). Taking only "Y"
// left the category box empty on those servers.
bool IsActiveFieldAnswer(const std::string& answer) { return answer == "Y" || answer == "True"; }

void ShowMessage(const std::string& text, qv::ui::TMsgDlgType type) {
  qv::ui::MessageDlg(QString::fromStdString(text), type, {qv::ui::TMsgDlgBtn::mbOK});
}

}  // namespace

// Each active field adds one entry to the box and one to categories_, so an index in the box is
// also an index into categories_. Keep the two in step; the category functions rely on it.
void TBaseQvApiUIDlg::LoadCategories() {
  BusyCursor busy;
  CategoryCmb->clear();
  categories_.clear();
  // The property buffer holds the longest answer the export gives.
  std::vector<char> property(1023, '\0');
  for (const char* field : kCategoryFields) {
    // Only this call raises on failure. The results of the root and label calls below are not
    // checked, so a failure there does not end the loading.
    CheckDialogResult(api_.QvAPI_GetFieldProperty(field, "SF_IS_ACTIVE", property.data()));
    if (!IsActiveFieldAnswer(property.data())) continue;
    THRFieldInfo info{field, 0};
    api_.QvAPI_GetCategoryTreeRoot(field, &info.RootId);
    // Wipes the previous answer so that its "Y" or "True" cannot be taken for a label.
    property.assign(property.size(), '\0');
    api_.QvAPI_GetFieldProperty(field, "SF_USER_LABEL", property.data());
    CategoryCmb->addItem(QString::fromStdString(property.data()));
    categories_.push_back(info);
  }
  // With no active category the tree shows the subject tree's usual root.
  ShowCategoryRoot(categories_.empty() ? 2 : categories_.front().RootId);
  // With one category or none there is nothing to choose.
  CategoryCmb->setEnabled(CategoryCmb->count() > 1);
}

void TBaseQvApiUIDlg::ClearTree() {
  // The former value is put back at the end, not simply true, because FormCreate calls down to
  // here with the flag already off and needs it to stay off.
  const bool attached = std::exchange(tree_change_attached_, false);
  TreeView->clear();
  root_node_ = nullptr;
  tree_change_attached_ = attached;
}

// The expand button shows before anyone knows whether there are children; LoadChildren settles
// that later. With a null parent the node belongs to nobody yet, and the caller must add it to the
// tree.
QTreeWidgetItem* TBaseQvApiUIDlg::AddFolderNode(QTreeWidgetItem* parent, int32_t id, const std::string& name) {
  auto* node = new TTreeNode({id, name, kFolderNode, false, false});
  node->setText(0, QString::fromStdString(name));
  node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  if (parent) parent->addChild(node);
  return node;
}

void TBaseQvApiUIDlg::ShowCategoryRoot(int32_t root_id) {
  BusyCursor busy;
  // Choosing the category already shown keeps the open folders and the selection.
  if (TreeView->topLevelItemCount() > 0 && root_node_ && NodeInfo(root_node_)->Id == root_id) return;
  ClearTree();
  std::fill(AnswerBuffer.begin(), AnswerBuffer.end(), '\0');
  // The buffer gets its size in FormCreate, so the root cannot be read before that has run.
  CheckDialogResult(api_.QvAPI_TreeGetNodeAttribute(root_id, 0, AnswerBuffer.data()));
  AnswerBuffer.back() = '\0';
  root_node_ = AddFolderNode(nullptr, root_id, AnswerBuffer.data());
  TreeView->addTopLevelItem(root_node_);
  // Children are read before the root opens, so the itemExpanded signal that follows finds them
  // loaded and reads nothing. A root without children stays closed.
  LoadChildren(root_node_);
  root_node_->setExpanded(root_node_->childCount() > 0);
}

// Reads a folder's children at most once. Both roads mark the folder as loaded even when reading
// fails; the object model road then swallows the error, while the flat API road passes it to the
// caller.
void TBaseQvApiUIDlg::LoadChildren(QTreeWidgetItem* node) {
  TTreeNodeInfo* info = NodeInfo(node);
  if (info == nullptr || info->ChildrenLoaded) return;
  BusyCursor busy;
  if (server_version_ >= kObjectModelVersion) {
    try {
      if (IDispatch* connection = Connection()) {
        // The whole list is fetched before the first node is added, so a failure while reading
        // leaves no partial set of children.
        const std::vector<FolderEntry> children = FolderChildren(connection, info->Id);
        for (const FolderEntry& child : children) AddFolderNode(node, child.id, child.name);
      }
    } catch (...) {
      // The folder stays without children and is not read again.
    }
    info->ChildrenLoaded = true;
  } else {
    // Marks the folder on every way out, exceptions included. If the third of five children fails,
    // two are already in the tree, and a second reading would add them again.
    struct MarkLoaded {
      TTreeNodeInfo* info;
      ~MarkLoaded() { info->ChildrenLoaded = true; }
    } mark{info};
    int32_t count = 0;
    CheckDialogResult(api_.QvAPI_TreeGetNumberOfChildren(info->Id, &count));
    std::array<char, 255> name{};
    for (int32_t i = 0; i < count; ++i) {
      int32_t child = 0;
      CheckDialogResult(api_.QvAPI_TreeGetChild(info->Id, i, &child));
      name.fill('\0');
      CheckDialogResult(api_.QvAPI_TreeGetNodeAttribute(child, 0, name.data()));
      // Ends the text inside the 255 bytes even if the name fills them all.
      name.back() = '\0';
      AddFolderNode(node, child, name.data());
    }
  }
  node->setChildIndicatorPolicy(node->childCount() > 0 ? QTreeWidgetItem::ShowIndicator
                                                        : QTreeWidgetItem::DontShowIndicator);
}

// Runs from a Qt signal, through which an exception must not pass, so the error is shown here and
// the folder closed. A later attempt finds the folder marked as loaded and reads nothing.
void TBaseQvApiUIDlg::OnExpanding(QTreeWidgetItem* node) {
  try {
    LoadChildren(node);
  } catch (const std::exception& error) {
    node->setExpanded(false);
    ShowMessage(error.what(), qv::ui::TMsgDlgType::mtError);
    return;
  }
  // The button was offered before the children were known; a folder that turns out empty closes
  // again.
  if (node->childCount() == 0) node->setExpanded(false);
}

void TBaseQvApiUIDlg::CategoryCmbChange() {
  const int index = CategoryCmb->currentIndex();
  if (index < 0 || index >= static_cast<int>(categories_.size())) return;
  ShowCategoryRoot(categories_[index].RootId);
}

// Compares without regard to case. When no active category has this field, the current category
// and tree stay as they are.
void TBaseQvApiUIDlg::SelectCategoryByField(const std::string& field) {
  for (std::size_t i = 0; i < categories_.size(); ++i) {
    if (!qv::text::EqualsNoCase(categories_[i].FieldName, field)) continue;
    CategoryCmb->setCurrentIndex(static_cast<int>(i));
    CategoryCmbChange();
    return;
  }
}

std::string TBaseQvApiUIDlg::GetCategoryField() const {
  const int index = CategoryCmb->currentIndex();
  if (index < 0 || index >= static_cast<int>(categories_.size())) return "TS_SUBJECT";
  return categories_[index].FieldName;
}

// Climbs from the selected node to the root and puts each name in front: a test selected in folder
// Login below Alpha gives "Subject\Alpha\Login" if the root is named Subject. The test's own name
// is left out.
std::string TBaseQvApiUIDlg::GetSelectedPath() const {
  QTreeWidgetItem* node = TreeView->currentItem();
  if (node == nullptr) return {};
  if (auto* info = NodeInfo(node); info && info->Kind == kTestNode && node->parent()) node = node->parent();
  std::string path;
  for (; node != nullptr; node = node->parent())
    path = path.empty() ? node->text(0).toStdString() : node->text(0).toStdString() + "\\" + path;
  return path;
}

void TBaseQvApiUIDlg::ExpandPath(const std::string& path) {
  if (TreeView->topLevelItemCount() == 0 || root_node_ == nullptr) return;
  // Held off during the walk so that the list is filled once, by the call at the end, and not
  // again by setCurrentItem.
  tree_change_attached_ = false;
  std::vector<std::string> parts;
  qv::shared::SplitString(path, "\\", parts);
  QTreeWidgetItem* current = root_node_;
  try {
    current->setExpanded(true);
    // Starts at 1 because part 0 stands for the root and is not compared. For "Subject\A\B" it
    // looks for A below the root, then B below A; names must match exactly, case included.
    for (std::size_t i = 1; i < parts.size() && current != nullptr; ++i) {
      QTreeWidgetItem* next = nullptr;
      for (int c = 0; c < current->childCount() && next == nullptr; ++c)
        if (current->child(c)->text(0).toStdString() == parts[i]) next = current->child(c);
      current = next;
      // Opening the folder loads its children at once through OnExpanding, so the next round can
      // search them.
      if (current) current->setExpanded(true);
    }
  } catch (...) {
    current = nullptr;
  }
  // When a part of the path is not found, the selection stays where it was, though the folders
  // opened on the way remain open.
  if (current) {
    TreeView->setCurrentItem(current);
    TreeView->setFocus();
  }
  tree_change_attached_ = true;
  try {
    TreeViewChange(TreeView->currentItem());
  } catch (...) {
    // A failed fill of the list after a path is not the caller's failure.
  }
}

int TBaseQvApiUIDlg::GetDatabaseKind() {
  // Asks the server only while the kind is unknown and keeps the answer for later calls. It
  // overwrites AnswerBuffer, so copy what you still need from there first.
  if (DatabaseKind == kDialectUnknown) {
    std::fill(AnswerBuffer.begin(), AnswerBuffer.end(), '\0');
    CheckDialogResult(api_.QvAPI_GetSessionProperties(AnswerBuffer.data()));
    AnswerBuffer.back() = '\0';
    qv::shared::TQvFileRec record(false);
    record.OpenString(AnswerBuffer.data());
    if (record.ReadRecord()) DatabaseKind = GetSqlDialect(record.GetAttr("dbtype"));
  }
  return DatabaseKind;
}

// Gives an empty string when no node is selected, which FillItemsByQuery takes as nothing to do.
// Tests in no folder need a query of their own, built from the path of the category's root.
std::string TBaseQvApiUIDlg::BuildTestQuery() {
  TTreeNodeInfo* info = NodeInfo(TreeView->currentItem());
  if (info == nullptr) return {};
  std::string sql;
  if (info->Id == kUnattachedFolderId) {
    const int index = CategoryCmb->currentIndex();
    const int32_t root = index >= 0 && index < static_cast<int>(categories_.size()) ? categories_[index].RootId : 2;
    QueryRecordCount = -1;
    // Passes the buffer's capacity in, since this short answer is read in one call, unlike the
    // list in FillItemsByQuery.
    AnswerSize = static_cast<int32_t>(AnswerBuffer.size());
    std::fill(AnswerBuffer.begin(), AnswerBuffer.end(), '\0');
    CheckDialogResult(api_.QvAPI_RunQuery(RootPathQuery(root).c_str(), &QueryRecordCount, 0, nullptr,
                                          AnswerBuffer.data(), &AnswerSize, nullptr));
    AnswerBuffer.back() = '\0';
    qv::shared::TQvFileRec record(false);
    record.OpenString(AnswerBuffer.data());
    std::string root_path;
    // Copied into a string of its own, because GetDatabaseKind below may refill AnswerBuffer.
    if (record.ReadRecord() && record.AttrCount() > 0) root_path = std::string(record.ValueAt(0));
    sql = UnattachedTestsQuery(SelectColumns, GetCategoryField(), root_path, GetDatabaseKind());
  } else {
    sql = FolderTestsQuery(SelectColumns, GetCategoryField(), info->Id);
  }
  // With no types offered neither branch applies, and the query takes tests of every type.
  if (IsSingleTypeFilter())
    sql += TypeFilter({GetSelectedTypeKey()});
  else if (IsAllTypesFilter())
    sql += TypeFilter(TypeKeys);
  return sql + std::string(kTestOrder);
}

void TBaseQvApiUIDlg::FillItems() {
  if (server_version_ < kObjectModelVersion)
    FillItemsByQuery();
  else
    FillItemsByObjects();
}

void TBaseQvApiUIDlg::FillItemsByQuery() {
  // Built before BeginFill, so an error while building the query, or no selected node, leaves the
  // list as it was.
  const std::string sql = BuildTestQuery();
  if (sql.empty()) return;
  BeginFill();
  // Calls EndFill on every way out, including the exceptions of CheckDialogResult, so that each
  // BeginFill gets its counterpart.
  struct EndAlways {
    TBaseQvApiUIDlg* dialog;
    ~EndAlways() { dialog->EndFill(); }
  } end{this};
  QueryRecordCount = -1;
  AnswerSize = 0;
  // The first call runs the query without a buffer and learns the size; the second, without SQL
  // text, fetches the data of that same query.
  CheckDialogResult(api_.QvAPI_RunQuery(sql.c_str(), &QueryRecordCount, 0, nullptr, nullptr, &AnswerSize, nullptr));
  if (AnswerSize <= 0) return;
  std::vector<char> data(static_cast<std::size_t>(AnswerSize) + 1, '\0');
  CheckDialogResult(api_.QvAPI_RunQuery(nullptr, &QueryRecordCount, 0, nullptr, data.data(), &AnswerSize, nullptr));
  // Keeps the end mark inside the buffer whatever size the second call reports. With 100 bytes
  // announced the buffer has 101: an answer of 120 is cut to index 100, and a negative one becomes
  // 0.
  data[std::min<std::size_t>(static_cast<std::size_t>(std::max<int32_t>(AnswerSize, 0)), data.size() - 1)] = '\0';
  qv::shared::TQvFileRec record(false);
  record.OpenString(data.data());
  while (record.ReadRecord()) AddRecordItem(record);
}

void TBaseQvApiUIDlg::FillItemsByObjects() {
  TTreeNodeInfo* info = NodeInfo(TreeView->currentItem());
  if (info == nullptr) return;
  BeginFill();
  try {
    std::vector<std::string> keys;
    if (IsSingleTypeFilter())
      keys.push_back(GetSelectedTypeKey());
    else if (IsAllTypesFilter())
      keys = TypeKeys;
    if (IDispatch* connection = Connection())
      ForEachFolderTest(connection, info->Id, keys, [this](IDispatch* test) { AddObjectItem(test); });
  } catch (const std::exception& error) {
    ShowMessage(error.what(), qv::ui::TMsgDlgType::mtError);
  }
  EndFill();
}

int TBaseQvApiUIDlg::GetLockState(IDispatch* item) {
  IDispatch* connection = Connection();
  if (item == nullptr || connection == nullptr) return 4;
  return ItemLockState(item, connection);
}

// Asks again until the name is usable or the user cancels, so an empty result means cancelled and
// nothing else. The backslash is refused because it separates the folders in the paths of
// GetSelectedPath and ExpandPath.
std::string TBaseQvApiUIDlg::AskFolderName() {
  for (;;) {
    bool ok = false;
    const QString answer = QInputDialog::getText(this, QString::fromStdString(qv::shared::Translate("New Folder")),
                                                 QString::fromStdString(qv::shared::Translate("Folder Name :")),
                                                 QLineEdit::Normal, QString(), &ok);
    if (!ok) return {};
    std::string name = answer.toStdString();
    if (qv::shared::IsBlank(name)) {
      ShowMessage(qv::shared::Translate("Folder name should not be empty"), qv::ui::TMsgDlgType::mtInformation);
    } else if (name.find_first_of("\\^") != std::string::npos) {
      ShowMessage(qv::shared::Translate("Folder name cannot contain \"\\,^\""), qv::ui::TMsgDlgType::mtInformation);
      // Emptied so that the check at the end of the loop fails and the question comes again.
      name.clear();
    }
    name = TrimBoth(name);
    if (!qv::shared::IsBlank(name)) return name;
  }
}

// Places the node before the first folder with a greater name, ignoring case, or before the first
// node that is no folder, so folders stay ahead of tests. "Beta" among "Alpha", "gamma" and a test
// goes to position 1.
void TBaseQvApiUIDlg::InsertFolderSorted(QTreeWidgetItem* parent, QTreeWidgetItem* node) {
  int position = parent->childCount();
  for (int i = 0; i < parent->childCount(); ++i) {
    TTreeNodeInfo* child = NodeInfo(parent->child(i));
    if (child == nullptr || child->Kind != kFolderNode ||
        qv::text::CompareNoCase(parent->child(i)->text(0).toStdString(), node->text(0).toStdString()) > 0) {
      position = i;
      break;
    }
  }
  parent->insertChild(position, node);
}

void TBaseQvApiUIDlg::bt_add_subjClick() {
  QTreeWidgetItem* selected = TreeView->currentItem();
  TTreeNodeInfo* info = NodeInfo(selected);
  IDispatch* connection = Connection();
  if (info == nullptr || info->Kind != kFolderNode || connection == nullptr) return;
  std::string name = AskFolderName();
  if (name.empty()) return;
  // Cut before the search for duplicates, so that the comparison uses the name that will be sent.
  name = CutFolderName(name, server_version_);
  BusyCursor busy;
  // The folder may never have been opened. Without this its existing children would escape the
  // duplicate check, and a later loading would add the new folder a second time.
  LoadChildren(selected);
  for (int i = 0; i < selected->childCount(); ++i) {
    TTreeNodeInfo* child = NodeInfo(selected->child(i));
    if (child && child->Kind == kFolderNode && qv::text::EqualsNoCase(selected->child(i)->text(0).toStdString(), name)) {
      ShowMessage(qv::shared::TranslateFmt("This folder already contains a folder called <%s>", {name}),
                  qv::ui::TMsgDlgType::mtError);
      return;
    }
  }
  FolderEntry added;
  try {
    added = AddChildFolder(connection, info->Id, name);
  } catch (const std::exception& error) {
    ShowMessage(error.what(), qv::ui::TMsgDlgType::mtError);
    return;
  }
  // Id and name come from the answer of AddChildFolder, not from what the user typed.
  auto* node = new TTreeNode({added.id, added.name, kFolderNode, false, false});
  node->setText(0, QString::fromStdString(added.name));
  node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  tree_change_attached_ = false;
  InsertFolderSorted(selected, node);
  tree_change_attached_ = true;
  // Done with the flag on again, so the selection moves to the new folder and the subclass is told
  // of it exactly once.
  TreeView->setCurrentItem(node);
}

bool TBaseQvApiUIDlg::OfferNewFolder() {
  IDispatch* connection = Connection();
  if (connection == nullptr) return false;
  bt_add_subj->setVisible(true);
  bool allowed = false;
  try {
    allowed = UserMayDo(connection, "ac_add_folder");
  } catch (...) {
    allowed = false;
  }
  TTreeNodeInfo* info = NodeInfo(TreeView->currentItem());
  // Judged by the selection at the time of the call, so call again when the selection changes. The
  // returned right does not depend on the selection.
  bt_add_subj->setEnabled(allowed && info != nullptr && info->Kind == kFolderNode);
  return allowed;
}

}  // namespace qv::dialogs
