#pragma once
// CReleaseFolderFactory: the factory of release folders (RELEASE_FOLDERS,
// 36): the folder-tree factory over the release tree (Root: folder 1;
// lists sorted by RF_NAME; the array form of AddItem sets RF_PARENT_ID).
#include "client/entities/libraries/library_folders/folder_tree_factory.h"
#include "client/entities/releases/release_folders/release_folder.h"
#include "client/entities/releases/release_folders/tree_root.h"

inline constexpr FolderTree kReleaseFolderTree{kReleaseRootFolderId, u"RF_NAME", u"RF_PARENT_ID",
                                               &ClearReleaseTreeRoot};
using CReleaseFolderFactory =
    CFolderTreeFactory<IReleaseFolderFactory, CQvBaseReleaseFolder, CReleaseFolder, IReleaseFolder, kReleaseFolderTree>;

void RegisterReleaseFolderFactory();
void UnregisterReleaseFolderFactory();
