/*
 * Shows component folders and components in a tree that is filled as it opens. RebuildTree adds
 * just the top folder and expands it; expanding emits itemExpanded, which runs Expand, and that
 * reads the folder's children through the connection and adds their nodes. SelectPath leans on
 * this by opening each folder on its way, so that the next level exists before it is searched.
 * Nodes do not survive a rebuild, so RefreshTree finds its place again by path and name.
 * SetConnection has to come first, since nothing is read without a connection.
 */
#include "dialogs/component_dialog/bp_comp_vtree.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <exception>
#include <vector>

#include "dialogs/base_dialog/dialog_images.h"
#include "dialogs/base_dialog/dialog_layout.h"
#include "dialogs/component_dialog/component_image.h"
#include "dialogs/component_dialog/component_objects.h"
#include "dialogs/dialect/text_routines.h"
#include "platform/text/case.h"
#include "shared/text/string_routines.h"
#include "shared/text/translate.h"
#include "shared/ui/message_box/message_dialog.h"

namespace qv::dialogs {

namespace {

class TCompNode : public QTreeWidgetItem {
 public:
  explicit TCompNode(TNodeData data) : QTreeWidgetItem(kType), data_(data) {}
  // Sets these items apart from plain ones: DataOf compares the type before its static_cast and
  // answers null for anything else.
  static constexpr int kType = QTreeWidgetItem::UserType + 7;
  TNodeData& Data() { return data_; }

 private:
  TNodeData data_;
};

void ShowError(const char* text) {
  qv::ui::MessageDlg(QString::fromUtf8(text), qv::ui::TMsgDlgType::mtError, {qv::ui::TMsgDlgBtn::mbOK});
}

void ShowInformation(const std::string& text) {
  qv::ui::MessageDlg(QString::fromStdString(text), qv::ui::TMsgDlgType::mtInformation, {qv::ui::TMsgDlgBtn::mbOK});
}

std::string TextOf(QTreeWidgetItem* node) { return node->text(0).toStdString(); }

// Compares without regard to case. Equal names do not count as after, so a moved node lands behind
// its namesakes.
bool SortsAfter(QTreeWidgetItem* a, QTreeWidgetItem* b) {
  return qv::text::CompareNoCase(TextOf(a), TextOf(b)) > 0;
}

}  // namespace

TBPCompVTree::TBPCompVTree(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("CompTree");
  setHeaderHidden(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);  // no editing in place
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(false);
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { Expand(node); });
}

void TBPCompVTree::SetConnection(IDispatch* connection) {
  // An empty variant stands for no connection; Connection reads it back as null, which the reading
  // methods test for.
  connection_ = connection ? qv::flatapi::Variant::Object(connection) : qv::flatapi::Variant();
}

IDispatch* TBPCompVTree::Connection() const { return connection_.IsObject() ? connection_.AsObject() : nullptr; }

TNodeData* TBPCompVTree::DataOf(QTreeWidgetItem* node) {
  return node && node->type() == TCompNode::kType ? &static_cast<TCompNode*>(node)->Data() : nullptr;
}

QIcon TBPCompVTree::Image(int index) const { return images_ ? ImageIcon(*images_, index) : QIcon(); }

void TBPCompVTree::RefreshTree() {
  // Path and name are taken before the rebuild deletes the items. With component C selected in
  // folder B below A, they are "A\B\" and "C": SelectPath opens A and B, then
  // SelectComponentByName looks among B's children.
  const std::string path = GetSelectedPath();
  const std::string name = GetSelectedName();
  setUpdatesEnabled(false);
  RebuildTree();
  if (!path.empty()) SelectPath(path);
  if (!name.empty()) SelectComponentByName(name);
  setUpdatesEnabled(true);
}

void TBPCompVTree::ClearTree() {
  try {
    clear();
  } catch (...) {
    // Nothing of a cleared tree is worth a message.
  }
}

void TBPCompVTree::RebuildTree() {
  IDispatch* connection = Connection();
  // Tested before ClearTree, so without a connection the tree keeps the nodes it shows.
  if (connection == nullptr) return;
  ClearTree();
  BusyCursor busy;
  try {
    AddFolderNode(nullptr, RootComponentFolder(connection));
    // Expanding runs Expand at once, so the first level is read here as well.
    if (topLevelItemCount() > 0) topLevelItem(0)->setExpanded(true);
  } catch (const std::exception& error) {
    ShowError(error.what());
  }
}

QTreeWidgetItem* TBPCompVTree::AddFolderNode(QTreeWidgetItem* parent, const ComponentEntry& folder) {
  // A null parent is allowed and makes a top-level node; a component or a foreign item as parent
  // adds nothing.
  if (parent && (DataOf(parent) == nullptr || !IsFolderKind(DataOf(parent)->Kind))) return nullptr;
  auto* node = new TCompNode({folder.id, kCompFolder, false, true});
  node->setText(0, QString::fromStdString(folder.name));
  node->setIcon(0, Image(kComponentFolderImage));
  // The folder has no child items until it is read, so the arrow is forced; without it the user
  // would have nothing to click to open the folder.
  node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  if (parent)
    parent->addChild(node);
  else
    addTopLevelItem(node);
  return node;
}

QTreeWidgetItem* TBPCompVTree::AddComponentNode(QTreeWidgetItem* parent, const ComponentEntry& component) {
  // Unlike a folder, a component needs a parent: DataOf answers null for a null one, and nothing
  // is added.
  if (DataOf(parent) == nullptr || !IsFolderKind(DataOf(parent)->Kind)) return nullptr;
  auto* node = new TCompNode({component.id, kComponent, true, !component.has_script});
  node->setText(0, QString::fromStdString(component.name));
  node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
  parent->addChild(node);
  // Comes after the node has its data, because the picture depends on the node's kind and
  // NoScript.
  SetComponentImage(node, component.status);
  return node;
}

void TBPCompVTree::SetComponentImage(QTreeWidgetItem* node, const std::string& status) {
  const TNodeData* data = DataOf(node);
  if (data == nullptr || data->Kind != kComponent) return;
  node->setIcon(0, Image(ComponentStatusImage(status, data->NoScript, false)));
}

void TBPCompVTree::Expand(QTreeWidgetItem* node) {
  TNodeData* data = DataOf(node);
  // Loaded keeps a reopened folder from getting its children a second time.
  if (data == nullptr || data->Kind != kCompFolder || data->Loaded) return;
  IDispatch* connection = Connection();
  // Leaves Loaded false, so opening the folder again later tries once more.
  if (connection == nullptr) return;
  BusyCursor busy;
  setUpdatesEnabled(false);
  try {
    std::vector<ComponentEntry> folders;
    if (ChildComponentFolders(connection, data->Id, folders)) {
      // Folders go in before components, the order FindSortedPosition relies on.
      for (const ComponentEntry& folder : folders) AddFolderNode(node, folder);
      std::vector<ComponentEntry> components;
      FolderComponents(connection, data->Id, FilterText, components);
      for (const ComponentEntry& component : components) AddComponentNode(node, component);
    }
  } catch (const std::exception& error) {
    ShowError(error.what());
  }
  // A folder that turned out empty loses its arrow.
  node->setChildIndicatorPolicy(node->childCount() > 0 ? QTreeWidgetItem::ShowIndicator
                                                       : QTreeWidgetItem::DontShowIndicator);
  // Set after a failed read too, so reopening does not repeat the message; RebuildTree makes fresh
  // nodes that are read anew.
  data->Loaded = true;
  setUpdatesEnabled(true);
}

QTreeWidgetItem* TBPCompVTree::FindSortedPosition(QTreeWidgetItem* parent, QTreeWidgetItem* node) const {
  if (parent == nullptr || node == nullptr) return nullptr;
  // Folders stand before components, each group by name. With folders Alpha and Gamma and
  // component Beta, a folder Delta goes before Gamma, a folder Zeta before Beta, a component Aaa
  // before Beta, and a component Zed gets null, meaning the end.
  const bool folder = IsFolderKind(GetKindOf(node));
  for (int i = 0; i < parent->childCount(); ++i) {
    QTreeWidgetItem* child = parent->child(i);
    // The node may already be a child, as in AddFolder, and must not be compared with itself.
    if (child == node) continue;
    const bool child_folder = IsFolderKind(GetKindOf(child));
    if (folder) {
      if (!child_folder || SortsAfter(child, node)) return child;
    } else if (!child_folder && SortsAfter(child, node)) {
      return child;
    }
  }
  return nullptr;
}

void TBPCompVTree::MoveToSortedPosition(QTreeWidgetItem* parent, QTreeWidgetItem* node) {
  if (parent == nullptr || node == nullptr) return;
  QTreeWidgetItem* before = FindSortedPosition(parent, node);
  if (before == node) return;
  // Taking an item out of the tree loses its selection and its open state, so both are noted first
  // and put back at the end.
  const bool selected = currentItem() == node;
  const bool open = node->isExpanded();
  parent->removeChild(node);
  // The index is looked up after the removal, which shifts later siblings: with the node at 0 and
  // the target at 2, the target is now at 1.
  if (before)
    parent->insertChild(parent->indexOfChild(before), node);
  else
    parent->addChild(node);
  // Expand may have switched the arrow off while the folder was empty.
  parent->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  node->setExpanded(open);
  if (selected) setCurrentItem(node);
}

std::string TBPCompVTree::GetPathOf(QTreeWidgetItem* node) const {
  if (node == nullptr) return {};
  // A component answers with the path of its folder.
  if (GetKindOf(node) == kComponent) node = node->parent();
  std::string path;
  // Climbs from the node and puts each name in front: B below A gives "B\", then "A\B\".
  for (QTreeWidgetItem* at = node; at != nullptr; at = at->parent()) path = TextOf(at) + "\\" + path;
  return path;
}

std::string TBPCompVTree::GetSelectedPath() const { return GetPathOf(currentItem()); }

std::string TBPCompVTree::GetSelectedName() const { return currentItem() ? TextOf(currentItem()) : std::string(); }

void TBPCompVTree::SelectPath(const std::string& path) {
  if (topLevelItemCount() == 0) return;
  QTreeWidgetItem* first = topLevelItem(0);
  if (path.empty()) {
    setCurrentItem(first);
    return;
  }
  // The host's short form of the top folder's "Obsolete" folder.
  const std::string walked = path == "^d^" ? TextOf(first) + "\\Obsolete" : path;
  std::vector<std::string> parts;
  qv::shared::SplitString(walked, "\\", parts);
  std::vector<QTreeWidgetItem*> current;
  for (int i = 0; i < topLevelItemCount(); ++i) current.push_back(topLevelItem(i));
  QTreeWidgetItem* found = nullptr;
  for (const std::string& part : parts) {
    // Skips an empty piece, such as a closing backslash may leave.
    if (part.empty()) continue;
    QTreeWidgetItem* match = nullptr;
    for (QTreeWidgetItem* node : current) {
      if (IsFolderKind(GetKindOf(node)) && TextOf(node) == part) {
        match = node;
        break;
      }
    }
    if (match == nullptr) {
      // If one part has no matching folder, the top folder is selected, not the deepest match;
      // folders opened so far stay open.
      setCurrentItem(first);
      return;
    }
    // Opening reads the folder if needed, so its child items exist when they are collected below.
    match->setExpanded(true);
    found = match;
    current.clear();
    for (int i = 0; i < match->childCount(); ++i) current.push_back(match->child(i));
  }
  if (found) {
    setCurrentItem(found);
    scrollToItem(found);
  }
}

void TBPCompVTree::SelectComponentByName(const std::string& name) {
  QTreeWidgetItem* selected = currentItem();
  if (selected == nullptr) return;
  // Searches only the direct children of the current item, so the folder must be selected first;
  // without a match the selection stays.
  for (int i = 0; i < selected->childCount(); ++i) {
    QTreeWidgetItem* child = selected->child(i);
    if (GetKindOf(child) == kComponent && TextOf(child) == name) {
      setCurrentItem(child);
      scrollToItem(child);
      return;
    }
  }
}

uint8_t TBPCompVTree::GetKindOf(QTreeWidgetItem* node) {
  const TNodeData* data = DataOf(node);
  return data ? data->Kind : kNoNode;
}

uint8_t TBPCompVTree::GetSelectedKind() const { return GetKindOf(currentItem()); }

int32_t TBPCompVTree::GetIdOf(QTreeWidgetItem* node) {
  const TNodeData* data = DataOf(node);
  return data ? data->Id : -1;
}

int32_t TBPCompVTree::GetSelectedId() const { return GetIdOf(currentItem()); }

bool TBPCompVTree::CheckPermission(const std::string& action) {
  // Starts as refused, so without a handler no folder can be added.
  bool allowed = false;
  if (OnCheckPermission) OnCheckPermission(*this, action, allowed);
  return allowed;
}

void TBPCompVTree::AddFolder() {
  if (!CheckPermission("ac_add_componentfolder")) return;
  QTreeWidgetItem* selected = currentItem();
  // With nothing selected the kind is kNoNode, which is no folder, so selected is not null from
  // here on.
  if (!IsFolderKind(GetKindOf(selected)) || Connection() == nullptr) return;
  std::string name;
  // Asks again until the name is not blank; cancelling leaves without a change.
  while (qv::shared::IsBlank(name)) {
    bool ok = false;
    const QString answer = QInputDialog::getText(this, QString::fromStdString(qv::shared::Translate("New Folder")),
                                                 QString::fromStdString(qv::shared::Translate("Folder Name :")),
                                                 QLineEdit::Normal, QString(), &ok);
    if (!ok) return;
    name = TrimBoth(answer.toStdString());
    if (qv::shared::IsBlank(name)) ShowInformation(qv::shared::Translate("Folder name should not be empty"));
  }
  QTreeWidgetItem* node = nullptr;
  setUpdatesEnabled(false);
  try {
    // Opened before the folder is made, so the existing children are read first. Read afterwards,
    // the new folder could come back in the list as well and stand in the tree twice.
    selected->setExpanded(true);
    ComponentEntry added;
    if (AddComponentFolder(Connection(), GetIdOf(selected), name, added)) {
      node = AddFolderNode(selected, added);
      MoveToSortedPosition(selected, node);
    }
  } catch (const std::exception& error) {
    // Drawing is switched on again before the message, as this path returns without reaching the
    // line below.
    setUpdatesEnabled(true);
    ShowError(error.what());
    return;
  }
  setUpdatesEnabled(true);
  // The node is null when AddComponentFolder answered false; the selection then stays.
  if (node) setCurrentItem(node);
  viewport()->update();
}

void TBPCompVTree::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // Done before the base class handles the press; a click beside the nodes leaves the current
    // item to the base class.
    if (QTreeWidgetItem* node = itemAt(event->position().toPoint())) setCurrentItem(node);
  }
  QTreeWidget::mousePressEvent(event);
}

}  // namespace qv::dialogs
