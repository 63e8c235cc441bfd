#pragma once
// What every node of the dialogs' trees knows of itself. The tree owns the
// nodes, so the data goes with them.
#include <QTreeWidgetItem>
#include <cstdint>
#include <string>

namespace qv::dialogs {

enum TreeNodeKind : uint8_t { kFolderNode = 0, kTestNode = 2, kGuiFilesNode = 3 };

// Ids of nodes that are no folder of the project.
inline constexpr int32_t kUnattachedFolderId = -1;
inline constexpr int32_t kGuiFilesNodeId = -2;

struct TTreeNodeInfo {
  int32_t Id = 0;
  std::string Name;
  uint8_t Kind = kFolderNode;
  bool ItemsLoaded = false;
  bool ChildrenLoaded = false;
};

class TTreeNode : public QTreeWidgetItem {
 public:
  explicit TTreeNode(TTreeNodeInfo info) : QTreeWidgetItem(kType), info_(std::move(info)) {}
  static constexpr int kType = QTreeWidgetItem::UserType + 1;
  TTreeNodeInfo& Info() { return info_; }

 private:
  TTreeNodeInfo info_;
};

}  // namespace qv::dialogs
