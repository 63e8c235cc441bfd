#pragma once
// What the folder code keeps per project and tree beside the tree's nodes
// in its registry: the field names its nodes read and the links of the
// connections that reached the tree.
#include <memory>

#include "client/core/project/hierarchy_tree_manager.h"
#include "client/entities/libraries/entity_folders/folder_field_sets.h"
#include "client/entities/libraries/entity_folders/folder_tree_links.h"

namespace qv::entity_folders {

class CFolderTreeData final : public CHierarchyTreeData {
 public:
  CFolderFieldSets fieldSets;
  CFolderTreeLinks links;
};

// The tree's data, made on first use; each null when the registry keeps
// data of another kind.
std::shared_ptr<CFolderFieldSets> FieldSetsOf(CBaseHierarchyTreeManager& registry);
std::shared_ptr<CFolderTreeLinks> LinksOf(CBaseHierarchyTreeManager& registry);

}  // namespace qv::entity_folders
