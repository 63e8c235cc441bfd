// The tests of a folder shown as leaves below it, for the dialogs that
// pick a test in the tree (runs, attachments): read once per folder as it
// opens, dropped when the type filter changes.
#include <QApplication>
#include <QTreeWidget>
#include <vector>

#include "dialogs/base_dialog/base_api_dialog.h"
#include "dialogs/base_dialog/dialog_images.h"
#include "shared/ui/message_box/message_dialog.h"

namespace qv::dialogs {

// Needs a matching EndTreeFill, also on failure: override cursors stack up, and a missed call
// leaves the hourglass on and the tree without repainting.
void TBaseQvApiUIDlg::BeginTreeFill() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TreeView->setUpdatesEnabled(false);
}

void TBaseQvApiUIDlg::EndTreeFill() {
  TreeView->setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
}

void TBaseQvApiUIDlg::AddTestLeaf(QTreeWidgetItem* folder, int32_t id, const std::string& name, const QIcon& icon) {
  // Without a folder to hang it on, no leaf is made.
  if (folder == nullptr) return;
  auto* node = new TTreeNode({id, name, kTestNode, true, true});
  node->setText(0, QString::fromStdString(name));
  node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
  node->setIcon(0, icon);
  folder->addChild(node);
}

void TBaseQvApiUIDlg::OpenFolderLeaves(QTreeWidgetItem* node) {
  TTreeNodeInfo* info = NodeInfo(node);
  if (info == nullptr || info->Kind != kFolderNode || info->ItemsLoaded) return;
  // Set before the load, so that a second call for this folder during FillItems or the message box
  // returns at the check above. It stays set after a failure too, so the folder is not read again
  // until DropTestLeaves clears it.
  info->ItemsLoaded = true;
  // Names the folder being filled for the length of the FillItems call. A std::exception is shown
  // to the user and the pointer is still reset afterwards.
  LoadingFolder = node;
  try {
    FillItems();
  } catch (const std::exception& error) {
    qv::ui::MessageDlg(QString::fromStdString(error.what()), qv::ui::TMsgDlgType::mtError,
                       {qv::ui::TMsgDlgBtn::mbOK});
  }
  LoadingFolder = nullptr;
}

void TBaseQvApiUIDlg::ExpandFolderLeaves(QTreeWidgetItem* node) {
  TTreeNodeInfo* info = NodeInfo(node);
  if (info == nullptr || info->Kind != kFolderNode) return;
  if (TreeView->currentItem() != node) TreeView->setCurrentItem(node);
  OpenFolderItems(node);
  // Whether the folder has anything below it is known only after the load, so the arrow is put
  // right here; an empty folder is also folded again.
  node->setChildIndicatorPolicy(node->childCount() > 0 ? QTreeWidgetItem::ShowIndicator
                                                        : QTreeWidgetItem::DontShowIndicator);
  if (node->childCount() == 0) node->setExpanded(false);
}

void TBaseQvApiUIDlg::OpenSelectedFolderLeaves() {
  QTreeWidgetItem* selected = TreeView->currentItem();
  // Does nothing without a current node or when that node is already expanded.
  if (selected && !selected->isExpanded()) OpenFolderItems(selected);
}

void TBaseQvApiUIDlg::DropTestLeaves() {
  std::vector<QTreeWidgetItem*> nodes;
  // The iterator lists a parent before its children. Going backwards thus finishes the children
  // first, and no deletion can leave a dead pointer still to be visited.
  for (QTreeWidgetItemIterator it(TreeView); *it; ++it) nodes.push_back(*it);
  // From the last node to the first, so that deleting never skips one.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    TTreeNodeInfo* info = NodeInfo(*it);
    if (info == nullptr) continue;
    if (info->Kind == kTestNode) {
      delete *it;
    } else if (info->Kind == kFolderNode) {
      // Lets the next opening read the folder again, and the arrow returns because its content is
      // unknown once more.
      info->ItemsLoaded = false;
      (*it)->setExpanded(false);
      (*it)->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
  }
}

void TBaseQvApiUIDlg::RebuildTestLeaves() {
  // Taken first, because the steps below move the selection to the root.
  const std::string path = GetSelectedPath();
  TreeView->setUpdatesEnabled(false);
  {
    // Keeps the collapsing and the change of selection from reaching the tree's slots. The block
    // ends before ExpandPath, so that expanding sends signals again.
    const QSignalBlocker quiet(TreeView);
    TreeView->collapseAll();
    // The current item must not be one of the leaves about to be deleted.
    TreeView->setCurrentItem(RootNode());
    DropTestLeaves();
  }
  TreeView->setUpdatesEnabled(true);
  ExpandPath(path);
}

void TBaseQvApiUIDlg::RefreshFolderImages(const qv::ui::TCustomImageList& images, int unattached, int open,
                                          int closed) {
  for (QTreeWidgetItemIterator it(TreeView); *it; ++it) {
    TTreeNodeInfo* info = NodeInfo(*it);
    if (info == nullptr || info->Kind != kFolderNode) continue;
    // For a list made by FillItemImages the indexes are 3, 0 and 1 (unattached, open, closed); for
    // FillTreeAndTestImages they are 6, 1 and 0.
    const int image = info->Id == kUnattachedFolderId ? unattached : ((*it)->isExpanded() ? open : closed);
    (*it)->setIcon(0, ImageIcon(images, image));
  }
}

}  // namespace qv::dialogs
