#pragma once
// The tree of the project's component folders and components, read folder
// by folder as it opens, through the object model only. Components are
// listed through the filter text the dialog sets (their types), ordered by
// name.
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "flatapi/late_binding/variant_value.h"

namespace qv::ui {
class TCustomImageList;
}

namespace qv::dialogs {

struct ComponentEntry;

// Node kinds: 1 a folder, 2 a component; 3 and 4 count as folders too. 0
// answers for no node.
inline constexpr uint8_t kNoNode = 0;
inline constexpr uint8_t kCompFolder = 1;
inline constexpr uint8_t kComponent = 2;
inline constexpr uint8_t kCompFolderB = 3;
inline constexpr uint8_t kCompFolderC = 4;

struct TNodeData {
  int32_t Id = 0;
  uint8_t Kind = kCompFolder;
  bool Loaded = false;
  bool NoScript = true;
};

class TBPCompVTree : public QTreeWidget {
 public:
  explicit TBPCompVTree(QWidget* parent = nullptr);

  // The component filter's text; empty lists every component of a folder.
  std::string FilterText;
  // Asked before a folder is added: (tree, action name, out allowed).
  std::function<void(TBPCompVTree&, const std::string&, bool&)> OnCheckPermission;

  void SetImages(const qv::ui::TCustomImageList* images) { images_ = images; }
  void SetConnection(IDispatch* connection);
  IDispatch* Connection() const;

  void RefreshTree();
  void ClearTree();
  void RebuildTree();
  QTreeWidgetItem* AddFolderNode(QTreeWidgetItem* parent, const ComponentEntry& folder);
  QTreeWidgetItem* AddComponentNode(QTreeWidgetItem* parent, const ComponentEntry& component);
  void SetComponentImage(QTreeWidgetItem* node, const std::string& status);
  QTreeWidgetItem* FindSortedPosition(QTreeWidgetItem* parent, QTreeWidgetItem* node) const;
  void MoveToSortedPosition(QTreeWidgetItem* parent, QTreeWidgetItem* node);
  std::string GetSelectedPath() const;
  std::string GetPathOf(QTreeWidgetItem* node) const;
  std::string GetSelectedName() const;
  void SelectPath(const std::string& path);
  void SelectComponentByName(const std::string& name);
  uint8_t GetSelectedKind() const;
  static uint8_t GetKindOf(QTreeWidgetItem* node);
  int32_t GetSelectedId() const;
  static int32_t GetIdOf(QTreeWidgetItem* node);
  // Asks for a name and makes the folder below the selected one; the new
  // folder is selected.
  void AddFolder();
  bool CheckPermission(const std::string& action);

  static TNodeData* DataOf(QTreeWidgetItem* node);
  static bool IsFolderKind(uint8_t kind) { return kind == kCompFolder || kind == kCompFolderB || kind == kCompFolderC; }

 protected:
  // A right click selects the node under the mouse first.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // Reads a folder's child folders and components once.
  void Expand(QTreeWidgetItem* node);
  QIcon Image(int index) const;

  qv::flatapi::Variant connection_;
  const qv::ui::TCustomImageList* images_ = nullptr;
};

}  // namespace qv::dialogs
