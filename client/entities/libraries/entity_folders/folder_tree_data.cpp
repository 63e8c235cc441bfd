/*
 * Finds the folder code's own data in a tree's registry, made on first use, and hands out its two
 * parts as separate pointers.
 */
#include "client/entities/libraries/entity_folders/folder_tree_data.h"

namespace qv::entity_folders {
namespace {

std::shared_ptr<CFolderTreeData> TreeDataOf(CBaseHierarchyTreeManager& registry) {
  return std::dynamic_pointer_cast<CFolderTreeData>(
      registry.TreeData([] { return std::make_shared<CFolderTreeData>(); }));
}

}  // namespace

std::shared_ptr<CFolderFieldSets> FieldSetsOf(CBaseHierarchyTreeManager& registry) {
  const std::shared_ptr<CFolderTreeData> data = TreeDataOf(registry);
  // The returned pointer shares ownership of the whole data object, so the part stays valid even
  // if the registry lets the data go.
  return data ? std::shared_ptr<CFolderFieldSets>(data, &data->fieldSets) : nullptr;
}

std::shared_ptr<CFolderTreeLinks> LinksOf(CBaseHierarchyTreeManager& registry) {
  const std::shared_ptr<CFolderTreeData> data = TreeDataOf(registry);
  return data ? std::shared_ptr<CFolderTreeLinks>(data, &data->links) : nullptr;
}

}  // namespace qv::entity_folders
