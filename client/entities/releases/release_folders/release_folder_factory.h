#pragma once
// CReleaseFolderFactory: the factory of release folders (RELEASE_FOLDERS,
// 36): the folder-tree factory over the release tree (Root: folder 1;
// lists sorted by RF_NAME; the array form of AddItem sets RF_PARENT_ID).
#include "client/entities/libraries/library_folders/folder_tree_factory.h"
#include "client/entities/releases/release_folders/release_folder.h"

// What the release tree gives the folder-tree factory.
struct ReleaseFolderTree {
  using Folder = IReleaseFolder;
  static constexpr LONG kRootFolderId = kReleaseRootFolderId;
  static constexpr const char16_t* kNameColumn = u"RF_NAME";
  static constexpr const char16_t* kParentColumn = u"RF_PARENT_ID";
  static HRESULT ClearRoot(const CRemApiLinkXPtr& link);
};

class CReleaseFolderFactory
    : public CFolderTreeFactory<IReleaseFolderFactory, CQvBaseReleaseFolder, CReleaseFolder, ReleaseFolderTree> {
 protected:
  using CFolderTreeFactory::CFolderTreeFactory;
};

void RegisterReleaseFolderFactory();
void UnregisterReleaseFolderFactory();
